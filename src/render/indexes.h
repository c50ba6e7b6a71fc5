#pragma once
// Pictures stored as one palette index a pixel (PBM, the CD-i palette
// codings, RGFX Chunky8), drawn through their palette into a frame of a
// colour layout. A frame laid out as indexes needs no drawing: the indexes
// are the frame.
#include <array>
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"
#include "core/pixels.h"

namespace celflip {

// Draws target.width * target.height indexes (rows top-down, width bytes
// each) into a bgr, rgb or rgba target; in rgba, pixels of the entry
// `transparent` (-1: none) get alpha 0. Returns false, drawing nothing, when
// `indexes` is too short or the target is laid out as indexes.
bool draw_indexes(bytes indexes, const palette_table& palette, std::int32_t transparent,
                  const pixel_target& target);

// The 256 entries of a palette as red, green and blue bytes, clamped to
// 0..255 as they are drawn: the palette of a frame laid out as indexes.
using packed_palette = std::array<std::uint8_t, 3 * 256>;
void pack_palette(const palette_table& palette, packed_palette& out);

} // namespace celflip
