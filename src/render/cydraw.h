#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"
#include "decode/line_palettes.h"

namespace celflip {

// What a picture may add to its palette: per-line changes, and whether
// entries 32 to 63 follow them as the halves of 0 to 31 (Extra-Half-Brite).
struct render_extras {
    const line_palettes* lines = nullptr;
    bool half_brite = false;
};

// Renders an interleaved planar buffer into `pixels`, the pixel array of a
// bottom-up 24-bit BMP. Reads `ham` and `palette` from `image`. Returns false,
// drawing nothing, when the geometry is unusable or a buffer is too small.
bool cydraw(bytes planar, mutable_bytes pixels, std::int32_t width, std::int32_t height,
            std::int32_t planes, const image_state& image, const render_extras& extras = {});

// The same, without extras, when `pixels` already hold the rendering of the
// planar buffer `shown` with the same geometry, mode and palette: only what
// differs is drawn again, and `shown` is made equal to `planar`. The pixels
// end up exactly as cydraw would leave them.
bool cydraw_changes(bytes planar, mutable_bytes shown, mutable_bytes pixels, std::int32_t width,
                    std::int32_t height, std::int32_t planes, const image_state& image);

} // namespace celflip
