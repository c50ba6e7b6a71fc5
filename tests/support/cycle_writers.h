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

} // namespace fixture
