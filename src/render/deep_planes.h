#pragma once
// True-colour ILBM pictures of 24 to 64 planes drawn into the pixel array of a
// bottom-up 24-bit BMP (decode/pixel_rows.h).
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"

namespace celflip {

inline constexpr std::int32_t true_colour_min_planes = 24;
// From this count on each component has 16 planes, its high byte first.
inline constexpr std::int32_t true_colour_wide_planes = 48;
inline constexpr std::int32_t true_colour_max_planes = 64;

// Draws a planar buffer in the interleaved layout of main/image_state.h.
//   24..47 planes: red from planes 0-7, green 8-15, blue 16-23; the lowest
//     plane of each group is the least significant bit; planes 24 and up
//     (the alpha of a 32-plane picture) are not read.
//   48..64 planes: 16 planes a component (red 0-15, green 16-31, blue 32-47),
//     of which the first 8 hold the high byte, which is the one drawn (red
//     from planes 0-7, green 16-23, blue 32-39, lowest plane least significant).
// `planar` must hold planar_size(width, height, planes) bytes and `pixels`
// bmp_stride(width) * height, for sides of 1..65535 (else malformed, nothing
// written); other plane counts are unsupported. Writes only the 3 * width
// pixel bytes of each row.
decode_status render_true_colour(bytes planar, std::int32_t width, std::int32_t height,
                                 std::int32_t planes, mutable_bytes pixels);

} // namespace celflip
