// BMHD, the bitmap header: width and height (16-bit), x and y, plane count,
// masking, compression, pad, transparent colour, aspect and page size; 20
// bytes. It sets the geometry; the frame buffers are made afresh, zero-filled,
// when the first BODY or DLTA after it needs them. A
// picture whose buffers would not fit in 2^31 - 1 bytes is refused, and so
// is every frame after it until a usable BMHD comes.
#include "convert/handlers.h"
#include "iff/formats.h"

namespace celflip {
namespace {

constexpr std::size_t at_width = 0, at_height = 2, at_planes = 8, at_masking = 9,
                      at_compression = 10;

} // namespace

void handle_bmhd(driver_state& state, const chunk& c, report& out) {
    report_cut_short(c, out);
    const std::int32_t width = be16_at(c.data, at_width);
    const std::int32_t height = be16_at(c.data, at_height);
    const std::int32_t planes = u8_at(c.data, at_planes);
    state.masking = u8_at(c.data, at_masking);
    state.compression = u8_at(c.data, at_compression);
    state.image.width = width;
    state.image.height = height;
    state.image.planes = planes;
    state.planar_size = planar_size(width, height, planes);
    const std::int64_t pixel_bytes = bmp_stride(width) * height;

    say(out, "Loading Bitmap Header");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Dimensions  : ", width, " x ", height, " x ", planes);
    say(out, "--> Compression  : ", state.compression);
    say(out, "--> Mask  : ", state.masking);
    say(out, "--> Pic Bytes  : ", state.planar_size);

    state.front.clear();
    state.back.clear();
    state.frame.data.clear();
    state.shown.clear();
    state.deep_pixels_due = false;
    state.geometry_ok = false;
    state.lines = {};
    state.lines_rank = 0;
    if (state.planar_size > state.max_buffer_bytes || pixel_bytes > state.max_buffer_bytes) {
        say(out, "Unsupported picture size: a buffer would exceed", state.max_buffer_bytes,
            "bytes");
        state.failed = true;
        return;
    }
    state.geometry_ok = true;
    state.buffers_ready = false;
}

bool buffers_for_picture(driver_state& state, const chunk& c, report& out) {
    if (!state.geometry_ok) {
        say(out, "Malformed file:", c.id, "without a usable BMHD, frame", state.frame_number,
            "not written");
        state.failed = true;
        return false;
    }
    if (state.buffers_ready) return true;
    const auto planar_bytes = static_cast<std::size_t>(state.planar_size);
    const auto pixel_bytes =
        static_cast<std::size_t>(bmp_stride(state.image.width) * state.image.height);
    state.front.assign(planar_bytes, 0);
    if (state.anim) state.back.assign(planar_bytes, 0); // only animations draw from it
    state.frame.data.assign(bmp_header_bytes + pixel_bytes, 0);
    state.shown.clear(); // the pixel buffer holds no drawing yet
    state.buffers_ready = true;
    return true;
}

} // namespace celflip
