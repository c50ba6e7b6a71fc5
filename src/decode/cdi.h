#pragma once
// Philips CD-i pictures (FORM IMAG), the still-picture interchange files of
// CD-i authoring: an IHDR header, a PLTE colour table for the palette codings,
// IDAT pixel data and, for DYUV, optional per-line start values in YUVS (see
// cdi.cpp and dyuv.cpp for the codings). Palette codings decode to one index
// a pixel, rows top-down (a frame laid out as indexes, core/pixels.h), drawn
// through the colour table afterwards where the frame is a colour one; DYUV
// decodes straight into a frame of colours.
#include <array>
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

struct cdi_header {
    std::int32_t width = 0, height = 0;
    std::uint16_t line_size = 0;
    int model = 0, depth = 0;
    bool yuv_each_line = false;
    std::uint8_t y = 0, u = 0, v = 0; // DYUV start values
};

// The name of a coding model ("CLUT7", "DYUV", ...), "unknown" for another.
const char* cdi_model_name(int model);

// Reads an IHDR whose size field says `size` into `header`, which holds what
// it says even when it is refused.
// ended_early: the data is shorter than `size`.
// malformed: fewer than 14 bytes; a width or height of 0; a depth that does
//   not fit the model.
// unsupported: RGB888, RGB555, CLUT3, RL3, palette-only and unknown models.
decode_status read_ihdr(bytes data, std::uint32_t size, cdi_header& header);

// The colour table: PLTE loads `count` colours from register `offset` on.
struct cdi_palette {
    palette_table colours{};
    std::int32_t first = 0, count = 0; // the registers loaded
    bool loaded = false;
    bool holds(std::uint32_t index) const {
        return loaded && index >= static_cast<std::uint32_t>(first) &&
               index < static_cast<std::uint32_t>(first + count);
    }
};

// Reads a PLTE whose size field says `size`: stored colour k goes to register
// offset + k. ended_early: the data is shorter than `size`. malformed: the
// chunk holds fewer colours than its count, or they reach past register 255.
decode_status read_plte(bytes data, std::uint32_t size, cdi_palette& palette);

// Bytes from one stored row to the next for CLUT and DYUV codings: the
// computed stride (the row's bytes rounded up to a multiple of 4) unless the
// data is too short for it and IHDR's line size (at least the row's bytes)
// fits; 0 for the run-length coding.
std::uint64_t cdi_stride(const cdi_header& header, std::uint64_t data_bytes);

// Decodes a CLUT8, CLUT7 (the low 7 bits), CLUT4 (high nibble first) or RL7
// IDAT into `indexes`, a target laid out as indexes (else malformed, nothing
// written), of the header's width and height.
// RL7 lines are coded one after another: a byte below 0x80 is one pixel of
// that colour; a byte with the top bit set gives the colour in its low 7 bits
// and is followed by a count, 0 filling the rest of the line; runs past the
// line's end are cut there.
// malformed: a pixel whose colour the palette did not load.
// ended_early: the data stops before the last row (the last row's padding
//   may be missing) or inside an RL7 line; the rows before are written.
decode_status decode_cdi_indexes(bytes idat, const cdi_header& header, const cdi_palette& palette,
                                 const pixel_target& indexes);

// One DYUV colour as red, green and blue (dyuv.cpp).
std::array<std::uint8_t, 3> dyuv_colour(int y, int u, int v);

// Decodes a DYUV IDAT into a frame of the header's width and height. Each line starts from IHDR's
// start values, or, with a start kind of 1 and a YUVS chunk, from the line's triple in `yuvs`
// (lines past its end start from IHDR's values). Of an odd width the last pixel stays black.
// ended_early: a row shorter than `width` bytes; the rows before are drawn.
decode_status decode_dyuv(bytes idat, const cdi_header& header, bytes yuvs, bool have_yuvs,
                          const pixel_target& target);

} // namespace celflip
