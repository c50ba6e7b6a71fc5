// Chooses the delta decoder for an ANHD operation number.
#include "decode/delta.h"

namespace celflip {

bool decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                  const planar_geometry& geometry) {
    const bool long_data = (bits & anhd_bit_long_data) != 0;
    switch (method) {
    case delta_method_short:
        decode_delta_short(data, planar, geometry);
        return true;
    case delta_method_byte_vertical:
        decode_delta_byte_vertical(data, (bits & anhd_bit_xor) != 0, planar, geometry);
        return true;
    case delta_method_vertical_lists:
        decode_delta_vertical_lists(data, long_data, planar, geometry);
        return true;
    case delta_method_vertical_inline:
        decode_delta_vertical_inline(data, long_data, planar, geometry);
        return true;
    case delta_method_sculpt:
        decode_delta_sculpt(data, planar, geometry);
        return true;
    case delta_method_l:
        decode_delta_method_l(data, planar, geometry);
        return true;
    default:
        return false;
    }
}

} // namespace celflip
