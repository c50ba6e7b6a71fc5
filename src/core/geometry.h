#pragma once
// The geometry of a picture, checked once where its header is read (BMHD,
// DGBL, the headers of the other families) and handed down, so that no stage
// below has to check sides or sizes again.
//
// A planar buffer holds the bitplanes interleaved as an uncompressed ILBM
// BODY stores them: for each row from the top, for each plane from 0,
// row_bytes bytes; bit 7 of a byte is the leftmost of its 8 pixels. The BMP
// pixel array is bmp_stride bytes a row.
//
// Every size is worked out in 64 bits from sides of at most max_picture_side
// and at most max_picture_planes planes, so no product overflows (65535 *
// 65535 * 255 * 8 < 2^43); the caller's limit on one buffer is then a plain
// comparison.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace celflip {

// The IFF picture headers hold their sides in 16 bits; the 32-bit sides of
// Maya and RGFX pictures are held to the same.
inline constexpr std::int64_t max_picture_side = 65535;
// BMHD's plane count is a byte.
inline constexpr std::int64_t max_picture_planes = 255;
// The largest buffer one picture may need unless the caller says otherwise:
// 2^31 - 1 bytes, so that a BMP file's 32-bit size field holds every frame and
// every size fits a signed size on a 32-bit host.
inline constexpr std::int64_t default_max_buffer_bytes = 0x7FFFFFFF;

// Bytes of one plane row: width / 8 rounded up, at least 1, rounded up to even.
constexpr std::int64_t row_bytes(std::int64_t width) {
    std::int64_t k = width <= 8 ? 1 : (width + 7) / 8;
    return (k % 2 == 0) ? k : k + 1;
}

// Bytes of one planar buffer.
constexpr std::int64_t planar_size(std::int64_t width, std::int64_t height, std::int64_t planes) {
    return row_bytes(width) * (height > 0 ? height : 0) * (planes > 0 ? planes : 0);
}

// Bytes of one row of a 24-bit BMP's pixel array: 3 * width rounded up to a
// multiple of 4, at least 4.
constexpr std::int64_t bmp_stride(std::int64_t width) {
    std::int64_t n = width > 0 ? 3 * width : 0;
    n = (n + 3) / 4 * 4;
    return n < 4 ? 4 : n;
}

struct picture_geometry {
    std::int32_t width = 0, height = 0, planes = 0;
    std::int64_t row_bytes = 2;    // of one plane row
    std::int64_t planar_bytes = 0; // of the planar buffer
    std::int64_t bmp_bytes = 0;    // of the BMP pixel array
    std::int64_t pixel_count = 0;

    // A picture of no pixels: a header may say so, and nothing is drawn.
    bool empty() const { return pixel_count == 0; }
    // The largest buffer the picture needs: its planes or its pixel array.
    std::int64_t largest_buffer() const {
        return planar_bytes > bmp_bytes ? planar_bytes : bmp_bytes;
    }
    // Whether a planar buffer of `size` bytes holds every plane of every row.
    bool holds_planes(std::size_t size) const {
        return static_cast<std::uint64_t>(planar_bytes) <= size;
    }
};

// The geometry of sides 0 to max_picture_side and 0 to max_picture_planes
// planes; nothing for anything outside them.
constexpr std::optional<picture_geometry> make_geometry(std::int64_t width, std::int64_t height,
                                                        std::int64_t planes = 0) {
    if (width < 0 || height < 0 || planes < 0 || width > max_picture_side ||
        height > max_picture_side || planes > max_picture_planes)
        return std::nullopt;
    picture_geometry g;
    g.width = static_cast<std::int32_t>(width);
    g.height = static_cast<std::int32_t>(height);
    g.planes = static_cast<std::int32_t>(planes);
    g.row_bytes = row_bytes(width);
    g.planar_bytes = g.row_bytes * planes * height;
    g.bmp_bytes = bmp_stride(width) * height;
    g.pixel_count = width * height;
    return g;
}

// Whether `height` rows of `row_bytes` bytes, `stride` apart, lie inside
// `size` bytes: the check of a frame whose layout a caller describes. The
// comparisons divide, so that no product can overflow.
constexpr bool rows_fit(std::uint64_t row_bytes, std::uint64_t stride, std::uint64_t height,
                        std::uint64_t size) {
    if (height == 0) return true;
    if (stride < row_bytes || row_bytes > size) return false;
    return stride == 0 || height - 1 <= (size - row_bytes) / stride;
}

} // namespace celflip
