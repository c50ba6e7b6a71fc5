#pragma once
#include <cstdint>

#include "decode/line_palettes.h"
#include "iff/bytes.h"
#include "main/image_state.h"

namespace celflip {

// CAMG display-mode bits.
inline constexpr std::uint32_t camg_extra_half_brite = 0x80;
inline constexpr std::uint32_t camg_hold_and_modify = 0x800;

// What a picture may add to its palette: per-line changes, and whether
// entries 32 to 63 follow them as the halves of 0 to 31 (Extra-Half-Brite).
struct render_extras {
    const line_palettes* lines = nullptr;
    bool half_brite = false;
};

// Renders an interleaved planar buffer into `pixels`, the pixel array of a
// bottom-up 24-bit BMP. Reads `ham` and `palette` from `image`.
void cydraw(bytes planar, mutable_bytes pixels, std::int32_t width, std::int32_t height,
            std::int32_t planes, const image_state& image, const render_extras& extras = {});

} // namespace celflip
