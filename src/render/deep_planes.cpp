// True-colour planar pictures: every pixel's colour components are spread
// over the bitplanes, 8 planes (24 and 32 planes) or 16 planes (48 and 64) a
// component, red first, each group least significant plane first; with 16
// planes a component the first 8 carry the high byte. Alpha planes (after
// blue) are not drawn.
#include "render/deep_planes.h"

#include <array>
#include <cstddef>

#include "core/image.h"
#include "decode/pixel_rows.h"

namespace celflip {
namespace {

constexpr std::int64_t component_bits = 8;

} // namespace

decode_status render_true_colour(bytes planar, std::int32_t width, std::int32_t height,
                                 std::int32_t planes, mutable_bytes pixels) {
    if (planes < true_colour_min_planes || planes > true_colour_max_planes)
        return unsupported("true-colour plane count");
    if (!pixels_fit(pixels.size(), width, height))
        return malformed("picture size does not fit the pixel array");
    if (static_cast<std::uint64_t>(planar_size(width, height, planes)) > planar.size())
        return malformed("planar buffer smaller than the picture");

    const std::int64_t group = planes >= true_colour_wide_planes ? 16 : 8;
    const std::int64_t rb = row_bytes(width);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::size_t row_out = pixel_offset(width, height, 0, y);
        for (std::int64_t c = 0; c < rb && 8 * c < width; ++c) {
            // colour[k][i]: component k (red, green, blue) of pixel 8c + i.
            std::array<std::array<std::uint8_t, 8>, 3> colour{};
            for (std::int64_t k = 0; k < 3; ++k)
                for (std::int64_t bit = 0; bit < component_bits; ++bit) {
                    const std::int64_t plane = k * group + bit;
                    const std::uint8_t v =
                        u8_at(planar, static_cast<std::size_t>((y * planes + plane) * rb + c));
                    for (std::size_t i = 0; i < 8; ++i)
                        colour[k][i] |= static_cast<std::uint8_t>(((v >> (7 - i)) & 1u) << bit);
                }
            for (std::int64_t i = 0; i < 8 && 8 * c + i < width; ++i)
                put_pixel(pixels, row_out + static_cast<std::size_t>(3 * (8 * c + i)),
                          colour[0][static_cast<std::size_t>(i)],
                          colour[1][static_cast<std::size_t>(i)],
                          colour[2][static_cast<std::size_t>(i)]);
        }
    }
    return decode_ok;
}

} // namespace celflip
