// RGFX pictures (FORM RGFX): RGHD, RCOL and RBOD, in any order; RSCM, RDIP,
// RFLG and the text and colour-profile chunks are not needed to draw. The
// RBOD is measured to the end of the input, not of the FORM: SView5 leaves
// two chunks out of the FORM's size, so that its RBOD runs past the FORM.
// A zlib-packed RBOD announces its unpacked length, which must be the
// picture's before anything is allocated; the unpacking stops there.
#include <algorithm>
#include <string>

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "decode/inflate.h"
#include "decode/rgfx.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"

namespace celflip {
namespace {

constexpr std::int32_t chunky_colours = 256;

// A grey palette: a Chunky8 picture without a usable RCOL shows index i as grey i.
palette_table grey_palette() {
    palette_table t;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        t[i] = {v, v, v};
    }
    return t;
}

const char* compression_name(std::uint32_t compression) {
    switch (compression) {
    case rgfx_compression_none:
        return "(none)";
    case rgfx_compression_xpk:
        return "(XPK)";
    case rgfx_compression_zlib:
        return "(zlib)";
    default:
        return "(unknown)";
    }
}

// An aspect field as the frame carries it: 0 when it does not fit.
std::int32_t aspect(std::uint32_t v) {
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v) : 0;
}

// The chunks the picture needs, as the group gives them.
struct rgfx_chunks {
    rgfx_header header;
    rgfx_palette palette;
    bool have_header = false, header_usable = false;
    group_child body{};
    bool have_body = false;
};

// "Rgb32 32 bits with alpha": the layout and its bits a pixel, as the report
// and the description name them.
std::string coding_of(const rgfx_header& header) {
    const auto bits = static_cast<std::int64_t>(header.pixel_bits);
    if (rgfx_has_alpha(header.bitmap_type))
        return line_of(rgfx_type_name(header.bitmap_type), bits, "bits with alpha");
    return line_of(rgfx_type_name(header.bitmap_type), bits, "bits");
}

void report_rghd(const rgfx_header& header, report& out) {
    say(out, "--> Dimensions  : ", header.width, " x ", header.height);
    say(out, "--> Pixels  : ", coding_of(header));
    say(out, "--> Compression  : ", static_cast<std::int64_t>(header.compression),
        compression_name(header.compression));
}

// Reads and reports the group's chunks; returns the step that ended them.
group_step read_chunks(group_children& children, fault_record& faults, rgfx_chunks& k,
                       report& out) {
    group_child c;
    group_step step;
    while ((step = children.next(c)) == group_step::child) {
        if (same_id(c.id, id_rghd)) {
            report_family_header(faults, "RGFX Header", c, out);
            const decode_status s = read_rghd(c.data, c.size, k.header);
            if (c.data.size() >= rghd_bytes && c.size >= rghd_bytes) report_rghd(k.header, out);
            k.have_header = true;
            k.header_usable = report_status(faults, s, out);
        } else if (same_id(c.id, id_rcol)) {
            report_family_header(faults, "Colour Table", c, out);
            if (!read_rcol(c.data, k.palette)) {
                say(out, "--> Ignored: shorter than", static_cast<std::int64_t>(rcol_bytes),
                    "bytes");
            } else if (k.palette.has_transparent) {
                say(out, "--> Transparent colour  : ",
                    static_cast<std::int64_t>(k.palette.transparent_index));
            }
        } else if (same_id(c.id, id_rbod)) {
            report_family_header(faults, "RGFX Body", c, out);
            k.body = c;
            k.have_body = true;
        } else if (same_id(c.id, id_rscm) || same_id(c.id, id_rdip) || same_id(c.id, id_rflg)) {
            report_family_header(faults, "RGFX", c, out);
        } else {
            report_family_chunk(faults, c, out);
        }
    }
    return step;
}

// The unpacked body: the RBOD itself, or what its zlib stream unpacks to (in
// `inflated`). False when there is none to draw (reported).
bool unpack_body(run_state& state, const rgfx_chunks& k, big_vector& inflated, bytes& unpacked,
                 report& out) {
    fault_record& faults = state.faults;
    const rgfx_header& header = k.header;
    const group_child& body = k.body;
    unpacked = body.data;
    if (header.compression != rgfx_compression_zlib) return true;
    if (!has_bytes(body.data, 0, rbod_length_bytes)) {
        report_status(faults,
                      body.cut_short() ? ended_early("RBOD without its unpacked length")
                                       : malformed("RBOD without its unpacked length"),
                      out);
        return false;
    }
    const auto rows = static_cast<std::uint64_t>(header.height);
    const std::uint64_t stride =
        static_cast<std::uint64_t>(header.width) * rgfx_pixel_bytes(header.bitmap_type);
    const std::uint64_t length = be32_at(body.data, 0);
    say(out, "--> Unpacked bytes  : ", static_cast<std::int64_t>(length));
    if (length != stride * rows && length != rgfx_stride(header, length) * rows) {
        report_status(faults, malformed("RBOD unpacked length is not the picture's"), out);
        return false;
    }
    if (!within_limit(state.picture, faults, static_cast<std::int64_t>(length),
                      state.max_buffer_bytes, out))
        return false;
    if (!inflate_available()) {
        report_status(faults, inflate_exact({}, {}), out);
        return false;
    }
    inflated.resize(static_cast<std::size_t>(length));
    const decode_status s = inflate_exact(body.data.subspan(rbod_length_bytes), inflated);
    // A stream that ended early: its rows, as far as it went, are drawn.
    if (!s.ok() && family_frame(faults, s, body.cut_short(), out) == frame_outcome::no_image)
        return false;
    unpacked = inflated;
    return true;
}

// Draws the unpacked body: Chunky8 through its colour table (grey without
// one), the other layouts as they stand.
decode_status draw_body(run_state& state, const rgfx_chunks& k, bytes unpacked, report& out) {
    picture_header& picture = state.picture;
    const rgfx_header& header = k.header;
    const rgfx_palette& palette = k.palette;
    const bool chunky = (header.bitmap_type & rgfx_type_mask) == rgfx_chunky8;
    frame_kind kind;
    kind.has_alpha = rgfx_has_alpha(header.bitmap_type);
    if (chunky) {
        picture.image.palette = palette.loaded ? palette.colours : grey_palette();
        kind.indexable = true;
        kind.palette = &picture.image.palette;
        kind.palette_size = chunky_colours;
        if (palette.loaded && palette.has_transparent &&
            palette.transparent_index < chunky_colours) {
            picture.masking = masking_transparent_colour;
            picture.transparent_colour = static_cast<std::int32_t>(palette.transparent_index);
            kind.transparent_index = picture.transparent_colour;
            kind.has_alpha = true;
        }
    }
    const pixel_target target = family_frame_target(state, header.width, header.height, kind, out);
    if (picture.stage == picture_stage::refused) return decode_ok;
    // RGHD's x : y aspect is the ratio of dots per unit across and down: a
    // pixel y wide and x high.
    picture.aspect_x = aspect(header.y_aspect);
    picture.aspect_y = aspect(header.x_aspect);
    if (!chunky) return decode_rgfx_body(unpacked, header, target);
    return decode_indexed_frame(state, target, kind, [&](const pixel_target& indexes) {
        return decode_rgfx_body(unpacked, header, indexes);
    });
}

} // namespace

family_outcome handle_rgfx(run_state& state, const family_group& g, report& out) {
    start_family_picture(state, g.type);
    fault_record& faults = state.faults;
    rgfx_chunks k;
    group_children children(g.input, g.begin, g.end, g.alignment);
    const group_step step = read_chunks(children, faults, k, out);
    report_group_step(faults, step, out);
    const family_outcome refused{frame_outcome::no_image, children.position()};
    const bool ended = g.cut_short || step == group_step::header_cut_short;
    faults.at(g.id, g.start());
    if (!report_missing(faults, k.have_header, ended, "RGFX ends before its RGHD",
                        "RGFX without RGHD", out) ||
        !k.header_usable ||
        !report_missing(faults, k.have_body, ended, "RGFX ends before its RBOD",
                        "RGFX without RBOD", out))
        return refused;
    state.description.coding_seen(coding_of(k.header));
    faults.at(k.body.id, k.body.start);
    big_vector inflated;
    bytes unpacked;
    if (!unpack_body(state, k, inflated, unpacked, out)) return refused;
    const decode_status status = draw_body(state, k, unpacked, out);
    if (state.picture.stage == picture_stage::refused) return refused;
    return {family_frame(faults, status, k.body.cut_short(), out), children.position()};
}

} // namespace celflip
