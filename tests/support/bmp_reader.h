#pragma once
// Reads back the 24-bit bottom-up BMP files the converter writes, with its own
// arithmetic rather than the writer's, so a test sees what a frame holds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/pixels.h"

namespace fixture {

// File header and information header, before the pixel array.
inline constexpr std::size_t bmp_header_bytes = 54;

struct bmp_header {
    std::uint32_t file_size = 0; // the size field, offset 2
    int width = 0, height = 0;   // offsets 18 and 22
};
// The header fields of `file` (zero where the file is too short to hold them).
bmp_header read_bmp_header(std::span<const std::uint8_t> file);

// Bytes in a row of 24-bit pixels: padded to a multiple of four, and never
// fewer than four.
std::size_t bmp_row_bytes(int width);

// Pixel (r, g, b) at x, y (0 = top).
struct pixel {
    int r, g, b;
    bool operator==(const pixel&) const = default;
};
// Of a pixel array alone (rows bottom-up, blue first), of `width` x `height`.
// Throws std::out_of_range when the pixel lies past the end of the array.
pixel pixel_array_at(std::span<const std::uint8_t> pixels, int width, int height, int x, int y);
// Of a whole BMP file, of the size its header gives.
pixel bmp_pixel(std::span<const std::uint8_t> file, int x, int y);

// A target that draws into `pixels` as a BMP pixel array of width x height
// (empty when the array is too short for it), for the decoders that draw.
celflip::pixel_target bmp_target(std::span<std::uint8_t> pixels, int width, int height);

} // namespace fixture
