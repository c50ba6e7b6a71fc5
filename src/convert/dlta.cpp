// DLTA: one frame of an animation as a delta against an earlier frame. It is
// decoded with the operation, bits and interleave of the latest ANHD into the
// buffer of the frame's parity. With interleave 0 or 2 that buffer holds the
// picture two frames back; with interleave 1 the delta applies to the previous
// frame, so that frame is copied into it first. A method or interleave that is
// not supported (methods d and e with the interlace bit among them) leaves the
// buffer unchanged, so the frame numbers stay in step with the file. The first
// frame of an animation may be a DLTA instead of a BODY: it applies to the
// blank picture and, like a BODY there, its picture goes into both buffers.
//
// Damage the decoder meets (see decode/delta.h) is reported in one line after
// the chunk's own, "--> malformed: DLTA plane 2 runs past the data", and fails
// the run; what could be read is still applied and the frame written. Data
// that runs out is the DLTA's own fault when the chunk is whole, and an early
// end ("--> input ended early: ...") when the input cut it short.
#include <algorithm>
#include <cstring>
#include <string>

#include "convert/handlers.h"
#include "decode/delta.h"
#include "iff/formats.h"

namespace celflip {
namespace {

void report_damage(fault_record& faults, const chunk& c, decode_status status, report& out) {
    if (status.ok()) return;
    if (status.fault == decode_fault::ended_early && !c.cut_short())
        status.fault = decode_fault::malformed;
    std::string what = "DLTA";
    if (status.plane >= 0) what.append(" plane ").append(std::to_string(status.plane));
    what.append(" ").append(status.detail);
    status.detail = what.c_str();
    report_status(faults, status, out);
}

} // namespace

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
    const decode_status status =
        decode_delta(c.data, anhd.delta_method, anhd.delta_bits, target, geometry);
    if (status.fault == decode_fault::unsupported) {
        if (std::strcmp(status.detail, delta_interlaced) == 0)
            say(out, "Unsupported delta method", anhd.delta_method, "with the interlace bit");
        else
            say(out, "Unsupported delta method", anhd.delta_method);
        state.faults.note(decode_fault::unsupported);
        return frame_outcome::draw;
    }
    report_damage(state.faults, c, status, out);
    if (state.walk.anim && state.walk.frame_number == 0)
        std::copy(target.begin(), target.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace celflip
