#pragma once
// Writing into the pixel array of a bottom-up 24-bit BMP (main/image_state.h):
// row y (0 = top) starts at (height - 1 - y) * bmp_stride(width), each pixel is
// blue, green, red. The decoders check the array's size once with
// pixels_fit and then write only the first 3 * width bytes of each row.
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"

namespace celflip {

// Largest picture side accepted: the IFF size fields are 16-bit.
inline constexpr std::int64_t max_picture_side = 65535;

// True when the geometry is positive, within 16-bit sides, and the array holds
// all of its rows.
inline bool pixels_fit(std::size_t size, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > max_picture_side || height > max_picture_side)
        return false;
    return static_cast<std::uint64_t>(bmp_stride(width) * height) <= size;
}

// Offset of pixel (x, y) in the array.
inline std::size_t pixel_offset(std::int64_t width, std::int64_t height, std::int64_t x,
                                std::int64_t y) {
    return static_cast<std::size_t>((height - 1 - y) * bmp_stride(width) + 3 * x);
}

inline void put_pixel(mutable_bytes pixels, std::size_t at, std::uint8_t r, std::uint8_t g,
                      std::uint8_t b) {
    pixels[at] = b;
    pixels[at + 1] = g;
    pixels[at + 2] = r;
}

// A 4-bit colour component widened to 8 bits (0xA -> 0xAA).
constexpr std::uint8_t widen4(unsigned v) {
    return static_cast<std::uint8_t>((v & 0xFu) * 17u);
}

} // namespace celflip
