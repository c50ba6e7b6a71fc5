#pragma once
// Animation deltas (DLTA chunks). Every method works in place on a planar
// buffer in the interleaved layout of image_state.h; none reads outside the
// DLTA data or writes outside the buffer, whatever the data holds.
#include <cstdint>

#include "iff/bytes.h"

namespace celflip {

struct planar_geometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;
};

// ANHD operation numbers.
inline constexpr int delta_method_body = 0;
inline constexpr int delta_method_byte_vertical = 5;

// ANHD bits.
inline constexpr std::uint32_t anhd_bit_long_data = 0x1;
inline constexpr std::uint32_t anhd_bit_xor = 0x2;

// Applies one DLTA with the given method and ANHD bits. Returns false, with the
// buffer unchanged, when the method is not supported.
bool decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                  const planar_geometry& geometry);

// Method 5: byte vertical delta.
void decode_delta_byte_vertical(bytes data, bool use_xor, mutable_bytes planar,
                                const planar_geometry& geometry);

} // namespace celflip
