/*
 * Reads pixels back from 24-bit bottom-up BMP data using its own offset arithmetic.
 * read_bmp_header takes the size and dimension fields, and bmp_row_bytes gives the padded row
 * stride. pixel_array_at turns a top-based x, y into a byte offset, and bmp_pixel applies it to
 * the array that follows the fixed header. bmp_target instead wraps a pixel array as a drawing
 * target for the decoders.
 */
#include "support/bmp_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fixture {
namespace {

std::uint32_t le32(std::span<const std::uint8_t> file, std::size_t at) {
    // A read past the end gives 0 rather than throwing, so a file too short for a field yields a
    // zero header field.
    if (at + 4 > file.size()) return 0;
    return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
           (static_cast<std::uint32_t>(file[at + 3]) << 24);
}

} // namespace

bmp_header read_bmp_header(std::span<const std::uint8_t> file) {
    return {le32(file, 2), static_cast<int>(le32(file, 18)), static_cast<int>(le32(file, 22))};
}

std::size_t bmp_row_bytes(int width) {
    // Three bytes a pixel, rounded up to four: width 5 gives (15 + 3) / 4 * 4 = 16, and width 0
    // gives 0, which is raised to 4.
    return std::max<std::size_t>(4, (3 * static_cast<std::size_t>(width) + 3) / 4 * 4);
}

pixel pixel_array_at(std::span<const std::uint8_t> pixels, int width, int height, int x, int y) {
    const auto outside = [&] {
        return std::out_of_range("pixel " + std::to_string(x) + "," + std::to_string(y) +
                                 " is past the pixel array");
    };
    if (x < 0 || y < 0 || x >= width || y >= height) throw outside();
    // Rows are stored bottom-up, so image row y sits at stored row height - 1 - y: width 5, height
    // 2, x 1, y 0 gives 1 * 16 + 3 = 19.
    const std::size_t at = static_cast<std::size_t>(height - 1 - y) * bmp_row_bytes(width) +
                           3 * static_cast<std::size_t>(x);
    // Throws when the pixel's three bytes run past the given array, as they do for a truncated
    // file.
    if (at + 3 > pixels.size()) throw outside();
    // Bytes are stored blue, green, red, so they are read back in reverse order.
    return {pixels[at + 2], pixels[at + 1], pixels[at]};
}

pixel bmp_pixel(std::span<const std::uint8_t> file, int x, int y) {
    const bmp_header h = read_bmp_header(file);
    if (file.size() < bmp_header_bytes) throw std::out_of_range("BMP file shorter than its header");
    // Pixels start right after the fixed header, and the header's dimensions, not the file's
    // length, set the layout.
    return pixel_array_at(file.subspan(bmp_header_bytes), h.width, h.height, x, y);
}

celflip::pixel_target bmp_target(std::span<std::uint8_t> pixels, int width, int height) {
    const auto g = celflip::make_geometry(width, height);
    // When make_geometry gives nothing, a default pixel_target comes back.
    if (!g) return {};
    return celflip::make_target(pixels, celflip::pixel_format::bgr, *g);
}

} // namespace fixture
