#pragma once
// The numbers of the header chunks, in one place: the fields of BMHD, CAMG and
// ANHD and the values they take. The decoders of the picture and delta data
// name the numbers of their own formats in their own files.
#include <cstddef>
#include <cstdint>

namespace celflip {

// BMHD, the bitmap header (20 bytes): width and height (16-bit), x and y,
// plane count, masking, compression, pad, transparent colour (16-bit), x and y
// aspect, page width and height.
inline constexpr std::size_t bmhd_at_width = 0, bmhd_at_height = 2, bmhd_at_planes = 8,
                             bmhd_at_masking = 9, bmhd_at_compression = 10,
                             bmhd_at_transparent = 12, bmhd_at_x_aspect = 14,
                             bmhd_at_y_aspect = 15;

// BMHD compression values.
inline constexpr int compression_none = 0;
inline constexpr int compression_byterun1 = 1;
inline constexpr int compression_vertical_runs = 2; // VDAT sub-chunks, one a plane (Atari ST)
inline constexpr int compression_rgbn = 4; // RGBN and RGB8 run-length pixels

// BMHD masking values: a mask plane stored in the BODY, a transparent colour.
inline constexpr int masking_has_mask = 1;
inline constexpr int masking_transparent_colour = 2;

// CAMG display-mode bits. A value with bits in its upper half but without the
// extended-mode bit is junk that some paint programs stored.
inline constexpr std::uint32_t camg_interlace = 0x4;
inline constexpr std::uint32_t camg_extra_half_brite = 0x80;
inline constexpr std::uint32_t camg_hold_and_modify = 0x800;
inline constexpr std::uint32_t camg_extended_mode = 0x1000;
inline constexpr std::uint32_t camg_upper_half = 0xFFFF0000;

// ANHD, the animation frame header (40 bytes): operation (the delta method),
// mask, w, h, x, y, absolute time, relative time in 1/60 s, interleave, pad,
// option bits and reserved bytes.
inline constexpr std::size_t anhd_at_operation = 0, anhd_at_reltime = 14, anhd_at_interleave = 18,
                             anhd_at_bits = 20;
inline constexpr std::int32_t jiffies_per_second = 60;

// ANHD operation numbers.
inline constexpr int delta_method_body = 0;
inline constexpr int delta_method_short = 3;
inline constexpr int delta_method_byte_vertical = 5;
inline constexpr int delta_method_vertical_lists = 7;
inline constexpr int delta_method_vertical_inline = 8;
inline constexpr int delta_method_sculpt = 74; // 'J'
inline constexpr int delta_method_long_offset_lists = 100;  // 'd'
inline constexpr int delta_method_short_offset_lists = 101; // 'e'
inline constexpr int delta_method_l = 108;                  // 'l'

// ANHD bits.
inline constexpr std::uint32_t anhd_bit_long_data = 0x1;
inline constexpr std::uint32_t anhd_bit_xor = 0x2;
// Read as "interlaced" for methods d and e by the one reader that knows them;
// no meaning is known, so such a frame is refused.
inline constexpr std::uint32_t anhd_bit_interlace = 0x40;

// ANHD interleave: how many frames back a delta applies to (0 means 2).
inline constexpr int interleave_previous_frame = 1;
inline constexpr int interleave_two_frames_back = 2;

} // namespace celflip
