// DLTA: one frame of an animation as a delta against an earlier frame. It is
// decoded with the operation, bits and interleave of the latest ANHD into the
// buffer of the frame's parity. With interleave 0 or 2 that buffer holds the
// picture two frames back; with interleave 1 the delta applies to the previous
// frame, so that frame is copied into it first. A method or interleave that is
// not supported leaves the buffer unchanged, so the frame numbers stay in step
// with the file. The first frame of an animation may be a DLTA instead of a
// BODY: it applies to the blank picture and, like a BODY there, its picture
// goes into both buffers.
#include <algorithm>

#include "decode/delta.h"
#include "convert/handlers.h"

namespace celflip {
namespace {
// ANHD interleave: how many frames back the delta applies to (0 means 2).
constexpr int previous_frame = 1;
constexpr int two_frames_back = 2;
} // namespace

frame_outcome handle_dlta(driver_state& state, const chunk& c, report& out) {
    say(out, "Delta Chunk ", c.size);
    report_cut_short(c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    if (state.interleave > two_frames_back) {
        say(out, "Unsupported delta interleave", state.interleave);
        state.failed = true;
        return frame_outcome::draw;
    }
    const mutable_bytes target = state.planar_for_parity();
    if (state.interleave == previous_frame) {
        const auto& previous = state.parity == 0 ? state.back : state.front;
        std::copy(previous.begin(), previous.end(), target.begin());
    }
    const planar_geometry geometry{state.image.width, state.image.height, state.image.planes};
    if (!decode_delta(c.data, state.delta_method, state.delta_bits, target, geometry)) {
        say(out, "Unsupported delta method", state.delta_method);
        state.failed = true;
    } else if (state.anim && state.frame_number == 0) {
        std::copy(target.begin(), target.end(), state.back.begin());
    }
    return frame_outcome::draw;
}

} // namespace celflip
