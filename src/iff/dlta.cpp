// DLTA: one frame of an animation as a delta against an earlier frame. It is
// decoded with the operation of the latest ANHD into the buffer of the
// frame's parity, which holds the picture two frames back. A method that is
// not supported leaves that buffer unchanged, so the frame numbers stay in
// step with the file.
#include "decode/delta.h"
#include "iff/handlers.h"

namespace celflip {

frame_outcome handle_dlta(driver_state& state, const chunk& c, report& out) {
    say(out, "Delta Chunk ", c.size);
    report_cut_short(c, out);
    if (!state.geometry_ok) {
        report_no_bitmap_header(state, c, out);
        return frame_outcome::no_image;
    }
    make_frame_buffers(state);
    const planar_geometry geometry{state.image.width, state.image.height, state.image.planes};
    if (!decode_delta(c.data, state.delta_method, state.delta_bits, state.planar_for_parity(),
                      geometry)) {
        say(out, "Unsupported delta method ", state.delta_method);
        state.failed = true;
    }
    return frame_outcome::draw;
}

} // namespace celflip
