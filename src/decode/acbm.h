#pragma once
// ACBM pictures: an ILBM whose picture data is an ABIT chunk that stores each
// plane whole, plane after plane, instead of a BODY.
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"

namespace celflip {

// Rearranges ABIT data (plane k, row y at (k * height + y) * row_bytes(width),
// never compressed whatever BMHD says) into the interleaved planar layout of
// main/image_state.h. `planar` must hold planar_size(width, height, planes)
// bytes (else malformed, nothing written); width and height 1..65535, planes
// 1..255. Data after the last plane (such as a mask plane) is ignored.
// ended_early: the ABIT is shorter than the planes; the plane rows it holds
// whole are copied, the others left as they were.
decode_status decode_abit(bytes abit, std::int32_t width, std::int32_t height, std::int32_t planes,
                          mutable_bytes planar);

} // namespace celflip
