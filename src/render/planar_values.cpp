// Pixel values and alpha gathered from the bitplanes, eight pixels at a time:
// the byte of each plane is spread over the eight pixels of its column through
// a table, one byte lane a pixel, as cydraw does.
#include "render/planar_values.h"

#include <array>
#include <cstring>

#include "core/image.h"

namespace celflip {
namespace {

constexpr std::int32_t max_palette_planes = 8;
constexpr std::int32_t alpha_planes_32 = 32, alpha_first_32 = 24;
constexpr std::int32_t alpha_planes_64 = 64, alpha_first_64 = 48;
constexpr std::int32_t bits_gathered = 8;

// spread[b] holds bit 7 - k of b in bit 0 of byte lane k.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (0x80 >> k)) t[static_cast<std::size_t>(b)] |= std::uint64_t{1} << (8 * k);
    return t;
}
constexpr auto spread = make_spread();

bool usable(bytes planar, bytes out, std::int32_t width, std::int32_t height, std::int32_t planes) {
    if (width <= 0 || height <= 0 || planes <= 0) return false;
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return static_cast<std::uint64_t>(planar_size(width, height, planes)) <= planar.size() &&
           pixels <= out.size();
}

// Writes, for every pixel, the 8-bit number whose bit k is in plane first + k.
void gather_planes(bytes planar, std::int32_t width, std::int32_t height, std::int32_t planes,
                   std::int32_t first, std::int32_t count, mutable_bytes out) {
    const std::int64_t rb = row_bytes(width);
    const std::int64_t columns = (std::int64_t{width} + 7) / 8;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = planar.data() + (y * planes + first) * rb;
        std::uint8_t* dst = out.data() + y * width;
        for (std::int64_t c = 0; c < columns; ++c) {
            std::uint64_t lanes = 0;
            for (std::int32_t p = 0; p < count; ++p) lanes |= spread[row[p * rb + c]] << p;
            const std::int64_t n =
                std::int64_t{width} - 8 * c < 8 ? std::int64_t{width} - 8 * c : 8;
            if (n == 8) {
                std::memcpy(dst + 8 * c, &lanes, 8); // little-endian: lane k is pixel k
            } else {
                for (std::int64_t k = 0; k < n; ++k)
                    dst[8 * c + k] = static_cast<std::uint8_t>(lanes >> (8 * k));
            }
        }
    }
}

} // namespace

bool planar_values(bytes planar, std::int32_t width, std::int32_t height, std::int32_t planes,
                   mutable_bytes values) {
    if (planes > max_palette_planes || !usable(planar, values, width, height, planes)) return false;
    gather_planes(planar, width, height, planes, 0, planes, values);
    return true;
}

bool has_alpha_planes(std::int32_t planes) {
    return planes == alpha_planes_32 || planes == alpha_planes_64;
}

bool planar_alpha(bytes planar, std::int32_t width, std::int32_t height, std::int32_t planes,
                  mutable_bytes alpha) {
    if (!has_alpha_planes(planes) || !usable(planar, alpha, width, height, planes)) return false;
    const std::int32_t first = planes == alpha_planes_32 ? alpha_first_32 : alpha_first_64;
    gather_planes(planar, width, height, planes, first, bits_gathered, alpha);
    return true;
}

} // namespace celflip
