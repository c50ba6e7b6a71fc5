// Recognising containers by content. The tests are ordered from the most
// certain signature to the weakest: magic numbers at offset 0 first (IFF,
// gzip, DMS, LhA, zip, the crunchers), then disk images, whose only marks are
// a boot block's four bytes, an RDSK block near the start, or the exact size
// of a floppy.
//
//   offset 0      FORM LIST CAT  FOR4 LIS4 CAT4    IFF
//   offset 0      1F 8B 08                         gzip (deflate)
//   offset 0      DMS!                             DMS
//   offset 2..6   -lh?- -lz?- -pm?-                LhA (byte 20: header level 0..3)
//   offset 0      PK 03 04 / PK 05 06, or an end record in the last 64 KiB
//   offset 0      PP20, PX20 (encrypted)           PowerPacker
//   offset 0      XPKF                             XPK
//   offset 0      IMP! and clone ids               Imploder
//   block 0..15   RDSK                             hard disk with partitions
//   offset 0      DOS + 0..7, floppy size or less  ADF (unless a root block sits
//                 half-way through a shorter one: a partition)
//   offset 0      DOS PFS PDS SFS + byte           hard-disk partition
//   size          901120 or 1802240, nothing else  non-DOS floppy
//   offset 0      00 00 03 F3                      AmigaDOS executable
#include "container/sniff.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace celflip {
namespace {

bool starts_with(bytes data, std::size_t at, std::string_view magic) {
    if (!has_bytes(data, at, magic.size())) return false;
    return std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
}

bool is_iff(bytes data) {
    for (const std::string_view id : {"FORM", "LIST", "CAT ", "FOR4", "LIS4", "CAT4"})
        if (starts_with(data, 0, id)) return true;
    return false;
}

constexpr std::size_t lha_level_at = 20;
constexpr std::uint8_t lha_max_level = 3;

bool is_lha(bytes data) {
    if (!has_bytes(data, 0, lha_level_at + 1)) return false;
    if (u8_at(data, 2) != '-' || u8_at(data, 6) != '-') return false;
    const char a = static_cast<char>(u8_at(data, 3)), b = static_cast<char>(u8_at(data, 4));
    const bool family = (a == 'l' && (b == 'h' || b == 'z')) || (a == 'p' && b == 'm');
    return family && u8_at(data, lha_level_at) <= lha_max_level;
}

// The end record of a zip (22 bytes and a comment) lies in the last 64 KiB;
// it counts only when its comment runs exactly to the end of the file and the
// central directory it names lies before it.
constexpr std::size_t zip_end_record_bytes = 22;
constexpr std::size_t zip_max_comment = 0xFFFF;

bool has_zip_end_record(bytes data) {
    if (data.size() < zip_end_record_bytes) return false;
    const std::size_t last = data.size() - zip_end_record_bytes;
    const std::size_t first = last > zip_max_comment ? last - zip_max_comment : 0;
    for (std::size_t at = last + 1; at-- > first;) {
        if (data[at] != 'P' || !starts_with(data, at, "PK\x05\x06")) continue;
        const std::size_t comment = u8_at(data, at + 20) | (std::size_t{u8_at(data, at + 21)} << 8);
        const std::uint64_t directory_bytes = u8_at(data, at + 12) |
                                              (std::uint64_t{u8_at(data, at + 13)} << 8) |
                                              (std::uint64_t{u8_at(data, at + 14)} << 16) |
                                              (std::uint64_t{u8_at(data, at + 15)} << 24);
        const std::uint64_t directory_at = u8_at(data, at + 16) |
                                           (std::uint64_t{u8_at(data, at + 17)} << 8) |
                                           (std::uint64_t{u8_at(data, at + 18)} << 16) |
                                           (std::uint64_t{u8_at(data, at + 19)} << 24);
        if (at + zip_end_record_bytes + comment == data.size() &&
            directory_at + directory_bytes <= at)
            return true;
    }
    return false;
}

bool is_imploder(bytes data) {
    // IMP! and the ids its clones write in its place.
    for (const std::string_view id :
         {"IMP!", "ATN!", "BDPI", "CHFI", "EDAM", "M.H.", "RDC9", "FLT!", "Dupa", "PARA"})
        if (starts_with(data, 0, id)) return true;
    return false;
}

bool has_rdb(bytes data) {
    for (int block = 0; block < rdb_search_blocks; ++block)
        if (starts_with(data, std::size_t(block) * amiga_sector_bytes, "RDSK")) return true;
    return false;
}

constexpr std::uint8_t dos_max_flags = 7;

// A root block (type 2, secondary type 1) where a volume of the data's own
// size keeps it: block (2 + blocks - 1) / 2.
bool has_partition_root(bytes data) {
    constexpr std::uint32_t t_header = 2, st_root = 1;
    const std::size_t blocks = data.size() / amiga_sector_bytes;
    if (blocks < 2) return false;
    const std::size_t at = (1 + blocks) / 2 * amiga_sector_bytes;
    return has_bytes(data, at, amiga_sector_bytes) && be32_at(data, at) == t_header &&
           be32_at(data, at + amiga_sector_bytes - 4) == st_root;
}

} // namespace

input_kind sniff(bytes data) {
    if (data.empty()) return input_kind::other;
    if (is_iff(data)) return input_kind::iff;
    if (u8_at(data, 0) == 0x1F && u8_at(data, 1) == 0x8B && u8_at(data, 2) == 8)
        return input_kind::gzip;
    if (starts_with(data, 0, "DMS!")) return input_kind::dms;
    if (is_lha(data)) return input_kind::lha;
    if (starts_with(data, 0, "PK\x03\x04") || starts_with(data, 0, "PK\x05\x06") ||
        has_zip_end_record(data))
        return input_kind::zip;
    if (starts_with(data, 0, "PP20")) return input_kind::powerpacker;
    if (starts_with(data, 0, "PX20")) return input_kind::powerpacker_encrypted;
    if (starts_with(data, 0, "XPKF")) return input_kind::xpk;
    if (is_imploder(data)) return input_kind::imploder;
    if (has_rdb(data)) return input_kind::hdf_rdb;
    const std::uint64_t size = data.size();
    const bool floppy_size = size == adf_dd_bytes || size == adf_hd_bytes;
    if (starts_with(data, 0, "DOS")) {
        // A DOS volume of a floppy's size is a floppy, and so is a shorter
        // one (an image cut short) unless its own size puts a root block
        // half-way through it: then, as anything else, it is one partition
        // of a hard disk.
        if (u8_at(data, 3) <= dos_max_flags &&
            (floppy_size || (size < adf_dd_bytes && !has_partition_root(data))))
            return input_kind::adf;
        return input_kind::hdf_partition;
    }
    for (const std::string_view id : {"PFS", "PDS", "SFS"})
        if (starts_with(data, 0, id) && size % amiga_sector_bytes == 0 &&
            size >= 2 * amiga_sector_bytes)
            return input_kind::hdf_partition;
    if (floppy_size) return input_kind::non_dos_disk;
    if (starts_with(data, 0, std::string_view("\x00\x00\x03\xF3", 4)))
        return input_kind::executable;
    return input_kind::other;
}

const char* input_kind_name(input_kind kind) {
    switch (kind) {
    case input_kind::other:
        return "other";
    case input_kind::iff:
        return "IFF file";
    case input_kind::executable:
        return "AmigaDOS executable";
    case input_kind::adf:
        return "ADF disk image";
    case input_kind::non_dos_disk:
        return "non-DOS disk image";
    case input_kind::hdf_rdb:
        return "HDF hard-disk image";
    case input_kind::hdf_partition:
        return "HDF partition image";
    case input_kind::gzip:
        return "gzip";
    case input_kind::dms:
        return "DMS disk archive";
    case input_kind::lha:
        return "LhA archive";
    case input_kind::zip:
        return "zip archive";
    case input_kind::powerpacker:
        return "PowerPacker";
    case input_kind::powerpacker_encrypted:
        return "encrypted PowerPacker";
    case input_kind::xpk:
        return "XPK";
    case input_kind::imploder:
        return "Imploder";
    }
    return "other";
}

} // namespace celflip
