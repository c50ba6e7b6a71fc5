// Chooses the delta decoder for an ANHD operation number.
#include "decode/delta.h"

namespace celflip {

decode_status decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                           const planar_geometry& geometry) {
    const bool long_data = (bits & anhd_bit_long_data) != 0;
    switch (method) {
    case delta_method_short:
        return decode_delta_short(data, planar, geometry);
    case delta_method_byte_vertical:
        return decode_delta_byte_vertical(data, (bits & anhd_bit_xor) != 0, planar, geometry);
    case delta_method_vertical_lists:
        return decode_delta_vertical_lists(data, long_data, planar, geometry);
    case delta_method_vertical_inline:
        return decode_delta_vertical_inline(data, long_data, planar, geometry);
    case delta_method_sculpt:
        return decode_delta_sculpt(data, planar, geometry);
    case delta_method_l:
        return decode_delta_method_l(data, planar, geometry);
    default:
        return unsupported(delta_unknown_method);
    }
}

} // namespace celflip
