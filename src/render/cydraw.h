#pragma once
// The bitplane renderer: draws an interleaved planar buffer (core/geometry.h)
// into a frame of any layout (core/pixels.h), once, in the layout asked for.
#include <cstdint>

#include "core/bytes.h"
#include "core/geometry.h"
#include "core/image.h"
#include "core/pixels.h"
#include "decode/line_palettes.h"

namespace celflip {

// How a planar picture's pixel values become colours.
enum class planar_mode {
    palette,     // the palette entry of the value (black for values over 255)
    ham6,        // Hold-And-Modify with 4 data bits (5 or 6 planes)
    ham8,        // Hold-And-Modify with 6 data bits (7 or 8 planes)
    true_colour, // red, green and blue spread over 24 planes or more
};

inline constexpr std::int32_t true_colour_min_planes = 24;
inline constexpr std::int32_t max_palette_planes = 8;

// The mode of a picture of `planes` planes, HAM or not.
planar_mode planar_mode_of(bool ham, std::int32_t planes);

// Whether a true-colour picture of this many planes carries alpha: 32 planes
// (planes 24-31) and 64 planes (planes 48-55, the high byte of 48-63).
bool has_alpha_planes(std::int32_t planes);

// What a picture may add to its palette, and where an rgba frame's alpha
// comes from.
struct render_extras {
    // Per-line changes to the palette (SHAM, CTBL, PCHG), and whether entries
    // 32 to 63 follow them as the halves of 0 to 31 (Extra-Half-Brite).
    const line_palettes* lines = nullptr;
    bool half_brite = false;
    // rgba: the mask plane's rows (row_bytes each) give the alpha, a clear
    // bit a transparent pixel; without them, pixels of palette entry
    // transparent_index (-1: none) are transparent, and 32 and 64 planes
    // carry their own alpha. Every other pixel is opaque.
    bytes mask;
    std::int32_t transparent_index = -1;
};

// Draws the planar buffer of the geometry into `target`, which must be laid
// out for the same width and height. An indexes target takes the pixel
// values of a palette picture of at most 8 planes. Returns false, drawing
// nothing, when the buffers do not hold the picture or the target cannot
// take its pixels.
bool cydraw(bytes planar, const picture_geometry& geometry, const image_state& image,
            const render_extras& extras, const pixel_target& target);

// The same, without per-line palettes, when the target already holds the
// drawing of the planar buffer `shown` with the same geometry, mode, palette
// and extras: only what differs is drawn again, and `shown` is made equal to
// `planar`. The target ends up exactly as cydraw would leave it.
bool cydraw_changes(bytes planar, mutable_bytes shown, const picture_geometry& geometry,
                    const image_state& image, const render_extras& extras,
                    const pixel_target& target);

} // namespace celflip
