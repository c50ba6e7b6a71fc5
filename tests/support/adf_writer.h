#pragma once
// An AmigaDOS disk image writer for fixtures: OFS and FFS, international,
// dir-cache and long-name variants, nested directories, files of any size
// (extension blocks past 72 data blocks), hard and soft links. The layout it
// chose is handed back, so that a test can damage a chosen block and put its
// checksum right again.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/iff_writer.h"

namespace fixture {

inline constexpr std::uint32_t adf_dd_blocks = 1760;
inline constexpr std::uint32_t adf_hd_blocks = 3520;
inline constexpr std::size_t adf_block_bytes = 512;

struct adf_entry {
    std::string path; // Latin-1 bytes; folders are made as needed
    byte_vec data;
};

struct adf_link {
    std::string path;   // where the link sits
    std::string target; // a file or folder written by the same call (hard), or any text (soft)
    bool soft = false;
};

struct adf_options {
    int dos_type = 0;                     // the flags byte after "DOS": 0 to 7
    std::uint32_t blocks = adf_dd_blocks; // fewer make small images for fuzz seeds
    std::vector<std::string> folders;     // empty folders
    std::vector<adf_link> links;
};

struct adf_layout {
    std::uint32_t root = 0;
    std::map<std::string, std::uint32_t> headers; // path -> header block (files, folders, links)
    std::map<std::string, std::vector<std::uint32_t>> data; // file path -> its data blocks in order
    std::map<std::string, std::vector<std::uint32_t>>
        extensions; // file path -> its extension blocks
};

struct adf_image {
    byte_vec bytes;
    adf_layout layout;
};

adf_image make_adf(const std::vector<adf_entry>& files, const adf_options& options = {});

// A hard-disk image with a Rigid Disk Block: RDSK in block 0, PART blocks
// after it, one surface of 16 blocks a track (a cylinder is 8 KiB), and each
// partition's volume at its first cylinder. A volume shorter than its
// cylinders leaves the rest zeros.
struct rdb_partition {
    std::string name; // "DH0"
    std::uint32_t low_cylinder, high_cylinder;
    byte_vec volume; // its blocks from its boot block on
};
inline constexpr std::uint32_t rdb_blocks_a_cylinder = 16;
byte_vec make_rdb(const std::vector<rdb_partition>& partitions);

// Sets the normal checksum (long at offset 20) of block n after a change.
void adf_fix_checksum(byte_vec& image, std::uint32_t n);

// Big-endian long of block n at `offset` (from the block's start; a negative
// offset counts from its end).
std::uint32_t adf_long(const byte_vec& image, std::uint32_t n, int offset);
void adf_set_long(byte_vec& image, std::uint32_t n, int offset, std::uint32_t value);

// A gzip file (zlib's own writer) of the data.
byte_vec gzip_bytes(const byte_vec& data);

// A level-0 LhA archive of stored (-lh0-) files, written by hand.
byte_vec lha_stored(const std::vector<adf_entry>& files);

// A zip archive made by libzip's own writer (deflated entries unless stored);
// empty when this build has no libzip.
byte_vec zip_bytes(const std::vector<adf_entry>& files, bool stored = false);

} // namespace fixture
