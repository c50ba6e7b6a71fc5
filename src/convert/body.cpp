// BODY: the picture's bitmap. It is decoded into the front buffer and, in an
// animation and when that worked, copied into the back buffer, so that both
// hold the picture the first deltas are made against. A BODY always completes its
// frame. The mask plane of a masking-1 picture is dropped while decoding.
//
// The BODY of a PBM holds one palette index a pixel, and that of an RGBN or
// RGB8 run-length coded true-colour pixels: those are drawn straight into the
// pixel buffer.
//
// A BODY of BMHD compression 2 holds one VDAT of vertical runs a plane (and
// one for the mask plane). Damage in it is reported in one line after the
// BODY's own, "--> malformed: BODY plane 2 has no VDAT", and fails the run;
// what could be read is drawn. Data that runs out is the BODY's own fault
// when the chunk is whole, and an early end when the input cut it short.
#include <algorithm>
#include <string>

#include "convert/handlers.h"
#include "decode/body.h"
#include "decode/body_vertical.h"
#include "decode/pbm.h"
#include "decode/rgbn.h"
#include "iff/chunk_ids.h"

namespace celflip {
namespace {

// Deluxe Paint's PBM: without a CMAP index i shows as grey i.
frame_outcome draw_pbm(run_state& state, const chunk& c, report& out) {
    const picture_header& picture = state.picture;
    const image_state& image = picture.image;
    std::vector<std::uint8_t>& indexes = state.buffers.indexes;
    say(out, "--> Chunky pixels (PBM)");
    indexes.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                   0);
    decode_status status =
        decode_pbm_body(c.data, picture.compression, image.width, image.height, indexes);
    if (status.fault == decode_fault::unsupported) say(out, "Unknown compression method!");
    if (!report_status(state.faults, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    palette_table grey;
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        grey[i] = {v, v, v};
    }
    status = render_indexes(indexes, image.width, image.height,
                            picture.cmap_seen ? image.palette : grey, state.buffers.pixels);
    report_status(state.faults, status, out);
    return frame_outcome::drawn;
}

// Impulse's RGBN (12-bit) and RGB8 (24-bit) pixels with run lengths.
frame_outcome draw_rgbn(run_state& state, const chunk& c, rgbn_form form, report& out) {
    const picture_header& picture = state.picture;
    say(out,
        form == rgbn_form::rgbn ? "--> Run-length pixels (RGBN)" : "--> Run-length pixels (RGB8)");
    if (picture.compression != compression_rgbn) {
        say(out, "Unknown compression method!");
        state.faults.note(decode_fault::unsupported);
        return frame_outcome::drawn;
    }
    const decode_status status =
        decode_rgbn(c.data, form, picture.image.width, picture.image.height, state.buffers.pixels);
    if (!report_status(state.faults, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

// Atari ST vertical runs: one VDAT a plane.
frame_outcome draw_vertical(run_state& state, const chunk& c, report& out) {
    const picture_header& picture = state.picture;
    const image_state& image = picture.image;
    const bool has_mask = picture.masking == masking_has_mask;
    if (has_mask)
        say(out, "--> Vertical runs (VDAT):", image.planes, "planes and a mask plane");
    else
        say(out, "--> Vertical runs (VDAT):", image.planes, "planes");
    frame_buffers& buffers = state.buffers;
    if (has_mask)
        buffers.mask.assign(static_cast<std::size_t>(row_bytes(image.width) * image.height), 0);
    const vertical_body_result result = decode_body_vertical(
        c.data, buffers.front, buffers.mask, {image.width, image.height, image.planes, has_mask});
    decode_status status = result.status;
    if (status.fault == decode_fault::ended_early && !c.cut_short())
        status.fault = decode_fault::malformed;
    std::string what = "BODY";
    if (status.plane >= 0)
        what.append(status.plane == image.planes ? " mask plane"
                                                 : " plane " + std::to_string(status.plane));
    what.append(" ").append(status.detail);
    status.detail = what.c_str();
    report_status(state.faults, status, out);
    if (state.walk.anim)
        std::copy(buffers.front.begin(), buffers.front.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace

void report_body(const body_result& result, int compression, fault_record& faults, report& out) {
    if (compression == compression_none) {
        say(out, "Body not compressed!");
    } else if (compression == compression_byterun1) {
        say(out, "Decompressing Body!");
        if (result.ended_on_control != 0)
            say(out, "Exit due to size ", result.ended_on_control, " / ", result.ended_on_control);
        say(out, "Uncompressed bytes ", result.decoded);
    } else {
        say(out, "Unknown compression method!");
        faults.note(decode_fault::unsupported);
    }
}

frame_outcome handle_body(run_state& state, const chunk& c, report& out) {
    say(out, "Loading BODY");
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    const fourcc form = state.walk.form_type;
    if (same_id(form, type_pbm)) return draw_pbm(state, c, out);
    if (same_id(form, type_rgbn)) return draw_rgbn(state, c, rgbn_form::rgbn, out);
    if (same_id(form, type_rgb8)) return draw_rgbn(state, c, rgbn_form::rgb8, out);
    const picture_header& picture = state.picture;
    if (picture.compression == compression_vertical_runs) return draw_vertical(state, c, out);
    frame_buffers& buffers = state.buffers;
    body_layout layout;
    if (picture.masking == masking_has_mask) {
        const auto rb = static_cast<std::size_t>(row_bytes(picture.image.width));
        buffers.mask.assign(rb * static_cast<std::size_t>(picture.image.height), 0);
        layout = {rb * static_cast<std::size_t>(picture.image.planes), rb, buffers.mask};
    }
    const body_result result = decode_body(c.data, buffers.front, picture.compression, layout);
    report_body(result, picture.compression, state.faults, out);
    if (result.status.ok() && state.walk.anim)
        std::copy(buffers.front.begin(), buffers.front.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace celflip
