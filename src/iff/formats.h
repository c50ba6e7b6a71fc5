#pragma once
// The numbers of the header chunks, in one place: the fields of BMHD, CAMG and
// ANHD, of the Maya, CD-i and RGFX headers, and the values they take. The decoders of the picture
// and delta data name the numbers of their own formats in their own files.
#include <cstddef>
#include <cstdint>

namespace celflip {

// BMHD, the bitmap header (20 bytes): width and height (16-bit), x and y,
// plane count, masking, compression, pad, transparent colour (16-bit), x and y
// aspect, page width and height.
inline constexpr std::size_t bmhd_at_width = 0, bmhd_at_height = 2, bmhd_at_planes = 8,
                             bmhd_at_masking = 9, bmhd_at_compression = 10,
                             bmhd_at_transparent = 12, bmhd_at_x_aspect = 14, bmhd_at_y_aspect = 15;

// BMHD compression values.
inline constexpr int compression_none = 0;
inline constexpr int compression_byterun1 = 1;
inline constexpr int compression_vertical_runs = 2; // VDAT sub-chunks, one a plane (Atari ST)
inline constexpr int compression_rgbn = 4;          // RGBN and RGB8 run-length pixels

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
inline constexpr int delta_method_sculpt = 74;              // 'J'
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
inline constexpr int interleave_default = 0;
inline constexpr int interleave_previous_frame = 1;
inline constexpr int interleave_two_frames_back = 2;

// Maya TBHD, the tile header (24 bytes, or 32 with the origin x and y): width
// and height (signed 32-bit), pixel ratio (2 x 16-bit), flags, bytes per
// channel (16-bit: 0 for 8 bits, 1 for 16), tile count (16-bit, the count of
// RGBA chunks modulo 65536), compression; all numbers big-endian.
inline constexpr std::size_t tbhd_bytes = 24, tbhd_bytes_with_origin = 32;
inline constexpr std::size_t tbhd_at_width = 0, tbhd_at_height = 4, tbhd_at_flags = 12,
                             tbhd_at_bytes = 16, tbhd_at_tiles = 18, tbhd_at_compression = 20;
inline constexpr std::uint32_t tbhd_flag_rgb = 0x1;
inline constexpr std::uint32_t tbhd_flag_alpha = 0x2;
inline constexpr std::uint32_t tbhd_flag_depth = 0x4; // ZBUF tiles follow the RGBA ones
inline constexpr std::uint32_t maya_compression_none = 0;
inline constexpr std::uint32_t maya_compression_rle = 1;
inline constexpr std::uint32_t maya_compression_qrl = 2;
inline constexpr std::uint32_t maya_compression_qr4 = 3;
// An RGBA or ZBUF tile starts with its rectangle: x0, y0, x1, y1 (16-bit,
// inclusive, rows counted from the bottom of the picture).
inline constexpr std::size_t maya_tile_header_bytes = 8;

// CD-i IHDR, the image header (at least 14 bytes): width, line size, height,
// coding model, depth (16-bit each), DYUV start kind, then the DYUV start
// values Y, U and V (bytes).
inline constexpr std::size_t ihdr_bytes = 14;
inline constexpr std::size_t ihdr_at_width = 0, ihdr_at_line_size = 2, ihdr_at_height = 4,
                             ihdr_at_model = 6, ihdr_at_depth = 8, ihdr_at_yuv_kind = 10,
                             ihdr_at_y = 11, ihdr_at_u = 12, ihdr_at_v = 13;
// Coding models.
inline constexpr int cdi_model_rgb888 = 1;
inline constexpr int cdi_model_rgb555 = 2;
inline constexpr int cdi_model_dyuv = 3;
inline constexpr int cdi_model_clut8 = 4;
inline constexpr int cdi_model_clut7 = 5;
inline constexpr int cdi_model_clut4 = 6;
inline constexpr int cdi_model_clut3 = 7;
inline constexpr int cdi_model_rl7 = 8;
inline constexpr int cdi_model_rl3 = 9;
inline constexpr int cdi_model_palette_only = 10;
// DYUV start kind: one start for every line (IHDR), or one a line (YUVS).
inline constexpr int cdi_yuv_each_line = 1;
// IPAR, the image parameters (at least 22 bytes): offsets, then the pixel
// aspect x and y (16-bit), page size, hot spot and two colours.
inline constexpr std::size_t ipar_bytes = 22;
inline constexpr std::size_t ipar_at_aspect_x = 4, ipar_at_aspect_y = 6;
// PLTE: the first colour register and the colour count (16-bit), then the
// colours as red, green and blue bytes.
inline constexpr std::size_t plte_header_bytes = 4;
inline constexpr std::size_t plte_at_offset = 0, plte_at_count = 2;
// YUVS: a Y, U, V triple for each line.
inline constexpr std::size_t yuvs_entry_bytes = 3;

// RGFX RGHD, the header (13 longwords): left and top edge, width, height
// (signed), page width and height, depth, bits a pixel, bytes a line,
// compression, x and y aspect, bitmap type.
inline constexpr std::size_t rghd_bytes = 52;
inline constexpr std::size_t rghd_at_width = 8, rghd_at_height = 12, rghd_at_depth = 24,
                             rghd_at_pixel_bits = 28, rghd_at_bytes_per_line = 32,
                             rghd_at_compression = 36, rghd_at_x_aspect = 40, rghd_at_y_aspect = 44,
                             rghd_at_bitmap_type = 48;
inline constexpr std::uint32_t rgfx_compression_none = 0;
inline constexpr std::uint32_t rgfx_compression_xpk = 1;
inline constexpr std::uint32_t rgfx_compression_zlib = 2;
// Bitmap types: the low 30 bits name the pixel layout; the top two say
// whether the A field holds alpha, and whether it is stored inverted.
inline constexpr std::uint32_t rgfx_type_mask = 0x3FFFFFFF;
inline constexpr std::uint32_t rgfx_flag_alpha = 0x40000000;
inline constexpr std::uint32_t rgfx_flag_inverted_alpha = 0x80000000;
inline constexpr std::uint32_t rgfx_planar8 = 0x0000;
inline constexpr std::uint32_t rgfx_chunky8 = 0x0001;
inline constexpr std::uint32_t rgfx_rgb24 = 0x0002;
inline constexpr std::uint32_t rgfx_argb32 = 0x0004;
inline constexpr std::uint32_t rgfx_rgb15 = 0x0010;
inline constexpr std::uint32_t rgfx_argb16 = 0x0020; // Rgb15 with an alpha bit on top
inline constexpr std::uint32_t rgfx_rgb48 = 0x0040;
inline constexpr std::uint32_t rgfx_argb64 = 0x0080;
inline constexpr std::uint32_t rgfx_rgb96 = 0x0100;   // float red, green, blue
inline constexpr std::uint32_t rgfx_argb128 = 0x0200; // float alpha, red, green, blue
// RCOL: transparency flag and transparent index (longwords), then 256
// colours of red, green and blue bytes; shorter ones are ignored.
inline constexpr std::size_t rcol_bytes = 8 + 256 * 3;
inline constexpr std::size_t rcol_at_transparent_flag = 0, rcol_at_transparent_index = 4,
                             rcol_at_colours = 8;
// A zlib-packed RBOD starts with the unpacked length (a longword).
inline constexpr std::size_t rbod_length_bytes = 4;

} // namespace celflip
