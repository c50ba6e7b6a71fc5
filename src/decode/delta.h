#pragma once
// Animation deltas (DLTA chunks). Every method works in place on a planar
// buffer in the interleaved layout of image_state.h; none reads outside the
// DLTA data or writes outside the buffer, whatever the data holds.
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"
#include "iff/formats.h"

namespace celflip {

struct planar_geometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;
};

// What the decoders report. Damage never stops a decoder from applying what
// it could read, and it stops at most the plane it was met in (method J: the
// delta); the status names the first fault met. Each detail completes "DLTA"
// or, when the status names a plane, "DLTA plane N". Data that runs out is an
// early end (the caller knows whether the chunk itself was cut short); a write
// beyond the last plane is malformed. Pointers of 0 and writes the format
// drops (below the last row, beyond the row) are no faults.
inline constexpr char delta_short_table[] = "shorter than its plane table";
inline constexpr char delta_points_past[] = "points past the data";
inline constexpr char delta_runs_past[] = "runs past the data";
inline constexpr char delta_writes_past[] = "writes past the picture";
inline constexpr char delta_small_buffer[] = "planar buffer smaller than the picture";
inline constexpr char delta_unknown_method[] = "delta method";
// Methods d and e with the ANHD interlace bit, which has no known meaning there.
inline constexpr char delta_interlaced[] = "interlace bit";

// Applies one DLTA with the given method and ANHD bits. A method that is not
// supported is reported as unsupported, with the buffer unchanged.
decode_status decode_delta(bytes data, int method, std::uint32_t bits, mutable_bytes planar,
                           const planar_geometry& geometry);

// Method 5: byte vertical delta.
decode_status decode_delta_byte_vertical(bytes data, bool use_xor, mutable_bytes planar,
                                         const planar_geometry& geometry);

// Method 3: short delta, 16-bit words along each plane.
decode_status decode_delta_short(bytes data, mutable_bytes planar, const planar_geometry& geometry);

// Method 7: word (or, with long_data, long) vertical delta, ops and data in
// separate lists.
decode_status decode_delta_vertical_lists(bytes data, bool long_data, mutable_bytes planar,
                                          const planar_geometry& geometry);

// Method 8: word (or, with long_data, long) vertical delta, data inline.
decode_status decode_delta_vertical_inline(bytes data, bool long_data, mutable_bytes planar,
                                           const planar_geometry& geometry);

// Method J: Sculpt-Animate blocks.
decode_status decode_delta_sculpt(bytes data, mutable_bytes planar,
                                  const planar_geometry& geometry);

// Methods d (long_values) and e: offset lists, values written down a column;
// with use_xor XORed in.
decode_status decode_delta_offset_lists(bytes data, bool long_values, bool use_xor,
                                        mutable_bytes planar, const planar_geometry& geometry);

// Method l: word lists down the columns.
decode_status decode_delta_method_l(bytes data, mutable_bytes planar,
                                    const planar_geometry& geometry);

} // namespace celflip
