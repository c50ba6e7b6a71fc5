// DLTA: one frame of an animation as a delta against an earlier frame. It is
// decoded with the operation, bits and interleave of the latest ANHD into the
// buffer of the frame's parity. With interleave 0 or 2 that buffer holds the
// picture two frames back; with interleave 1 the delta applies to the previous
// frame, so that frame is copied into it first (any other interleave is read
// as 0 by the ANHD). A method that is not supported (methods d and e with the
// interlace bit among them) leaves the buffer unchanged, so the frame numbers
// stay in step with the file. The first frame of an animation may be a DLTA
// instead of a BODY: it applies to the blank picture and, like a BODY there,
// its picture goes into both buffers.
//
// Damage the decoder meets (see decode/delta.h) is reported in one line after
// the chunk's own, "--> malformed: DLTA plane 2 runs past the data", and fails
// the run; what could be read is still applied and the frame written. Data
// that runs out is the DLTA's own fault when the chunk is whole, and an early
// end ("--> input ended early: ...") when the input cut it short.
#include <algorithm>
#include <string>

#include "convert/faults.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "decode/delta.h"
#include "iff/formats.h"

namespace celflip {

frame_outcome handle_dlta(run_state& state, const chunk& c, report& out) {
    say(out, "Delta Chunk ", c.size);
    report_cut_short(state.faults, c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    const frame_header& anhd = state.anhd;
    state.description.method_used(anhd.delta_method);
    frame_buffers& buffers = state.buffers;
    const int parity = state.walk.parity;
    const mutable_bytes target = buffers.current(parity);
    if (anhd.interleave == interleave_previous_frame) {
        const auto& previous = buffers.previous(parity);
        std::copy(previous.begin(), previous.end(), target.begin());
    }
    const picture_geometry& g = state.picture.geometry;
    const planar_geometry geometry{g.width, g.height, g.planes};
    const decode_status status =
        decode_delta(c.data, anhd.delta_method, anhd.delta_bits, target, geometry);
    if (status.fault == decode_fault::unsupported) {
        if (status.detail == delta_interlaced)
            say_fault(state.faults, decode_fault::unsupported, out, "Unsupported delta method",
                      anhd.delta_method, "with the interlace bit");
        else
            say_fault(state.faults, decode_fault::unsupported, out, "Unsupported delta method",
                      anhd.delta_method);
        return frame_outcome::draw;
    }
    if (!status.ok()) {
        const std::string detail = plane_detail("DLTA", status);
        report_data_status(state.faults, {status.fault, detail.c_str(), status.plane},
                           c.cut_short(), out);
    }
    if (state.walk.anim && state.walk.frame_number == 0)
        std::copy(target.begin(), target.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace celflip
