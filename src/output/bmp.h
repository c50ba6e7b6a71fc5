#pragma once
// The header of a 24-bit BMP file: a 14-byte BITMAPFILEHEADER and a 40-byte
// BITMAPINFOHEADER (24 bits a pixel, no compression, positive height so rows
// run bottom-up), all integers little-endian. The pixel array that follows
// is the one core/image.h describes: blue, green, red, bmp_stride bytes a row.
#include <cstddef>
#include <cstdint>

namespace celflip {

inline constexpr std::size_t bmp_header_bytes = 54;

// Fills the 54 header bytes at `header` for a picture of the given size.
void build_bmp_header(std::uint8_t* header, std::int32_t width, std::int32_t height);

} // namespace celflip
