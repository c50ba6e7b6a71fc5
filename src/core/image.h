#pragma once
// The picture state that the header chunks fill: geometry, Hold-And-Modify
// and the colour table. The geometry rules are in core/geometry.h.
#include <array>
#include <cstdint>

#include "core/geometry.h"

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

// A 4-bit colour component widened to 8 bits (0xA -> 0xAA).
constexpr std::uint8_t widen4(unsigned v) {
    return static_cast<std::uint8_t>((v & 0xFu) * 17u);
}

// A palette entry's component as drawn: clamped to 0..255.
constexpr std::uint8_t clamp_component(std::int32_t v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace celflip
