// BODY: the picture's bitmap. It is decoded into the front buffer and, in an
// animation and when that worked, copied into the back buffer, so that both
// hold the picture the first deltas are made against. A BODY always completes its
// frame. The mask plane of a masking-1 picture is dropped while decoding.
#include <algorithm>

#include "decode/body.h"
#include "iff/handlers.h"

namespace celflip {

void report_no_bitmap_header(driver_state& state, const chunk& c, report& out) {
    say(out, "Malformed file:", c.id, "without a usable BMHD, frame", state.frame_number,
        "not written");
    state.failed = true;
}

frame_outcome handle_body(driver_state& state, const chunk& c, report& out) {
    say(out, "Loading BODY");
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    if (!state.geometry_ok) {
        report_no_bitmap_header(state, c, out);
        return frame_outcome::no_image;
    }
    ensure_buffers(state);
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
