#pragma once
// The AmigaDOS file systems OFS and FFS, read-only: the block layout every
// volume shares (floppy images and hard-disk partitions alike), listing the
// files of a volume (amiga_dir.cpp) and reading one file's bytes
// (amiga_file.cpp). Every block number is checked against the volume before
// it is read, every block is used at most once per volume (a loop in any
// chain, or two entries sharing a block, is reported and not followed), and
// whatever can still be read is read.
#include <cstdint>
#include <string>
#include <vector>

#include "container/fault_list.h"
#include "core/bytes.h"

namespace celflip {

// Block types (offset 0) and secondary types (the last long of a block).
inline constexpr std::uint32_t t_header = 2;
inline constexpr std::uint32_t t_data = 8;
inline constexpr std::uint32_t t_list = 16;
inline constexpr std::int32_t st_root = 1;
inline constexpr std::int32_t st_userdir = 2;
inline constexpr std::int32_t st_softlink = 3;
inline constexpr std::int32_t st_linkdir = 4;
inline constexpr std::int32_t st_file = -3;
inline constexpr std::int32_t st_linkfile = -4;

// The flags byte after "DOS": bit 0 FFS, bit 1 international names, bit 2
// directory cache (international too); 6 and 7 are the long-name volumes.
inline constexpr std::uint8_t dos_ffs_bit = 1;
inline constexpr std::uint8_t dos_intl_bit = 2;
inline constexpr std::uint8_t dos_cache_bit = 4;
inline constexpr std::uint8_t dos_long_names_ofs = 6;
inline constexpr std::uint8_t dos_long_names_ffs = 7;

inline constexpr std::uint32_t boot_reserved_blocks = 2;
// Names: 30 bytes, 107 on long-name volumes.
inline constexpr std::size_t max_name_bytes = 30;
inline constexpr std::size_t max_long_name_bytes = 107;
// Directories below the root are followed this deep.
inline constexpr int max_directory_depth = 64;

struct amiga_volume {
    bytes data;               // the volume's blocks, as far as the image holds them
    std::uint64_t blocks = 0; // blocks the volume has (may be more than `data` holds)
    std::uint32_t block_size = 512;
    std::uint32_t reserved = boot_reserved_blocks; // blocks before the root's half-way formula
    std::uint8_t dos_flags = 0;

    bool ffs() const { return dos_flags == dos_long_names_ffs || (dos_flags & dos_ffs_bit) != 0; }
    bool long_names() const {
        return dos_flags == dos_long_names_ofs || dos_flags == dos_long_names_ffs;
    }
    bool international() const { return dos_flags >= dos_intl_bit; }
    // Longs in a hash table or data block table: 72 for 512-byte blocks.
    std::uint32_t table_longs() const { return block_size / 4 - 56; }
    std::uint64_t root_block() const { return (reserved + blocks - 1) / 2; }
};

// Blocks of a volume met so far: one bit each, for the blocks the image holds.
class block_set {
  public:
    explicit block_set(const amiga_volume& v)
        : bits_(static_cast<std::size_t>(v.data.size() / v.block_size)) {}
    // Marks the block; false when it was marked before.
    bool mark(std::uint64_t block) {
        if (block >= bits_.size()) return true; // past the image: read fails later
        if (bits_[static_cast<std::size_t>(block)]) return false;
        bits_[static_cast<std::size_t>(block)] = true;
        return true;
    }

  private:
    std::vector<bool> bits_;
};

struct amiga_file {
    std::string path;         // UTF-8, '/' between directories
    std::uint32_t header = 0; // the file's header block
    std::uint64_t size = 0;   // byte_size of the header
};

struct volume_listing {
    std::vector<amiga_file> files; // sorted by path
    fault_list faults;             // damage met in the directories
};

// Lists the files of the volume, at most `max_files` of them (more are left
// out with a fault). Hard links and soft links give no file: a hard link
// names a file or directory that the walk reaches under its own name, and a
// soft link holds only a path. Marks the directory and header blocks in `used`.
volume_listing list_volume(const amiga_volume& volume, std::size_t max_files, block_set& used);

// The bytes of a listed file, through its data block table and extension
// blocks (and OFS data block headers), as far as they can be read; faults
// go to `faults`. `out` must hold nothing; the caller has checked the size.
void read_amiga_file(const amiga_volume& volume, const amiga_file& file, block_set& used,
                     std::vector<std::uint8_t>& out, fault_list& faults);

// The largest file the image could hold: every block it holds full of data.
std::uint64_t volume_capacity(const amiga_volume& volume);

// Shared by the two readers.
namespace amiga {

enum class block_state { ok, outside, past_image };

// The block's bytes, or why it cannot be had: a number outside the volume
// (or inside its boot blocks), or a block the image does not hold.
block_state block_at(const amiga_volume& v, std::uint64_t n, bytes& out);
// The sum of the block's longs is 0 when its checksum is right.
bool checksum_ok(bytes block);
inline std::int32_t sec_type(bytes block) {
    return as_signed32(be32_at(block, block.size() - 4));
}
// Faults for a block that could not be had (`what` names its role).
void report_block_state(block_state state, fault_list& faults, const std::string& where);

} // namespace amiga

} // namespace celflip
