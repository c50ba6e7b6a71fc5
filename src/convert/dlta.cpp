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

#include "convert/handlers.h"
#include "decode/delta.h"
#include "iff/formats.h"

namespace celflip {

frame_outcome handle_dlta(run_state& state, const chunk& c, report& out) {
    say(out, "Delta Chunk ", c.size);
    report_cut_short(c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    const frame_header& anhd = state.anhd;
    if (anhd.interleave > interleave_two_frames_back) {
        say(out, "Unsupported delta interleave", anhd.interleave);
        state.faults.note(decode_fault::unsupported);
        return frame_outcome::draw;
    }
    frame_buffers& buffers = state.buffers;
    const int parity = state.walk.parity;
    const mutable_bytes target = buffers.current(parity);
    if (anhd.interleave == interleave_previous_frame) {
        const auto& previous = buffers.previous(parity);
        std::copy(previous.begin(), previous.end(), target.begin());
    }
    const image_state& image = state.picture.image;
    const planar_geometry geometry{image.width, image.height, image.planes};
    if (!decode_delta(c.data, anhd.delta_method, anhd.delta_bits, target, geometry)) {
        say(out, "Unsupported delta method", anhd.delta_method);
        state.faults.note(decode_fault::unsupported);
    } else if (state.walk.anim && state.walk.frame_number == 0) {
        std::copy(target.begin(), target.end(), buffers.back.begin());
    }
    return frame_outcome::draw;
}

} // namespace celflip
