#pragma once
// GrafX2's crNg chunk in a still PNG, so that a paint program that reads it
// goes on cycling the picture's colours (decode/grafx2_ranges.h).
#include "celflip/celflip.h"
#include "output/png.h"

namespace celflip {

// Adds the chunk to the metadata of the first frame of a picture (not an
// animation, whose ranges are listed but never played) that holds ranges
// GrafX2 can keep, when the frame comes as palette indexes: its records
// name palette registers.
void add_range_chunk(const celflip_decoder* decoder, const celflip_frame& frame,
                     png_metadata& metadata);

} // namespace celflip
