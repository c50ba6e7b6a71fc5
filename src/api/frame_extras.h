#pragma once
// What a frame holds besides its colours, made on demand for the pixel
// formats that need it: the palette values of a palette picture and the
// alpha of a picture with transparency.
#include <array>
#include <cstdint>
#include <vector>

#include "convert/convert.h"
#include "core/bytes.h"

namespace celflip {

// Palette values made from planar buffers, kept from frame to frame with the
// planar buffer they were made from: in an animation only the rows whose
// planes changed are made again.
struct values_cache {
    std::vector<std::uint8_t> values;
    std::vector<std::uint8_t> planar; // empty: nothing kept
    std::int32_t width = 0, height = 0, planes = 0;
};

// The palette value of every pixel, one byte a pixel, rows top-down: PBM's
// own buffer, or made in `cache` from the planar buffer. Empty when the
// frame has none (or its buffers do not fit its geometry).
bytes frame_values(const frame_view& f, values_cache& cache);

// Whether the BMHD transparent colour (masking 2) makes pixels transparent:
// only in a picture drawn through a palette, and only an entry it can reach.
bool transparent_colour_applies(const frame_view& f);

// Whether any pixel of the frame may be transparent: a mask plane, a
// transparent colour that applies, alpha planes or a DEEP alpha element.
bool frame_has_alpha(const frame_view& f);

// The alpha of every pixel (0 or 255, or 8 bits of alpha), one byte a pixel,
// rows top-down, into `out`: from `mask` (the mask plane spread one byte a
// pixel) when it is not empty, else from the transparent colour, the alpha
// planes or the DEEP alpha. 255 wherever none of them says otherwise.
void frame_alpha(const frame_view& f, bytes mask, values_cache& values,
                 std::vector<std::uint8_t>& out);

// The 256 entries of a palette as red, green and blue bytes, clamped to
// 0..255 as the renderer draws them.
void pack_palette(const palette_table& palette, std::array<std::uint8_t, 768>& out);

} // namespace celflip
