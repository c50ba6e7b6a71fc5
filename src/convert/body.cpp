// BODY: the picture's bitmap. It is decoded into the front buffer and, in an
// animation and when that worked, copied into the back buffer, so that both
// hold the picture the first deltas are made against. A BODY always completes its
// frame. The mask plane of a masking-1 picture is dropped while decoding.
//
// The BODY of a PBM holds one palette index a pixel, and that of an RGBN or
// RGB8 run-length coded true-colour pixels: those are drawn straight into the
// pixel buffer.
#include <algorithm>

#include "decode/body.h"
#include "decode/pbm.h"
#include "decode/rgbn.h"
#include "iff/chunk_ids.h"
#include "convert/handlers.h"

namespace celflip {
namespace {

// Deluxe Paint's PBM: without a CMAP index i shows as grey i.
frame_outcome draw_pbm(driver_state& state, const chunk& c, report& out) {
    const image_state& image = state.image;
    say(out, "--> Chunky pixels (PBM)");
    state.indexes.assign(
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
    decode_status status =
        decode_pbm_body(c.data, state.compression, image.width, image.height, state.indexes);
    if (status.fault == decode_fault::unsupported) say(out, "Unknown compression method!");
    if (!report_status(state, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    palette_table grey;
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        grey[i] = {v, v, v};
    }
    status = render_indexes(state.indexes, image.width, image.height,
                            state.cmap_seen ? image.palette : grey, state.frame.pixels());
    report_status(state, status, out);
    return frame_outcome::drawn;
}

// Impulse's RGBN (12-bit) and RGB8 (24-bit) pixels with run lengths.
frame_outcome draw_rgbn(driver_state& state, const chunk& c, rgbn_form form, report& out) {
    say(out,
        form == rgbn_form::rgbn ? "--> Run-length pixels (RGBN)" : "--> Run-length pixels (RGB8)");
    if (state.compression != compression_rgbn) {
        say(out, "Unknown compression method!");
        state.failed = true;
        return frame_outcome::drawn;
    }
    const decode_status status =
        decode_rgbn(c.data, form, state.image.width, state.image.height, state.frame.pixels());
    if (!report_status(state, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

} // namespace

frame_outcome handle_body(driver_state& state, const chunk& c, report& out) {
    say(out, "Loading BODY");
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    if (same_id(state.form_type, type_pbm)) return draw_pbm(state, c, out);
    if (same_id(state.form_type, type_rgbn)) return draw_rgbn(state, c, rgbn_form::rgbn, out);
    if (same_id(state.form_type, type_rgb8)) return draw_rgbn(state, c, rgbn_form::rgb8, out);
    body_layout layout;
    if (state.masking == masking_has_mask) {
        const auto rb = static_cast<std::size_t>(row_bytes(state.image.width));
        layout = {rb * static_cast<std::size_t>(state.image.planes), rb};
    }
    if (decode_body(c.data, state.front, state.compression, out, layout)) {
        if (state.anim) std::copy(state.front.begin(), state.front.end(), state.back.begin());
    } else {
        state.failed = true;
    }
    return frame_outcome::draw;
}

} // namespace celflip
