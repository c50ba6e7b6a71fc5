#pragma once
// Tells what an input is from its bytes alone, never from its name: the
// signatures and sizes of the containers Amiga files come in.
#include <cstdint>

#include "container/kinds.h"
#include "core/bytes.h"

namespace celflip {

// Floppy images: 80 cylinders, 2 heads, 11 (DD) or 22 (HD) sectors of 512 bytes.
inline constexpr std::uint32_t amiga_sector_bytes = 512;
inline constexpr std::uint64_t adf_dd_bytes = 901120;
inline constexpr std::uint64_t adf_hd_bytes = 1802240;
// A Rigid Disk Block sits at the start of one of the first 16 blocks.
inline constexpr int rdb_search_blocks = 16;

input_kind sniff(bytes data);

} // namespace celflip
