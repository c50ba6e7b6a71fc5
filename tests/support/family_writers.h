#pragma once
// Fixture writers for the other IFF picture families: Maya IFF (FOR4 CIMG,
// tiled, raw or run-length packed), CD-i IMAG (CLUT4/7/8, RL7 and DYUV
// codings) and RGFX (chunky and true-colour pixels, plain or zlib-packed).
// Each writes what the format's writers write, from the pixels wanted, so
// that a test can compare the converter's frames with what went in.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/iff_writer.h"

namespace fixture {

// One pixel as 16-bit red, green, blue and alpha; pictures are rows top-down.
struct rgba16 {
    std::uint16_t r = 0, g = 0, b = 0, a = 0xFFFF;
};

// ---- Maya IFF ----

// A chunk padded to a multiple of 4 bytes, and a FOR4 group of them.
byte_vec chunk4(std::string_view id, std::span<const std::uint8_t> data);
byte_vec for4(std::string_view type, const std::vector<byte_vec>& chunks);

struct maya_options {
    bool alpha = false; // RGBA (else RGB)
    bool wide = false;  // 16 bits a channel (else 8)
    bool packed = true; // run-length pack tiles where that is smaller (TBHD compression 1)
    int tile = 64;      // tile side; the right and top tiles are what is left
    bool origin = true; // the 32-byte TBHD
};

// Maya run-length packing of one byte plane: runs of 2 to 128 equal bytes,
// literals of 1 to 128.
byte_vec maya_rle(std::span<const std::uint8_t> plane);

// An RGBA tile chunk's data for the rectangle x0..x1, y0..y1 (inclusive,
// rows from the bottom) of the picture: raw, or packed when `pack` and that
// is smaller. Sets `packed` to what was written.
byte_vec maya_tile(int width, int height, const std::vector<rgba16>& pixels, int x0, int y0, int x1,
                   int y1, const maya_options& options, bool& packed);

// TBHD data.
byte_vec tbhd_data(int width, int height, std::uint32_t flags, int bytes_field, int tiles,
                   std::uint32_t compression, bool origin = true);

// A whole Maya file: FOR4 CIMG with TBHD and a FOR4 TBMP of the tiles, laid
// out on a grid from the bottom-left corner. `packed_tiles`, when given, gets
// how many tiles were packed.
byte_vec maya_file(int width, int height, const std::vector<rgba16>& pixels,
                   const maya_options& options, int* packed_tiles = nullptr);

// ---- CD-i IMAG ----

struct yuv {
    std::uint8_t y = 0, u = 128, v = 128;
};

struct cdi_picture {
    int width = 0, height = 0;
    int model = 5, depth = 8; // CLUT7
    int line_size = -1;       // -1: the stride the codings use (row bytes rounded up to 4)
    std::vector<colour> palette;
    int palette_offset = 0;
    byte_vec idat;
    yuv start; // IHDR's DYUV start values
    bool yuv_each_line = false;
    byte_vec yuvs;                  // YUVS data; empty: no YUVS
    bool yuvs_first = false;        // YUVS before IDAT (else after it, as in real files)
    int aspect_x = 0, aspect_y = 0; // IPAR when both are set
};

byte_vec ihdr_data(const cdi_picture& p);
byte_vec plte_data(const std::vector<colour>& colours, int offset = 0);
byte_vec cdi_file(const cdi_picture& p);

// CLUT rows from one index a pixel, rows top-down: 8 bits (CLUT8, CLUT7) or
// 4 bits (CLUT4, high nibble first) a pixel, each row padded with `pad` to a
// multiple of 4 bytes.
byte_vec cdi_clut_rows(const std::vector<std::uint8_t>& indexes, int width, int height, int depth,
                       std::uint8_t pad = 0);
// RL7 lines: a lone pixel as its colour byte, a longer run as colour | 0x80
// and its length (0 for a run that ends the line).
byte_vec cdi_rl7(const std::vector<std::uint8_t>& indexes, int width, int height);

// DYUV rows for the colours wanted (one a pixel; a pair shares its U and V,
// taken from its first pixel), each step the nearest in the delta table, rows
// padded to a multiple of 4. `starts` holds each row's start values (one for
// all rows, or one a row). `got`, when given, receives the values each pixel
// really gets (the steps may fall short of a value wanted).
byte_vec cdi_dyuv(const std::vector<yuv>& wanted, int width, int height,
                  const std::vector<yuv>& starts, std::vector<yuv>* got = nullptr);

// ---- RGFX ----

// Bitmap types, as RGHD stores them.
inline constexpr std::uint32_t rgfx_chunky8 = 0x1, rgfx_rgb24 = 0x2, rgfx_rgb32 = 0x4,
                               rgfx_rgb15 = 0x10, rgfx_rgb16 = 0x20, rgfx_rgb48 = 0x40,
                               rgfx_rgb64 = 0x80, rgfx_rgb96 = 0x100, rgfx_rgb128 = 0x200,
                               rgfx_alpha = 0x40000000, rgfx_inverted_alpha = 0x80000000;

struct rgfx_picture {
    int width = 0, height = 0;
    std::uint32_t bitmap_type = rgfx_rgb24;
    std::uint32_t compression = 0;    // 0 none, 2 zlib
    std::int64_t bytes_per_line = -1; // -1: width times the bytes a pixel
    byte_vec body;                    // the unpacked pixels, rows top-down
    std::vector<colour> colours;      // RCOL's 256 colours; empty: an all-zero RCOL
    bool transparent = false;
    std::uint32_t transparent_index = 0;
    std::uint32_t x_aspect = 1, y_aspect = 1;
    // The FORM's size leaves out RFLG and RDIP, as SView5 writes it, so that
    // RBOD runs past the FORM's end.
    bool sview5_form_size = false;
};

// Bytes a pixel of the bitmap type's layout.
std::uint32_t rgfx_pixel_bytes(std::uint32_t bitmap_type);
// The pixels stored as the bitmap type lays them out: 8-bit layouts from the
// components' high bytes, 5-bit ones from their top 5 bits, floats as v /
// 65535, A as the alpha (inverted with rgfx_inverted_alpha).
byte_vec rgfx_pixels(std::uint32_t bitmap_type, const std::vector<rgba16>& pixels);
// zlib packing (what RBOD holds after the length, with compression 2).
byte_vec zlib_pack(std::span<const std::uint8_t> data);
byte_vec rghd_data(const rgfx_picture& p);
byte_vec rgfx_file(const rgfx_picture& p);

} // namespace fixture
