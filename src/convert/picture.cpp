// The buffers of a picture: dropped at each header, checked against the
// limit, made when its first picture data comes.
#include "convert/picture.h"

#include "convert/faults.h"

namespace celflip {

void start_picture(picture_header& picture, frame_buffers& buffers) {
    buffers.release();
    picture.lines = {};
    picture.lines_rank = 0;
    picture.greys_said = false;
    picture.stage = picture_stage::no_header;
}

bool within_limit(picture_header& picture, fault_record& faults, std::int64_t bytes,
                  std::int64_t max_buffer_bytes, report& out) {
    if (bytes <= max_buffer_bytes) return true;
    say_fault(faults, decode_fault::unsupported, out,
              "Unsupported picture size: a buffer would exceed", max_buffer_bytes, "bytes");
    picture.stage = picture_stage::refused;
    return false;
}

bool buffers_for_picture(run_state& state, const chunk& c, report& out) {
    picture_header& picture = state.picture;
    if (!picture.has_geometry()) {
        say_fault(state.faults, decode_fault::malformed, out, "Malformed file:", c.id,
                  "without a usable BMHD, frame", state.walk.frame_number, "not written");
        return false;
    }
    if (picture.stage == picture_stage::buffers_ready) return true;
    frame_buffers& buffers = state.buffers;
    const auto planar_bytes = static_cast<std::size_t>(picture.geometry.planar_bytes);
    buffers.front.assign(planar_bytes, 0);
    if (state.walk.anim) buffers.back.assign(planar_bytes, 0); // only animations draw from it
    buffers.pixels.clear(); // made in the frame's layout when it is drawn
    buffers.shown.clear();
    picture.stage = picture_stage::buffers_ready;
    return true;
}

} // namespace celflip
