#pragma once
// The data of colour-range chunks, for fixtures built in code: CRNG (Deluxe
// Paint), CCRT (Graphicraft) and DRNG (DPaint IV). Wrap one in
// fixture::chunk("CRNG", ...) to place it in a FORM.
#include <cstdint>
#include <vector>

#include "support/iff_writer.h"

namespace fixture {

byte_vec crng_data(std::uint16_t rate, std::uint16_t flags, int low, int high,
                   std::uint16_t pad = 0);
byte_vec ccrt_data(int direction, int start, int end, std::int32_t seconds,
                   std::int32_t microseconds);

// DRNG records: a fixed colour in a cell (DColor), a register in a cell (DIndex).
struct drng_colour {
    int cell;
    colour c;
};
struct drng_index {
    int cell;
    int reg;
};
byte_vec drng_data(int min, int max, std::uint16_t rate, std::uint16_t flags,
                   const std::vector<drng_colour>& colours, const std::vector<drng_index>& indexes);

// A picture with colour ranges: FORM ILBM of BMHD, CMAP, CAMG (when camg is
// not 0), the whole chunks of `chunks` (ranges, or anything else), and a
// BODY packed row by row; or FORM PBM of one byte a pixel when `pbm`.
struct ranged_picture {
    int width = 16, height = 4, planes = 4;
    std::vector<colour> palette;
    std::vector<std::uint32_t> values; // one a pixel, rows top-down
    std::vector<byte_vec> chunks;      // between the header chunks and the BODY
    std::uint32_t camg = 0;
    int masking = 0; // 2: the transparent colour is register 0
    bool pbm = false;
};
byte_vec ranged_picture_file(const ranged_picture& p);

// Colours that tell every register apart: register r is (r, 255 - r, 3 r).
std::vector<colour> numbered_colours(int n);

} // namespace fixture
