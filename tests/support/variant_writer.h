#pragma once
// Fixture writers for the ILBM variants: chunk data (without chunk headers;
// wrap with fixture::chunk for a whole chunk) for the per-line palette chunks,
// RGBN/RGB8 items, DEEP chunks and bodies, ABIT, PBM bodies and true-colour
// planar buffers, and a Huffman packer for PCHG.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "support/iff_writer.h"

namespace fixture {

// SHAM data: version word, then the tables (16 words 0x0RGB each).
byte_vec sham_data(const std::vector<std::vector<std::uint16_t>>& tables,
                   std::uint16_t version = 0);
// CTBL data: the tables one after another.
byte_vec ctbl_data(const std::vector<std::vector<std::uint16_t>>& tables);

// One PCHG change: value is 0x0RGB for small changes (register 0-31) and
// 0xAARRGGBB for big ones.
struct pchg_change {
    std::uint16_t reg = 0;
    std::uint32_t value = 0;
};
struct pchg_line {
    int line = 0; // picture line, may be negative
    std::vector<pchg_change> changes;
};
enum class pchg_kind { small, big };

// PCHG data: header, then the mask from start_line over line_count lines and
// one record per listed line (lines in increasing order), plain or Huffman
// packed. ChangedLines and the other counts are filled in from the lines.
byte_vec pchg_data(pchg_kind kind, int start_line, int line_count,
                   const std::vector<pchg_line>& lines, bool huffman = false);
// Huffman packing of PCHG line data: the tree in PCHG's word layout (root
// last) and the packed bits, padded to whole 32-bit words.
struct huffman_packed {
    byte_vec tree;
    byte_vec bits;
};
huffman_packed pchg_huffman(std::span<const std::uint8_t> data);

// RGBN and RGB8 items; counts above the field's range use the extended forms
// (a byte up to 255, then a word).
byte_vec rgbn_item(std::uint16_t rgb12, std::uint32_t count, bool genlock = false);
byte_vec rgb8_item(colour c, std::uint32_t count, bool genlock = false);

// DEEP chunk data.
byte_vec dgbl_data(int width, int height, int compression);
byte_vec dpel_data(const std::vector<std::array<std::uint16_t, 2>>& elements); // type, depth
byte_vec dloc_data(int width, int height, int x, int y);
byte_vec tvdc_data(const std::array<std::int16_t, 16>& table);
// ByteRun1 over whole pixels of pixel_bytes bytes (runs of 2 or more repeat).
byte_vec deep_runlength(std::span<const std::uint8_t> pixels, std::size_t pixel_bytes);
// TVDC coding of element-rows (each row coded alone, from a byte boundary).
// Every step between neighbouring values must be in the table (low 8 bits);
// runs use the table's 0 entry. Throws std::invalid_argument otherwise.
byte_vec tvdc_encode(const std::vector<std::vector<std::uint8_t>>& element_rows,
                     const std::array<std::int16_t, 16>& table);

// ABIT data (plane after plane) from an interleaved planar buffer.
byte_vec abit_from_planar(std::span<const std::uint8_t> planar, int width, int height, int planes);

// PBM body from one index per pixel (row-major): rows padded to even length
// unless `padded` is false; ByteRun1 per row when compression is 1.
byte_vec pbm_body(const std::vector<std::uint8_t>& indexes, int width, int height, int compression,
                  bool padded = true);

// True-colour planar buffer of 24..64 planes from 16-bit components per pixel
// (red, green, blue, alpha). Fewer than 48 planes: 8 planes a component from
// the high byte of each value; 48 and more: 16 planes a component, high byte
// first. Planes after the colour groups get the alpha (or its high byte).
byte_vec true_colour_planar(int width, int height, int planes,
                            const std::vector<std::array<std::uint16_t, 4>>& pixels);

} // namespace fixture
