// CD-i pictures (FORM IMAG): IHDR, IPAR, PLTE, IDAT and YUVS in any order
// (YUVS may follow IDAT), so every chunk is read before the picture is drawn.
// A palette coding (CLUT8, CLUT7, CLUT4, RL7) is decoded to palette indexes
// and drawn through the PLTE colours; DYUV is drawn straight into the pixels.
#include "decode/cdi.h"
#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"

namespace celflip {
namespace {

constexpr std::int32_t clut7_colours = 128, clut4_colours = 16, clut8_colours = 256;

std::int32_t palette_size_of(int model) {
    switch (model) {
    case cdi_model_clut4:
        return clut4_colours;
    case cdi_model_clut7:
    case cdi_model_rl7:
        return clut7_colours;
    default:
        return clut8_colours;
    }
}

// The chunks the picture needs, as the group gives them.
struct cdi_chunks {
    cdi_header header;
    cdi_palette palette;
    bool have_header = false, header_usable = false;
    group_child idat{}, yuvs{};
    bool have_idat = false, have_yuvs = false;
};

// IPAR's x : y is the ratio of the picture's dots per unit across and down:
// a pixel y wide and x high.
void read_ipar(const group_child& c, picture_header& picture, report& out) {
    if (c.data.size() < ipar_bytes) return;
    const std::int32_t x = be16_at(c.data, ipar_at_aspect_x);
    const std::int32_t y = be16_at(c.data, ipar_at_aspect_y);
    picture.aspect_x = y;
    picture.aspect_y = x;
    say(out, "--> Aspect  : ", x, " : ", y);
}

// Reads and reports the group's chunks; returns the step that ended them.
group_step read_chunks(group_children& children, run_state& state, cdi_chunks& k, report& out) {
    fault_record& faults = state.faults;
    group_child c;
    group_step step;
    while ((step = children.next(c)) == group_step::child) {
        if (same_id(c.id, id_ihdr)) {
            report_family_header(faults, "Image Header", c, out);
            const decode_status s = read_ihdr(c.data, c.size, k.header);
            if (c.data.size() >= ihdr_bytes && c.size >= ihdr_bytes) {
                say(out, "--> Dimensions  : ", k.header.width, " x ", k.header.height);
                const std::string coding =
                    line_of(cdi_model_name(k.header.model), k.header.depth, "bits");
                say(out, "--> Coding  : ", coding);
                state.description.coding_seen(coding);
                say(out, "--> Line Bytes  : ", k.header.line_size);
            }
            k.have_header = true;
            k.header_usable = report_status(faults, s, out);
        } else if (same_id(c.id, id_ipar)) {
            report_family_header(faults, "Image Parameters", c, out);
            read_ipar(c, state.picture, out);
        } else if (same_id(c.id, id_plte)) {
            report_family_header(faults, "Palette", c, out);
            const decode_status s = read_plte(c.data, c.size, k.palette);
            if (s.ok())
                say(out, "--> Colours  : ", k.palette.count, "from register", k.palette.first);
            report_status(faults, s, out);
        } else if (same_id(c.id, id_idat)) {
            report_family_header(faults, "Image Data", c, out);
            k.idat = c;
            k.have_idat = true;
        } else if (same_id(c.id, id_yuvs)) {
            report_family_header(faults, "DYUV Start Values", c, out);
            say(out, "--> Lines  : ", static_cast<std::int64_t>(c.data.size() / yuvs_entry_bytes));
            k.yuvs = c;
            k.have_yuvs = true;
        } else {
            report_family_chunk(faults, c, out);
        }
    }
    return step;
}

// Draws the IDAT: DYUV straight into the frame, a palette coding through
// its indexes.
decode_status draw_idat(run_state& state, const cdi_chunks& k, report& out) {
    picture_header& picture = state.picture;
    const cdi_header& header = k.header;
    const bool dyuv = header.model == cdi_model_dyuv;
    frame_kind kind;
    if (!dyuv) {
        picture.image.palette = k.palette.colours;
        kind.indexable = true;
        kind.palette = &picture.image.palette;
        kind.palette_size = palette_size_of(header.model);
    }
    const pixel_target target = family_frame_target(state, header.width, header.height, kind, out);
    if (picture.stage == picture_stage::refused) return decode_ok;
    if (dyuv) return decode_dyuv(k.idat.data, header, k.yuvs.data, k.have_yuvs, target);
    return decode_indexed_frame(state, target, kind, [&](const pixel_target& indexes) {
        return decode_cdi_indexes(k.idat.data, header, k.palette, indexes);
    });
}

} // namespace

family_outcome handle_cdi(run_state& state, const family_group& g, report& out) {
    start_family_picture(state, g.type);
    fault_record& faults = state.faults;
    cdi_chunks k;
    group_children children(g.input, g.begin, g.end, g.alignment);
    const group_step step = read_chunks(children, state, k, out);
    report_group_step(faults, step, out);
    const family_outcome refused{frame_outcome::no_image, children.position()};
    const bool ended = g.cut_short || step == group_step::header_cut_short;
    faults.at(g.id, g.start());
    if (!report_missing(faults, k.have_header, ended, "IMAG ends before its IHDR",
                        "IMAG without IHDR", out) ||
        !k.header_usable ||
        !report_missing(faults, k.have_idat, ended, "IMAG ends before its IDAT",
                        "IMAG without IDAT", out))
        return refused;
    if (k.header.model != cdi_model_dyuv && !k.palette.loaded) {
        report_status(faults, malformed("CD-i palette coding without PLTE"), out);
        return refused;
    }
    faults.at(k.idat.id, k.idat.start);
    const decode_status status = draw_idat(state, k, out);
    if (state.picture.stage == picture_stage::refused) return refused;
    return {family_frame(faults, status, k.idat.cut_short(), out), children.position()};
}

} // namespace celflip
