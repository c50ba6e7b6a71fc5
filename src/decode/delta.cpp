// Chooses the delta decoder for an ANHD operation number.
#include "decode/delta.h"

namespace celflip {

// Only the method picks the decoder. The ANHD bits choose variants: long data for methods 7 and 8,
// XOR for 5, d and e, and interlace refuses d and e. Methods 3, J and l ignore the bits.
decode_status decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                           const planar_geometry& geometry) {
    const bool long_data = (bits & anhd_bit_long_data) != 0;
    const bool use_xor = (bits & anhd_bit_xor) != 0;
    switch (method) {
    case delta_method_short:
        return decode_delta_short(data, planar, geometry);
    case delta_method_byte_vertical:
        return decode_delta_byte_vertical(data, use_xor, planar, geometry);
    case delta_method_vertical_lists:
        return decode_delta_vertical_lists(data, long_data, planar, geometry);
    case delta_method_vertical_inline:
        return decode_delta_vertical_inline(data, long_data, planar, geometry);
    case delta_method_sculpt:
        return decode_delta_sculpt(data, planar, geometry);
    case delta_method_long_offset_lists:
    case delta_method_short_offset_lists:
        // With the interlace bit, d and e return before touching the buffer, so the buffer stays
        // unchanged as for any unsupported method.
        if ((bits & anhd_bit_interlace) != 0) return unsupported(delta_interlaced);
        // One decoder serves both; comparing the method selects long values (d) or word values
        // (e).
        return decode_delta_offset_lists(data, method == delta_method_long_offset_lists, use_xor,
                                         planar, geometry);
    case delta_method_l:
        return decode_delta_method_l(data, planar, geometry);
    default:
        return unsupported(delta_unknown_method);
    }
}

} // namespace celflip
