#pragma once
// Animation deltas (DLTA chunks). Every method works in place on a planar
// buffer in the interleaved layout of image_state.h; none reads outside the
// DLTA data or writes outside the buffer, whatever the data holds.
#include <cstdint>

#include "core/bytes.h"
#include "iff/formats.h"

namespace celflip {

struct planar_geometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;
};

// Applies one DLTA with the given method and ANHD bits. Returns false, with the
// buffer unchanged, when the method is not supported.
bool decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                  const planar_geometry& geometry);

// Method 5: byte vertical delta.
void decode_delta_byte_vertical(bytes data, bool use_xor, mutable_bytes planar,
                                const planar_geometry& geometry);

// Method 3: short delta, 16-bit words along each plane.
void decode_delta_short(bytes data, mutable_bytes planar, const planar_geometry& geometry);

// Method 7: word (or, with long_data, long) vertical delta, ops and data in
// separate lists.
void decode_delta_vertical_lists(bytes data, bool long_data, mutable_bytes planar,
                                 const planar_geometry& geometry);

// Method 8: word (or, with long_data, long) vertical delta, data inline.
void decode_delta_vertical_inline(bytes data, bool long_data, mutable_bytes planar,
                                  const planar_geometry& geometry);

// Method J: Sculpt-Animate blocks.
void decode_delta_sculpt(bytes data, mutable_bytes planar, const planar_geometry& geometry);

// Method l: word lists down the columns.
void decode_delta_method_l(bytes data, mutable_bytes planar, const planar_geometry& geometry);

} // namespace celflip
