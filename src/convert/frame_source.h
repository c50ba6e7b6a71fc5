#pragma once
// What a frame's pixels were drawn from, for the pixel formats that need more
// than the colours: the values of a palette picture (for palette-indexed
// output) and the alpha of a true-colour one. Only references into the run
// state, valid until the next frame.
#include <cstdint>

#include "convert/run_state.h"
#include "core/bytes.h"
#include "core/image.h"

namespace celflip {

struct frame_source {
    // Where the palette values of the pixels are: nowhere (HAM, true colour,
    // run-length RGB, DEEP, Maya, DYUV, RGFX true colour, 9 planes and more),
    // in the planar buffer (1 to 8 planes drawn through the palette), or one
    // byte a pixel (PBM, the CD-i palette codings, RGFX Chunky8).
    enum class values_kind { none, planes, indexes };
    values_kind values = values_kind::none;
    bytes planar;            // the planar buffer drawn (values or alpha planes)
    std::int32_t planes = 0; // its plane count
    bytes indexes;           // one index a pixel, rows top-down
    // The palette the values were drawn with, when one palette served every
    // row (no per-line palette); null otherwise. Entries may hold any value,
    // drawn clamped to 0..255.
    const palette_table* palette = nullptr;
    std::int32_t palette_size = 0; // entries the values can reach
    bool alpha_planes = false;     // 32 or 64 planes: alpha from the planar buffer
    // One byte a pixel, rows top-down: DEEP with an alpha element, Maya
    // RGBA, RGFX with alpha.
    bytes alpha;
};

// Describes the frame just drawn from `state`.
void describe_source(const run_state& state, frame_source& source);

} // namespace celflip
