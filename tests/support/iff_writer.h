#pragma once
// A small IFF writer for building test fixtures in code: chunks, FORMs,
// ByteRun1 bodies, planar bitmaps from pixel values, and method-5 deltas.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

using byte_vec = std::vector<std::uint8_t>;

struct colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

void put_be16(byte_vec& out, std::uint32_t v);
void put_be32(byte_vec& out, std::uint32_t v);
void append(byte_vec& out, std::span<const std::uint8_t> data);

// A chunk: 4-byte ID, big-endian size, data, and a pad byte after odd data.
// `size_field` overrides the size written in the header (for malformed files).
byte_vec chunk(std::string_view id, std::span<const std::uint8_t> data);
byte_vec chunk_sized(std::string_view id, std::uint32_t size_field,
                     std::span<const std::uint8_t> data);
// FORM of the given type around the concatenated chunks.
byte_vec form(std::string_view type, const std::vector<byte_vec>& chunks);

byte_vec bmhd(int width, int height, int planes, int masking = 0, int compression = 1);
byte_vec cmap(const std::vector<colour>& colours);
byte_vec camg(std::uint32_t mode);
byte_vec anhd(int operation, std::uint32_t reltime = 1, int interleave = 0, std::uint32_t bits = 0);
byte_vec body(std::span<const std::uint8_t> data);
byte_vec dlta(std::span<const std::uint8_t> data);

// Planar geometry as the converter lays it out.
int row_bytes(int width);
// Interleaved planar bitmap from one pixel value per pixel (row-major);
// plane p takes bit p of each value.
byte_vec planar_from_values(int width, int height, int planes,
                            const std::vector<std::uint32_t>& values);
// One value per pixel (row-major) from a function of the position.
std::vector<std::uint32_t> values(int width, int height,
                                  const std::function<std::uint32_t(int, int)>& at);

// The value of pixel (x, y) of an interleaved planar bitmap: bit p from plane
// p, for the first 32 planes at most.
std::uint32_t planar_value(std::span<const std::uint8_t> planar, int width, int planes, int x,
                           int y);
// The 8-bit number whose bit k is pixel (x, y)'s bit in plane first + k.
int planar_byte(std::span<const std::uint8_t> planar, int width, int planes, int first, int x,
                int y);

// ByteRun1 packing of a whole stream (runs of 3 or more become repeats).
byte_vec byterun1(std::span<const std::uint8_t> data);
// ByteRun1 packing row by row, as ILBM writers do: no run or literal crosses
// the end of a row of `row_length` bytes (a shorter last row is packed alone).
byte_vec byterun1_rows(std::span<const std::uint8_t> data, std::size_t row_length);

// Method-5 delta turning `before` into `after` (interleaved planar buffers of
// the same geometry), with skip, same and uniq ops per byte column.
byte_vec delta5(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                int width, int height, int planes);

// A whole ILBM picture: BMHD, CMAP, optional CAMG, BODY (ByteRun1 packed row
// by row when compression is 1, plain when 0).
byte_vec ilbm(int width, int height, int planes, const std::vector<colour>& palette,
              const byte_vec& planar, int compression = 1, std::uint32_t camg_mode = 0,
              bool with_camg = false);

// An ANIM of method-5 deltas: frame 0 as an ILBM with its BODY, then one FORM
// ILBM with ANHD and DLTA for every later frame (each delta made against the
// frame two back, as players apply them).
byte_vec anim5(int width, int height, int planes, const std::vector<colour>& palette,
               const std::vector<byte_vec>& frames, std::uint32_t camg_mode = 0,
               bool with_camg = false);

// A grey-ramp palette of n colours.
std::vector<colour> ramp_palette(int n);

} // namespace fixture
