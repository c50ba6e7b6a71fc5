#pragma once
// The colour ranges of a picture (CRNG, CCRT and DRNG: decode/colour_ranges.h)
// as the conversion meets them. The report names these chunks as it names
// every chunk it does not draw from ("Unknown Chunk!" and the size), as it
// always has; the ranges are kept in the run state and judged once the
// picture's header chunks are known, for the description and for cycling.
#include <vector>

#include "convert/run_state.h"
#include "decode/colour_ranges.h"
#include "iff/chunk.h"

namespace celflip {

// Keeps the chunk when it is a range of the first picture's FORM (of an
// ANIM, its first frame's): where the range is read does not matter, since
// the registers it may name are only known from the header chunks.
void keep_colour_range(run_state& state, const chunk& c);

// What judging the ranges needs of the first picture: its colour registers
// (from the description of the first frame, or the header chunks read so far
// when no frame was made) and whether it is a PBM.
range_context picture_range_context(const run_state& state);

// The kept ranges read and judged for that picture, at 60 Hz.
std::vector<colour_range> picture_ranges(const run_state& state);

} // namespace celflip
