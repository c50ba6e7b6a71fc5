// Palette indexes drawn through their palette, a row at a time, each entry
// packed once in the target's layout.
#include "render/indexes.h"

#include <cstring>

namespace celflip {

// All 256 palette entries are packed once into the target's layout. After that, each pixel costs
// one table lookup and an n-byte copy.
bool draw_indexes(bytes indexes, const palette_table& palette, std::int32_t transparent,
                  const pixel_target& target) {
    const auto width = static_cast<std::size_t>(target.width);
    const auto height = static_cast<std::size_t>(target.height);
    // Dividing the size by the width checks that there are width * height index bytes without
    // multiplying. A zero width divides by 1 instead.
    if (target.format == pixel_format::indexes || indexes.size() / (width ? width : 1) < height)
        return false;
    const colour_packing packing = packing_of(target.format);
    std::array<std::uint32_t, 256> packed;
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = packing.pack(clamp_component(palette[i].r), clamp_component(palette[i].g),
                                 clamp_component(palette[i].b));
    // Only rgba words carry alpha bits. Clearing them in this entry makes every pixel of that
    // index transparent, and a transparent value outside 0..255 leaves every pixel opaque.
    if (target.format == pixel_format::rgba && transparent >= 0 && transparent < 256)
        packed[static_cast<std::size_t>(transparent)] &= ~alpha_bits;
    const std::size_t n = bytes_a_pixel(target.format);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* in = indexes.data() + y * width;
        std::uint8_t* out = target.row(static_cast<std::int64_t>(y));
        for (std::size_t x = 0; x < width; ++x, out += n) {
            const std::uint32_t v = packed[in[x]];
            std::memcpy(out, &v, n); // little-endian: the bytes in memory order
        }
    }
    return true;
}

// Uses the same clamp_component as draw_indexes, so an indexes frame's palette matches the colours
// a colour frame would show.
void pack_palette(const palette_table& palette, packed_palette& out) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out[3 * i] = clamp_component(palette[i].r);
        out[3 * i + 1] = clamp_component(palette[i].g);
        out[3 * i + 2] = clamp_component(palette[i].b);
    }
}

} // namespace celflip
