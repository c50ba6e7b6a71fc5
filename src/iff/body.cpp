// BODY: the picture's bitmap. It is decoded into the front buffer and, when
// that worked, copied into the back buffer, so that both hold the picture the
// first deltas of an animation are made against. A BODY always completes its
// frame.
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
    make_frame_buffers(state);
    if (decode_body(c.data, state.front, state.compression, out)) {
        std::copy(state.front.begin(), state.front.end(), state.back.begin());
    } else {
        state.failed = true;
    }
    return frame_outcome::draw;
}

} // namespace celflip
