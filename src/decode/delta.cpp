// Chooses the delta decoder for an ANHD operation number.
#include "decode/delta.h"

namespace celflip {

bool decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                  const planar_geometry& geometry) {
    switch (method) {
    case delta_method_byte_vertical:
        decode_delta_byte_vertical(data, (bits & anhd_bit_xor) != 0, planar, geometry);
        return true;
    default:
        return false;
    }
}

} // namespace celflip
