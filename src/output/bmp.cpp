// The header of a 24-bit bottom-up BMP file.
#include "output/bmp.h"

#include <cstring>

#include "core/image.h"

namespace celflip {
namespace {

// Size of the BITMAPINFOHEADER, also its own first field; the 14 file-header bytes plus these 40
// make the 54 of bmp_header_bytes.
constexpr std::uint32_t info_header_bytes = 40;
constexpr std::uint16_t bits_per_pixel = 24;

// Stores the low 16 bits of v, low byte first; any higher bits are dropped.
void put_le16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* at, std::uint32_t v) {
    put_le16(at, v & 0xFFFF);
    put_le16(at + 2, v >> 16);
}

} // namespace

void build_bmp_header(std::uint8_t* h, std::int32_t width, std::int32_t height) {
    std::memset(h, 0, bmp_header_bytes);
    // A height of 0 or less counts no rows, so the file size is then the 54 header bytes alone.
    const std::int64_t rows = height > 0 ? height : 0;
    const auto file_size = static_cast<std::uint32_t>(static_cast<std::int64_t>(bmp_header_bytes) +
                                                      bmp_stride(width) * rows);
    h[0] = 'B';
    h[1] = 'M';
    put_le32(h + 2, file_size);
    // The pixels start right after the headers, since a 24-bit BMP has no palette between them.
    put_le32(h + 10, static_cast<std::uint32_t>(bmp_header_bytes));
    std::uint8_t* info = h + 14;
    put_le32(info, info_header_bytes);
    put_le32(info + 4, static_cast<std::uint32_t>(width));
    put_le32(info + 8, static_cast<std::uint32_t>(height));
    put_le16(info + 12, 1);
    put_le16(info + 14, bits_per_pixel);
}

} // namespace celflip
