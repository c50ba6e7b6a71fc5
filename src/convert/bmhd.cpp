// BMHD, the bitmap header (see iff/formats.h for its fields). It sets the
// geometry; the frame buffers are made afresh, zero-filled, when the first
// BODY or DLTA after it needs them. A picture whose buffers would not fit in
// the limit is refused, and so is every frame after it until a usable BMHD
// comes.
#include "convert/faults.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/formats.h"

namespace celflip {

void handle_bmhd(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                 std::int64_t max_buffer_bytes, const chunk& c, report& out) {
    report_cut_short(faults, c, out);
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

    say(out, "Loading Bitmap Header");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Dimensions  : ", width, " x ", height, " x ", planes);
    say(out, "--> Compression  : ", picture.compression);
    say(out, "--> Mask  : ", picture.masking);
    say(out, "--> Pic Bytes  : ", planar_size(width, height, planes));

    start_picture(picture, buffers);
    // 16-bit sides and an 8-bit plane count are always in range.
    const picture_geometry g = make_geometry(width, height, planes).value_or(picture_geometry{});
    if (!within_limit(picture, faults, g.largest_buffer(), max_buffer_bytes, out)) return;
    picture.geometry = g;
    picture.stage = picture_stage::accepted;
}

} // namespace celflip
