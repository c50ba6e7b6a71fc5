// BODY: the picture's bitmap. It is decoded into the front buffer and, in an
// animation and when that worked, copied into the back buffer, so that both
// hold the picture the first deltas are made against. A BODY always completes
// its frame. The mask plane of a masking-1 picture is kept apart: it gives
// the alpha of the frames that have one.
//
// A whole BODY whose data leave the picture unfilled, or whose ByteRun1 runs
// cross the picture's end (the stream is out of step with the picture), is
// damaged: one line after the BODY's own says by how much, and the frame is
// still drawn. Runs that start after the picture is full are no damage.
//
// The BODY of a PBM holds one palette index a pixel, and that of an RGBN or
// RGB8 run-length coded true-colour pixels: those are drawn straight into the
// frame.
//
// A BODY of BMHD compression 2 holds one VDAT of vertical runs a plane (and
// one for the mask plane). Damage in it is reported in one line after the
// BODY's own, "--> malformed: BODY plane 2 has no VDAT", and fails the run;
// what could be read is drawn.
#include <algorithm>
#include <string>

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "decode/body.h"
#include "decode/body_vertical.h"
#include "decode/pbm.h"
#include "decode/rgbn.h"
#include "iff/chunk_ids.h"
#include "render/indexes.h"

namespace celflip {
namespace {

constexpr std::int32_t pbm_colours = 256;

// A PBM without CMAP shows index i as grey i.
constexpr palette_table grey_palette = [] {
    palette_table t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        t[i] = {v, v, v};
    }
    return t;
}();

// Deluxe Paint's PBM: the indexes are the frame when it is laid out as
// indexes, else they are drawn through the palette.
frame_outcome draw_pbm(run_state& state, const chunk& c, report& out) {
    const picture_header& picture = state.picture;
    say(out, "--> Chunky pixels (PBM)");
    frame_kind kind;
    kind.indexable = true;
    kind.palette = picture.cmap_seen ? &picture.image.palette : &grey_palette;
    kind.palette_size = pbm_colours;
    if (picture.masking == masking_transparent_colour && picture.transparent_colour >= 0 &&
        picture.transparent_colour < pbm_colours)
        kind.transparent_index = picture.transparent_colour;
    kind.has_alpha = kind.transparent_index >= 0;
    const pixel_target frame = prepare_frame(state, picture.geometry, kind);
    const decode_status status =
        decode_indexed_frame(state, frame, kind, [&](const pixel_target& indexes) {
            return decode_pbm_body(c.data, picture.compression, indexes);
        });
    if (status.fault == decode_fault::unsupported) say(out, "Unknown compression method!");
    if (!report_data_status(state.faults, status, c.cut_short(), out))
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

// Impulse's RGBN (12-bit) and RGB8 (24-bit) pixels with run lengths.
frame_outcome draw_rgbn(run_state& state, const chunk& c, rgbn_form form, report& out) {
    const picture_header& picture = state.picture;
    say(out,
        form == rgbn_form::rgbn ? "--> Run-length pixels (RGBN)" : "--> Run-length pixels (RGB8)");
    const pixel_target target = prepare_frame(state, picture.geometry, frame_kind{});
    if (picture.compression != compression_rgbn) {
        say_fault(state.faults, decode_fault::unsupported, out, "Unknown compression method!");
        return frame_outcome::drawn;
    }
    const decode_status status = decode_rgbn(c.data, form, target);
    if (!report_data_status(state.faults, status, c.cut_short(), out))
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

// Atari ST vertical runs: one VDAT a plane.
frame_outcome draw_vertical(run_state& state, const chunk& c, report& out) {
    const picture_header& picture = state.picture;
    const picture_geometry& g = picture.geometry;
    const bool has_mask = picture.masking == masking_has_mask;
    if (has_mask)
        say(out, "--> Vertical runs (VDAT):", g.planes, "planes and a mask plane");
    else
        say(out, "--> Vertical runs (VDAT):", g.planes, "planes");
    frame_buffers& buffers = state.buffers;
    if (has_mask) buffers.mask.assign(static_cast<std::size_t>(g.row_bytes * g.height), 0);
    const vertical_body_result result = decode_body_vertical(
        c.data, buffers.front, buffers.mask, {g.width, g.height, g.planes, has_mask});
    decode_status status = result.status;
    const std::string detail = plane_detail("BODY", status, g.planes);
    status.detail = detail.c_str();
    report_data_status(state.faults, status, c.cut_short(), out);
    if (state.walk.anim)
        std::copy(buffers.front.begin(), buffers.front.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace

void report_body(const body_result& result, int compression, bool cut_short, fault_record& faults,
                 report& out) {
    if (compression == compression_none) {
        say(out, "Body not compressed!");
    } else if (compression == compression_byterun1) {
        say(out, "Decompressing Body!");
        if (result.ended_on_control != 0)
            say(out, "Exit due to size ", result.ended_on_control, " / ", result.ended_on_control);
        say(out, "Uncompressed bytes ", result.decoded);
    } else {
        say_fault(faults, decode_fault::unsupported, out, "Unknown compression method!");
        return;
    }
    if (cut_short) return; // the input's end, already reported
    if (result.filled < result.picture_bytes) {
        say_fault(faults, decode_fault::malformed, out, "--> malformed: BODY fills", result.filled,
                  "of", result.picture_bytes, "bytes");
    } else if (result.overrun > 0) {
        say_fault(faults, decode_fault::malformed, out,
                  "--> malformed: BODY runs past the picture by", result.overrun, "bytes");
    }
}

frame_outcome handle_body(run_state& state, const chunk& c, report& out) {
    say(out, "Loading BODY");
    say(out, "--> Size  : ", c.size);
    report_cut_short(state.faults, c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    const fourcc form = state.walk.form_type;
    if (same_id(form, type_pbm)) return draw_pbm(state, c, out);
    if (same_id(form, type_rgbn)) return draw_rgbn(state, c, rgbn_form::rgbn, out);
    if (same_id(form, type_rgb8)) return draw_rgbn(state, c, rgbn_form::rgb8, out);
    const picture_header& picture = state.picture;
    if (picture.compression == compression_vertical_runs) return draw_vertical(state, c, out);
    frame_buffers& buffers = state.buffers;
    const picture_geometry& g = picture.geometry;
    body_layout layout;
    if (picture.masking == masking_has_mask) {
        const auto rb = static_cast<std::size_t>(g.row_bytes);
        buffers.mask.assign(rb * static_cast<std::size_t>(g.height), 0);
        layout = {rb * static_cast<std::size_t>(g.planes), rb, buffers.mask};
    }
    const body_result result = decode_body(c.data, buffers.front, picture.compression, layout);
    // A chunk whose size is damaged or was never filled in is named already.
    const bool input_ended = c.cut_short() || c.damaged_size() || c.size_never_filled;
    report_body(result, picture.compression, input_ended, state.faults, out);
    if (result.status.ok() && state.walk.anim)
        std::copy(buffers.front.begin(), buffers.front.end(), buffers.back.begin());
    if (picture.masking == masking_has_mask) buffers.shown.clear(); // a new mask: all alpha anew
    return frame_outcome::draw;
}

} // namespace celflip
