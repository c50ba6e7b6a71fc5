// Maya IFF pictures (FOR4 CIMG): the TBHD, then the RGBA tiles wherever they
// stand in the group (Maya puts them in a nested FOR4 TBMP). The chunks are
// read twice: once for the report, the header and the count of tiles, then,
// when the header is usable and the count agrees with it, to draw the tiles
// in file order, a later tile over an earlier one. Pixels no tile covers stay
// black and, in an RGBA picture, transparent. ZBUF (depth) tiles are skipped.
#include <algorithm>
#include <string>

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "decode/maya.h"
#include "iff/chunk.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"

namespace celflip {
namespace {

constexpr int max_nesting = 10; // groups inside the CIMG, as other readers follow them
constexpr std::uint64_t tile_count_modulus = 0x10000; // TBHD's count is 16-bit

// Hands every chunk of the group, and of the groups nested in it, to
// visit(chunk, nested), in file order; returns the step that ended the
// outermost group (a fault in a nested one ends it too).
template <class Visit>
group_step each_chunk(bytes input, std::size_t begin, std::size_t end, std::size_t alignment,
                      int depth, std::size_t& reached, Visit& visit) {
    group_children children(input, begin, end, alignment);
    group_child c;
    group_step step;
    while ((step = children.next(c)) == group_step::child) {
        const bool nested =
            is_group_chunk(c.id) && c.data.size() >= form_type_bytes && depth < max_nesting;
        visit(c, nested);
        if (!nested) continue;
        const auto data_at = static_cast<std::size_t>(c.data.data() - input.data());
        step = each_chunk(input, data_at + form_type_bytes, data_at + c.data.size(),
                          alignment_of(c.id), depth + 1, reached, visit);
        if (step != group_step::end) break;
    }
    reached = std::max(reached, children.position());
    return step;
}

const char* compression_name(std::uint32_t compression) {
    switch (compression) {
    case maya_compression_none:
        return "(none)";
    case maya_compression_rle:
        return "(RLE)";
    case maya_compression_qrl:
        return "(QRL)";
    case maya_compression_qr4:
        return "(QR4)";
    default:
        return "(unknown)";
    }
}

// "RGBA 8 bits": the channels and their depth, as the report and the
// description name them.
std::string coding_of(const maya_header& h) {
    return line_of(h.channels == 4   ? "RGBA"
                   : h.channels == 3 ? "RGB"
                                     : "none",
                   8 * h.channel_bytes, "bits");
}

void report_tbhd(const maya_header& h, report& out) {
    say(out, "--> Dimensions  : ", h.width, " x ", h.height);
    say(out, "--> Channels  : ", coding_of(h));
    say(out, "--> Compression  : ", h.compression, compression_name(h.compression));
    say(out, "--> Tiles  : ", h.tiles);
}

// What a first reading of the group finds: the header and the tiles, each
// chunk reported as it comes.
struct maya_survey {
    maya_survey(fault_record& faults_, report& out_) : faults(faults_), out(out_) {}
    fault_record& faults;
    report& out;
    maya_header header;
    bool have_header = false, header_usable = false;
    std::uint64_t tiles = 0, depth_tiles = 0;

    void operator()(const group_child& c, bool nested) {
        if (nested) {
            say(out, "Loading", c.id, fourcc_at(c.data, 0));
            say(out, "--> Size  : ", as_signed32(c.size));
            report_family_cut_short(faults, c, out);
        } else if (same_id(c.id, id_tbhd)) {
            report_family_header(faults, "Maya Header", c, out);
            const decode_status s = read_tbhd(c.data, c.size, header);
            if (c.data.size() >= tbhd_bytes &&
                (c.size == tbhd_bytes || c.size == tbhd_bytes_with_origin))
                report_tbhd(header, out);
            have_header = true;
            header_usable = report_status(faults, s, out);
        } else if (same_id(c.id, id_rgba)) {
            ++tiles;
            report_family_cut_short(faults, c, out);
        } else if (same_id(c.id, id_zbuf)) {
            ++depth_tiles;
            report_family_cut_short(faults, c, out);
        } else {
            report_family_chunk(faults, c, out);
        }
    }
};

// Draws the tiles in file order; the first fault ends the drawing. Returns
// the frame.
frame_outcome draw_tiles(const family_group& g, const maya_survey& survey, bool ended,
                         const pixel_target& target, fault_record& faults, report& out) {
    const maya_header& header = survey.header;
    decode_status status = survey.tiles < header.tiles && ended
                               ? ended_early("CIMG ends before its last tile")
                               : decode_ok;
    bool input_cut = ended;
    std::int64_t packed = 0;
    std::size_t ignored = g.begin;
    auto draw = [&](const group_child& c, bool) {
        if (!status.ok() || !same_id(c.id, id_rgba)) return;
        const maya_tile_result r = decode_maya_tile(c.data, c.size, header, target);
        if (r.packed) ++packed;
        if (!r.status.ok()) {
            faults.at(c.id, c.start);
            status = r.status;
            input_cut = c.cut_short();
        }
    };
    each_chunk(g.input, g.begin, g.end, g.alignment, 0, ignored, draw);
    say(out, "--> Packed tiles  : ", packed);
    return family_frame(faults, status, input_cut, out);
}

} // namespace

family_outcome handle_maya(run_state& state, const family_group& g, report& out) {
    start_family_picture(state, g.type);
    fault_record& faults = state.faults;
    maya_survey survey(faults, out);
    std::size_t reached = g.begin;
    const group_step step = each_chunk(g.input, g.begin, g.end, g.alignment, 0, reached, survey);
    report_group_step(faults, step, out);
    say(out, "--> RGBA tiles  : ", static_cast<std::int64_t>(survey.tiles));
    if (survey.depth_tiles > 0)
        say(out,
            "--> Depth tiles (ZBUF) skipped  : ", static_cast<std::int64_t>(survey.depth_tiles));
    const bool ended = g.cut_short || step == group_step::header_cut_short;
    const family_outcome refused{frame_outcome::no_image, reached};
    faults.at(g.id, g.start());
    if (!report_missing(faults, survey.have_header, ended, "CIMG ends before its TBHD",
                        "CIMG without TBHD", out) ||
        !survey.header_usable)
        return refused;
    const maya_header& header = survey.header;
    state.description.coding_seen(coding_of(header));
    if (survey.tiles % tile_count_modulus != header.tiles && !ended) {
        report_status(faults, malformed("RGBA tile count differs from TBHD"), out);
        return refused;
    }
    frame_kind kind;
    kind.has_alpha = header.channels == 4;
    const pixel_target target = family_frame_target(state, header.width, header.height, kind, out);
    if (state.picture.stage == picture_stage::refused) return refused;
    return {draw_tiles(g, survey, ended, target, faults, out), reached};
}

} // namespace celflip
