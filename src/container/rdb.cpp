// Rigid Disk Block hard-disk images. An RDSK block starts one of the first 16
// blocks of 512 bytes: 4 SummedLongs (the longs its checksum covers), 8
// checksum, 16 block size, 28 the first PART block (-1: none). Each PART
// block (the same checksum) holds 16 the next PART, 36 the name (length byte
// and Latin-1 bytes) and from 128 the DosEnvVec longs: 1 block size in longs,
// 3 surfaces, 5 blocks a track, 6 reserved blocks, 9 and 10 the first and last
// cylinder, 16 the DOS type. A partition starts at block LowCyl x Surfaces x
// BlocksPerTrack and has (HighCyl - LowCyl + 1) x Surfaces x BlocksPerTrack
// blocks; block numbers inside it count from its start. Its own boot block,
// not the PART's DOS type, says which file system it holds.
#include "container/rdb.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "container/latin1.h"
#include "container/sniff.h"

namespace celflip {
namespace {

constexpr std::size_t summed_longs_at = 4;
constexpr std::size_t rdb_block_size_at = 16;
constexpr std::size_t partition_list_at = 28;
constexpr std::uint32_t end_of_list = 0xFFFFFFFF;
constexpr std::size_t next_partition_at = 16;
constexpr std::size_t name_at = 36;
constexpr std::size_t max_bstr = 31;
constexpr std::size_t env_at = 128;
constexpr std::size_t env_size_block = 1, env_surfaces = 3, env_blocks_per_track = 5,
                      env_reserved = 6, env_low_cylinder = 9, env_high_cylinder = 10;
constexpr std::uint32_t min_block_bytes = 512, max_block_bytes = 32768;
constexpr std::uint32_t max_summed_longs = 128;

std::uint32_t env(bytes block, std::size_t index) {
    return be32_at(block, env_at + index * 4);
}

// The checksum of RDSK and PART blocks: the sum of their first SummedLongs
// longs is 0.
bool rdb_checksum_ok(bytes block) {
    const std::uint32_t longs = be32_at(block, summed_longs_at);
    if (longs == 0 || longs > max_summed_longs) return false;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < longs; ++i) sum += be32_at(block, std::size_t{i} * 4);
    return sum == 0;
}

bool is_power_of_two(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// a * b * c, or false when it passes 2^63 (no real disk comes near).
bool product(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t& out) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (a != 0 && b > limit / a) return false;
    const std::uint64_t ab = a * b;
    if (ab != 0 && c > limit / ab) return false;
    out = ab * c;
    return true;
}

} // namespace

partition_table read_rdb(bytes image) {
    partition_table table;
    std::size_t rdsk_at = 0;
    for (int block = 0; block < rdb_search_blocks; ++block) {
        const std::size_t at = std::size_t(block) * amiga_sector_bytes;
        if (has_bytes(image, at, 4) && std::memcmp(image.data() + at, "RDSK", 4) == 0) {
            rdsk_at = at;
            break;
        }
    }
    const bytes rdsk =
        image.subspan(rdsk_at, std::min<std::size_t>(amiga_sector_bytes, image.size() - rdsk_at));
    if (!rdb_checksum_ok(rdsk))
        table.faults.add(decode_fault::malformed, "RDSK block checksum wrong");
    const std::uint32_t rdb_block = be32_at(rdsk, rdb_block_size_at);
    if (rdb_block < min_block_bytes || rdb_block > max_block_bytes || !is_power_of_two(rdb_block)) {
        table.faults.add(decode_fault::unsupported, "RDSK block size");
        return table;
    }
    std::vector<std::uint32_t> seen;
    for (std::uint32_t next = be32_at(rdsk, partition_list_at); next != end_of_list;) {
        for (const std::uint32_t s : seen)
            if (s == next) {
                table.faults.add(decode_fault::malformed, "a block is met twice");
                return table;
            }
        if (seen.size() >= max_partitions) {
            table.faults.add(decode_fault::unsupported, "more than 128 partitions");
            return table;
        }
        seen.push_back(next);
        const std::uint64_t at = std::uint64_t{next} * rdb_block;
        if (at >= image.size() || image.size() - at < amiga_sector_bytes) {
            table.faults.add(decode_fault::ended_early, "PART block past the end of the image");
            return table;
        }
        const bytes part = image.subspan(static_cast<std::size_t>(at), amiga_sector_bytes);
        if (std::memcmp(part.data(), "PART", 4) != 0) {
            table.faults.add(decode_fault::malformed, "partition list points to a block not PART");
            return table;
        }
        const std::size_t name_length = std::min<std::size_t>(u8_at(part, name_at), max_bstr);
        partition p;
        p.name =
            latin1_to_utf8({reinterpret_cast<const char*>(part.data() + name_at + 1), name_length});
        if (p.name.empty()) p.name = "partition " + std::to_string(seen.size());
        if (!rdb_checksum_ok(part))
            table.faults.add(decode_fault::malformed, "PART block checksum wrong", p.name);
        next = be32_at(part, next_partition_at);
        const std::uint64_t block_bytes = std::uint64_t{env(part, env_size_block)} * 4;
        const std::uint64_t low = env(part, env_low_cylinder), high = env(part, env_high_cylinder);
        std::uint64_t first = 0, blocks = 0;
        if (block_bytes < min_block_bytes || block_bytes > max_block_bytes ||
            !is_power_of_two(static_cast<std::uint32_t>(block_bytes)) || high < low ||
            !product(low, env(part, env_surfaces), env(part, env_blocks_per_track), first) ||
            !product(high - low + 1, env(part, env_surfaces), env(part, env_blocks_per_track),
                     blocks) ||
            blocks == 0 || first > (std::uint64_t{1} << 63) / block_bytes ||
            blocks > (std::uint64_t{1} << 63) / block_bytes) {
            table.faults.add(decode_fault::malformed, "partition geometry", p.name);
            continue;
        }
        const std::uint64_t start = first * block_bytes;
        if (start >= image.size()) {
            table.faults.add(decode_fault::ended_early, "partition past the end of the image",
                             p.name);
            continue;
        }
        const std::uint64_t held =
            std::min<std::uint64_t>(blocks * block_bytes, image.size() - start);
        if (held < blocks * block_bytes)
            table.faults.add(decode_fault::ended_early, "partition ends past the end of the image",
                             p.name);
        p.volume.data =
            image.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(held));
        p.volume.blocks = blocks;
        p.volume.block_size = static_cast<std::uint32_t>(block_bytes);
        p.volume.reserved = env(part, env_reserved);
        table.partitions.push_back(std::move(p));
    }
    return table;
}

} // namespace celflip
