#pragma once
// The picture state that the header chunks fill, and the geometry rules that
// every stage shares. A planar buffer holds the bitplanes interleaved as an
// uncompressed ILBM BODY stores them: for each row from the top, for each plane
// from 0, row_bytes bytes; bit 7 of a byte is the leftmost of its 8 pixels.
// pixel_buffer holds the pixel array of a bottom-up 24-bit BMP (blue, green,
// red), bmp_stride bytes per row.
#include <array>
#include <cstdint>

namespace celflip {

struct rgb {
    std::int32_t r = 0, g = 0, b = 0;
};

using palette_table = std::array<rgb, 256>;

struct image_state {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;
    bool ham = false;
    palette_table palette{};
};

// Bytes of one plane row: width / 8 rounded up, at least 1, rounded up to even.
constexpr std::int64_t row_bytes(std::int64_t width) {
    std::int64_t k = width <= 8 ? 1 : (width + 7) / 8;
    return (k % 2 == 0) ? k : k + 1;
}

// Bytes of one planar buffer.
constexpr std::int64_t planar_size(std::int64_t width, std::int64_t height, std::int64_t planes) {
    return row_bytes(width) * (height > 0 ? height : 0) * (planes > 0 ? planes : 0);
}

// Bytes of one output row: 3 * width rounded up to a multiple of 4, at least 4.
constexpr std::int64_t bmp_stride(std::int64_t width) {
    std::int64_t n = width > 0 ? 3 * width : 0;
    n = (n + 3) / 4 * 4;
    return n < 4 ? 4 : n;
}

} // namespace celflip
