#pragma once
// Bodies of the Impulse true-colour forms RGBN (12-bit pixels) and RGB8
// (24-bit pixels), decoded straight into a frame (core/pixels.h).
#include <cstdint>

#include "core/bytes.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

enum class rgbn_form { rgbn, rgb8 };

// Fills the target's pixels, left to right and top to bottom, from the
// BODY's (colour, count) items; runs carry on across row ends, a run longer
// than the pixels left is cut, and items after the last pixel are ignored.
// The genlock bit is ignored. ended_early: the body stopped before the last
// pixel; the pixels it reached are written, the others left as they were.
decode_status decode_rgbn(bytes body, rgbn_form form, const pixel_target& target);

} // namespace celflip
