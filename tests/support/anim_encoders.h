#pragma once
#include <string>
// Encoders for the ANIM delta methods 3, 7, 8, J, l, d and e, for building test
// fixtures in code. Each returns the DLTA data that turns `before` into
// `after`, two interleaved planar buffers of the same geometry (see
// iff_writer.h). For a delta that applies to the picture n frames back, pass
// that picture as `before`. Every byte of the buffer is written at most once,
// so decoding any prefix of the data leaves each byte at its old or its new
// value. Geometries beyond a method's reach (16-bit offsets of J and l, 8-bit
// op counts of method 7 on very tall pictures) throw std::length_error.
#include <span>

#include "support/iff_writer.h"

namespace fixture {

// Geometry of a test animation, and its name in test traces ("WxHxP").
struct shape {
    int width, height, planes;
};

inline std::string describe(const shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
           std::to_string(s.planes);
}

using planar_view = std::span<const std::uint8_t>;

// Method 3: single words and runs of words along each plane.
byte_vec delta3(planar_view before, planar_view after, int width, int height, int planes);

// Method 7: op lists and data lists, word or long columns.
byte_vec delta7(planar_view before, planar_view after, int width, int height, int planes,
                bool long_data);

// Method 8: ops with their data inline, word or long columns.
byte_vec delta8(planar_view before, planar_view after, int width, int height, int planes,
                bool long_data);

// Method J: walls (type 1) for blocks one byte wide, piles (type 2) for wider
// ones; XOR blocks when use_xor is set.
byte_vec delta_j(planar_view before, planar_view after, int width, int height, int planes,
                 bool use_xor);

// Method l: fills and word runs down the word columns.
byte_vec delta_l(planar_view before, planar_view after, int width, int height, int planes);

// Methods d (long_values) and e (offset_list_encoders.cpp): fills and runs of
// values down columns 4 (d) or 2 (e) bytes wide, placed by absolute offsets.
// Where row_bytes is not a multiple of 4 the last long column starts 4 bytes
// before the row's end and overlaps the one before it (bytes there may be
// written twice, with the same value); with fewer than 4 bytes a row the last
// 2 bytes of each long value lie past the row and hold a marker. With use_xor
// the values are old ^ new (0 in bytes another column covers). More than
// 65535 entries in a plane of method e throw std::length_error.
byte_vec delta_offset_lists(planar_view before, planar_view after, int width, int height,
                            int planes, bool long_values, bool use_xor);

} // namespace fixture
