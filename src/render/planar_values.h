#pragma once
// What a planar picture holds besides the colours cydraw draws: the pixel
// values of a palette picture (for palette-indexed output) and the alpha
// planes of a true-colour one. Both are written one byte a pixel, rows
// top-down, `width` bytes a row.
#include <cstdint>

#include "core/bytes.h"

namespace celflip {

// The value of every pixel of a picture of 1 to 8 planes: the palette entry
// cydraw draws it with. Returns false, writing nothing, when the geometry is
// unusable or a buffer is too small.
bool planar_values(bytes planar, std::int32_t width, std::int32_t height, std::int32_t planes,
                   mutable_bytes values);

// Whether a true-colour picture of this many planes has an alpha component:
// 32 planes (planes 24-31) and 64 planes (planes 48-63, of which 48-55 hold
// its high byte).
bool has_alpha_planes(std::int32_t planes);

// The alpha of every pixel of such a picture, as 8 bits (the high byte with
// 64 planes). Returns false, writing nothing, when the picture has no alpha
// planes or a buffer is too small.
bool planar_alpha(bytes planar, std::int32_t width, std::int32_t height, std::int32_t planes,
                  mutable_bytes alpha);

} // namespace celflip
