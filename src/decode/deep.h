#pragma once
// DEEP pictures (TVPaint's chunky true-colour form). The chunk walk hands each
// DEEP chunk to its reader below, which records what it says in a deep_state;
// each DBOD is then decoded through that state into a frame of the display
// size (core/pixels.h). DCHG (frame delay) needs no reader.
#include <array>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

// DGBL compression values.
inline constexpr std::uint16_t deep_compression_none = 0;
inline constexpr std::uint16_t deep_compression_runlength = 1;
inline constexpr std::uint16_t deep_compression_huffman = 2;
inline constexpr std::uint16_t deep_compression_dynamic_huffman = 3;
inline constexpr std::uint16_t deep_compression_jpeg = 4;
inline constexpr std::uint16_t deep_compression_tvdc = 5;

// DPEL element types that reach a 24-bit picture.
inline constexpr std::uint16_t deep_element_red = 1;
inline constexpr std::uint16_t deep_element_green = 2;
inline constexpr std::uint16_t deep_element_blue = 3;
inline constexpr std::uint16_t deep_element_alpha = 4;

struct deep_element {
    std::uint16_t type = 0;
    std::uint16_t depth = 0; // bits
};

// Where a colour component sits in a pixel: its first bit, counted from the
// most significant bit of the pixel's first byte, and its depth (0: absent).
struct deep_component {
    std::uint64_t bit = 0;
    std::uint32_t depth = 0;
};

struct deep_state {
    // DGBL
    bool have_globals = false;
    std::int32_t display_width = 0, display_height = 0;
    std::uint16_t compression = deep_compression_none;
    // DPEL, and what follows from it
    bool have_elements = false;
    std::vector<deep_element> elements;
    std::uint64_t pixel_bytes = 0;
    std::array<deep_component, 3> rgb{}; // red, green, blue: the first element of each type
    deep_component alpha{};              // the first alpha element (depth 0: none)
    // DLOC; until one is read a DBOD covers the display from (0, 0)
    bool have_location = false;
    std::int32_t body_width = 0, body_height = 0, body_x = 0, body_y = 0;
    // TVDC
    bool have_tvdc = false;
    std::array<std::int16_t, 16> tvdc{};
};

// Each reader records one chunk's data in `state` (on a fault, `state` keeps
// what it held before). Short data: ended_early.
decode_status read_dgbl(bytes data, deep_state& state);
// A DPEL whose pixel has no bits is malformed.
decode_status read_dpel(bytes data, deep_state& state);
decode_status read_dloc(bytes data, deep_state& state);
decode_status read_tvdc(bytes data, deep_state& state);

// Decodes one DBOD as the state describes it (compression 0, 1 or 5) and draws
// its rectangle into `display`, a frame of the display size. Pixels of the rectangle outside the
// display are dropped; display pixels outside it are left as they were. A component whose element
// is missing is 0; an element deeper than 8 bits gives its top 8 bits, a
// shallower one is widened by repeating its bits.
// malformed: no DGBL or DPEL before the DBOD, or compression 5 without TVDC.
// unsupported: compression 2, 3, 4 or unknown; compression 5 with an element
//   that is not 8 bits deep.
// ended_early: the data stopped before the rectangle's last pixel; the pixels
//   decoded until then are drawn.
// When the pixel has an alpha element, the alpha of each pixel drawn is
// drawn too (where the frame keeps alpha).
decode_status decode_dbod(bytes data, const deep_state& state, const pixel_target& display);

} // namespace celflip
