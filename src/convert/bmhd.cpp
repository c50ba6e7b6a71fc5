// BMHD, the bitmap header (see iff/formats.h for its fields). It sets the
// geometry; the frame buffers are made afresh, zero-filled, when the first
// BODY or DLTA after it needs them. A picture whose buffers would not fit in
// the limit (2^31 - 1 bytes) is refused, and so is every frame after it until
// a usable BMHD comes.
#include <algorithm>

#include "convert/handlers.h"
#include "iff/formats.h"

namespace celflip {

void handle_bmhd(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                 std::int64_t max_buffer_bytes, const chunk& c, report& out) {
    report_cut_short(c, out);
    const std::int32_t width = be16_at(c.data, bmhd_at_width);
    const std::int32_t height = be16_at(c.data, bmhd_at_height);
    const std::int32_t planes = u8_at(c.data, bmhd_at_planes);
    picture.masking = u8_at(c.data, bmhd_at_masking);
    picture.compression = u8_at(c.data, bmhd_at_compression);
    picture.transparent_colour = be16_at(c.data, bmhd_at_transparent);
    picture.aspect_x = u8_at(c.data, bmhd_at_x_aspect);
    picture.aspect_y = u8_at(c.data, bmhd_at_y_aspect);
    picture.image.width = width;
    picture.image.height = height;
    picture.image.planes = planes;
    picture.planar_size = planar_size(width, height, planes);

    say(out, "Loading Bitmap Header");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Dimensions  : ", width, " x ", height, " x ", planes);
    say(out, "--> Compression  : ", picture.compression);
    say(out, "--> Mask  : ", picture.masking);
    say(out, "--> Pic Bytes  : ", picture.planar_size);

    start_picture(picture, buffers);
    const std::int64_t pixel_bytes = bmp_stride(width) * height;
    if (!within_limit(picture, faults, std::max(picture.planar_size, pixel_bytes), max_buffer_bytes,
                      out))
        return;
    picture.stage = picture_stage::accepted;
}

void start_picture(picture_header& picture, frame_buffers& buffers) {
    buffers.release();
    picture.lines = {};
    picture.lines_rank = 0;
    picture.stage = picture_stage::no_header;
}

bool within_limit(picture_header& picture, fault_record& faults, std::int64_t bytes,
                  std::int64_t max_buffer_bytes, report& out) {
    if (bytes <= max_buffer_bytes) return true;
    say(out, "Unsupported picture size: a buffer would exceed", max_buffer_bytes, "bytes");
    faults.note(decode_fault::unsupported);
    picture.stage = picture_stage::refused;
    return false;
}

bool buffers_for_picture(run_state& state, const chunk& c, report& out) {
    picture_header& picture = state.picture;
    if (!picture.has_geometry()) {
        say(out, "Malformed file:", c.id, "without a usable BMHD, frame", state.walk.frame_number,
            "not written");
        state.faults.note(decode_fault::malformed);
        return false;
    }
    if (picture.stage == picture_stage::buffers_ready) return true;
    frame_buffers& buffers = state.buffers;
    const auto planar_bytes = static_cast<std::size_t>(picture.planar_size);
    const auto pixel_bytes =
        static_cast<std::size_t>(bmp_stride(picture.image.width) * picture.image.height);
    buffers.front.assign(planar_bytes, 0);
    if (state.walk.anim) buffers.back.assign(planar_bytes, 0); // only animations draw from it
    buffers.pixels.assign(pixel_bytes, 0);
    buffers.shown.clear(); // the pixel buffer holds no drawing yet
    picture.stage = picture_stage::buffers_ready;
    return true;
}

} // namespace celflip
