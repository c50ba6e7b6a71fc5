#pragma once
// ACBM pictures: an ILBM whose picture data is an ABIT chunk that stores each
// plane whole, plane after plane, instead of a BODY.
#include <cstdint>

#include "core/bytes.h"
#include "core/geometry.h"
#include "core/status.h"

namespace celflip {

// Rearranges ABIT data (plane k, row y at (k * height + y) * row_bytes, never
// compressed whatever BMHD says) into the interleaved planar buffer of the
// geometry, which must hold its planes (else malformed, nothing written).
// Data after the last plane (such as a mask plane) is ignored.
// ended_early: the ABIT is shorter than the planes; the plane rows it holds
// whole are copied, the others left as they were.
decode_status decode_abit(bytes abit, const picture_geometry& geometry, mutable_bytes planar);

} // namespace celflip
