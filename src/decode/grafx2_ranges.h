#pragma once
// GrafX2's private PNG chunk `crNg` (ancillary, private, safe to copy; after
// PLTE, before IDAT), which keeps a picture's colour ranges in a PNG so that
// a paint program that reads it goes on cycling. No header: 6 bytes a range,
// big-endian: rate (UWORD, CRNG units), flags (UWORD: bit 0 cycling, bit 1
// reverse), low and high register (UBYTE). GrafX2 reads at most 16 ranges,
// skips low = high, swaps low > high, and keeps rate / 78 as its speed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/colour_ranges.h"

namespace celflip {

inline constexpr std::size_t grafx2_range_bytes = 6;
inline constexpr std::size_t grafx2_most_ranges = 16;

// The chunk's data for the active ranges that fit it, in file order, at
// most 16 (an empty vector: no chunk). A CRNG keeps its stored rate (GrafX2
// would give 2560 back as 2496) and its direction, with the cycling bit set
// also in PBM files that left it clear. A CCRT becomes rate =
// round(16384 / (60 x step)), from 1 to 16384, reverse for direction 1. A
// DRNG fits when it holds no DColor cell and its cells hold consecutive
// registers: rising ones turn up, falling ones down. Ranges that do not
// cycle are left out: the chunk is there to go on cycling.
std::vector<std::uint8_t> grafx2_ranges_chunk(std::span<const colour_range> ranges);

} // namespace celflip
