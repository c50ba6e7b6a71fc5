// CD-i DYUV (delta YUV): each stored row holds pixel pairs, two bytes a pair.
// Byte 0: high nibble the U step, low nibble the Y step of the first pixel;
// byte 1: high nibble the V step, low nibble the Y step of the second pixel.
// A step is an entry of the delta table added modulo 256; U and V change
// once a pair, Y once a pixel. Rows are padded to a multiple of 4 bytes.
// Colours are worked out in floating point from the unclamped red and blue,
// each channel rounded by adding 0.5 and clamped to 0..255 only at the end:
//   B = Y + 1.733 (U - 128), R = Y + 1.371 (V - 128),
//   G = (Y - 0.299 R - 0.114 B) / 0.587.
#include <algorithm>
#include <cstddef>

#include "decode/cdi.h"
#include "iff/formats.h"

namespace celflip {
namespace {

// 0, +1, +4, +9, +16, +27, +44, +79, -128, -79, -44, -27, -16, -9, -4, -1.
constexpr std::array<std::uint8_t, 16> delta_table{0,   1,   4,   9,   16,  27,  44,  79,
                                                   128, 177, 212, 229, 240, 247, 252, 255};
constexpr std::uint8_t nibble_mask = 0x0F;
constexpr double u_to_blue = 1.733, v_to_red = 1.371;
constexpr double red_weight = 0.299, blue_weight = 0.114, green_weight = 0.587;
constexpr int chroma_zero = 128;

std::uint8_t channel(double v) {
    const double rounded = v + 0.5;
    if (!(rounded > 0.0)) return 0;
    if (rounded >= 255.0) return 255;
    return static_cast<std::uint8_t>(rounded);
}

std::uint8_t step(std::uint8_t value, unsigned nibble) {
    return static_cast<std::uint8_t>(value + delta_table[nibble & nibble_mask]);
}

} // namespace

std::array<std::uint8_t, 3> dyuv_colour(int y, int u, int v) {
    const double b = y + u_to_blue * (u - chroma_zero);
    const double r = y + v_to_red * (v - chroma_zero);
    const double g = (y - red_weight * r - blue_weight * b) / green_weight;
    return {channel(r), channel(g), channel(b)};
}

decode_status decode_dyuv(bytes idat, const cdi_header& h, bytes yuvs, bool have_yuvs,
                          const pixel_target& target) {
    const std::uint64_t stride = cdi_stride(h, idat.size());
    const auto width = static_cast<std::size_t>(target.width);
    const bool per_line = h.yuv_each_line && have_yuvs;
    const std::size_t yuvs_lines = yuvs.size() / yuvs_entry_bytes;
    for (std::int32_t row = 0; row < target.height; ++row) {
        const std::uint64_t row_at = static_cast<std::uint64_t>(row) * stride;
        if (row_at > idat.size() || !has_bytes(idat, static_cast<std::size_t>(row_at), width))
            return ended_early("IDAT holds fewer rows than the picture");
        const bytes data = idat.subspan(static_cast<std::size_t>(row_at), width);
        std::uint8_t y = h.y, u = h.u, v = h.v;
        const auto line = static_cast<std::size_t>(row);
        if (per_line && line < yuvs_lines) {
            y = u8_at(yuvs, line * yuvs_entry_bytes);
            u = u8_at(yuvs, line * yuvs_entry_bytes + 1);
            v = u8_at(yuvs, line * yuvs_entry_bytes + 2);
        }
        for (std::size_t x = 0; x + 1 < width; x += 2) {
            const std::uint8_t first = data[x], second = data[x + 1];
            u = step(u, first >> 4);
            y = step(y, first);
            v = step(v, second >> 4);
            const auto a = dyuv_colour(y, u, v);
            target.put(static_cast<std::int64_t>(x), row, a[0], a[1], a[2]);
            y = step(y, second);
            const auto b = dyuv_colour(y, u, v);
            target.put(static_cast<std::int64_t>(x + 1), row, b[0], b[1], b[2]);
        }
    }
    return decode_ok;
}

} // namespace celflip
