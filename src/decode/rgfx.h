#pragma once
// RGFX pictures (FORM RGFX), the chunky and true-colour form of graphics-card
// Amigas (Andreas R. Kleinert's format, written by SView5): an RGHD header,
// an RCOL colour table, and the pixels in RBOD, rows top-down without
// padding, plain or zlib-packed (see rgfx.cpp). Chunky pictures decode to one
// palette index a pixel (a frame laid out as indexes, core/pixels.h), drawn
// through the colour table afterwards where the frame is a colour one;
// true-colour ones straight into a frame of colours, with their alpha where
// the type carries it and the frame keeps it.
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

struct rgfx_header {
    std::int32_t width = 0, height = 0;
    std::uint32_t depth = 0, pixel_bits = 0, bytes_per_line = 0;
    std::uint32_t compression = 0;
    std::uint32_t x_aspect = 0, y_aspect = 0;
    std::uint32_t bitmap_type = 0;
};

// The name of a bitmap type's pixel layout ("Chunky8", "Rgb24", ...),
// "unknown" for another.
const char* rgfx_type_name(std::uint32_t bitmap_type);
// Bytes a pixel of the layout; 0 for Planar8 and unknown ones.
std::uint32_t rgfx_pixel_bytes(std::uint32_t bitmap_type);
// Whether the pixels carry alpha: a layout with an A field, marked as alpha
// (or inverted alpha) in the bitmap type's top bits.
bool rgfx_has_alpha(std::uint32_t bitmap_type);

// Reads an RGHD whose size field says `size` into `header`, which holds what
// it says even when it is refused. ended_early: the data is shorter than
// `size`. malformed: fewer than 52 bytes, a width or height that is not
// positive. unsupported: Planar8, unknown layouts, XPK or unknown packing, a
// side over 65535 pixels.
decode_status read_rghd(bytes data, std::uint32_t size, rgfx_header& header);

struct rgfx_palette {
    palette_table colours{};
    bool loaded = false;
    bool has_transparent = false;
    std::uint32_t transparent_index = 0;
};

// Reads an RCOL; false (and `palette` unchanged) when it is shorter than
// 776 bytes, as it is then ignored.
bool read_rcol(bytes data, rgfx_palette& palette);

// Bytes from one row of the unpacked body to the next: width times the bytes
// a pixel, unless the body is exactly BytesPerLine * height bytes (and not
// that) with BytesPerLine larger: rows padded as the header says.
std::uint64_t rgfx_stride(const rgfx_header& header, std::uint64_t body_bytes);

// Decodes the unpacked body into a target of the header's width and height:
// a Chunky8 picture's indexes into a target laid out as indexes, any other
// picture's colours (and alpha, when the layout carries it) into a colour
// target; else malformed, nothing written. 16-bit components are drawn from
// their high byte, 5-bit ones widened as (v << 3) | (v >> 2), floats as v *
// 255 rounded and clamped to 0..255. ended_early: the body stops before the
// last row; the rows before are written.
decode_status decode_rgfx_body(bytes body, const rgfx_header& header, const pixel_target& target);

} // namespace celflip
