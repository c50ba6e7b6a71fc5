#pragma once
// Bodies of the Impulse true-colour forms RGBN (12-bit pixels) and RGB8
// (24-bit pixels), decoded straight into the pixel array of a bottom-up 24-bit
// BMP (see decode/pixel_rows.h).
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"

namespace celflip {

enum class rgbn_form { rgbn, rgb8 };

// Fills the width * height pixels, left to right and top to bottom, from the
// BODY's (colour, count) items; runs carry on across row ends, a run longer
// than the pixels left is cut, and items after the last pixel are ignored.
// The genlock bit is ignored. Needs width and height in 1..65535 and at least
// bmp_stride(width) * height bytes of `pixels` (else malformed, nothing
// written); writes only the 3 * width pixel bytes of each row.
// ended_early: the body stopped before the last pixel; the pixels it reached
// are written, the others left as they were.
decode_status decode_rgbn(bytes body, rgbn_form form, std::int32_t width, std::int32_t height,
                          mutable_bytes pixels);

} // namespace celflip
