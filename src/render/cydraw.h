#pragma once
#include <cstdint>

#include "iff/bytes.h"
#include "main/image_state.h"

namespace celflip {

// CAMG display-mode bits.
inline constexpr std::uint32_t camg_extra_half_brite = 0x80;
inline constexpr std::uint32_t camg_hold_and_modify = 0x800;

// Renders an interleaved planar buffer into `pixels`, the pixel array of a
// bottom-up 24-bit BMP. Reads `ham` and `palette` from `image`.
void cydraw(bytes planar, mutable_bytes pixels, std::int32_t width, std::int32_t height,
            std::int32_t planes, const image_state& image);

} // namespace celflip
