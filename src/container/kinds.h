#pragma once
// What an input is, told from its bytes (sniff.cpp): one of the containers
// the walk opens, an IFF file, an executable, or anything else.
#include <cstdint>

namespace celflip {

// The values are those of celflip_input_kind in the C API.
enum class input_kind : std::int32_t {
    other = 0,
    iff = 1,
    executable = 2,             // an AmigaDOS program (a crunched one unpacks itself: not read)
    adf = 3,                    // floppy image of an AmigaDOS volume
    non_dos_disk = 4,           // floppy image without an AmigaDOS volume
    hdf_rdb = 5,                // hard-disk image with a Rigid Disk Block and partitions
    hdf_partition = 6,          // hard-disk image of one partition, from its boot block
    gzip = 7,                   // .gz, .adz, .hdz
    dms = 8,                    // DiskMasher
    lha = 9,                    // LhA, LHarc, LArc, PMarc
    zip = 10,                   //
    powerpacker = 11,           // PP20
    powerpacker_encrypted = 12, // PX20
    xpk = 13,                   // XPKF
    imploder = 14,              // IMP! and its clones
};

inline constexpr std::int32_t input_kind_count = 15;

// A short English name: "ADF disk image", "LhA archive", ...
const char* input_kind_name(input_kind kind);

// Whether the walk opens inputs of this kind (an executable, an IFF file and
// anything else are files; a non-DOS disk is a container it cannot read).
inline bool is_container(input_kind kind) {
    return kind >= input_kind::adf;
}

// Containers with one file inside and no names: the unpacked bytes take the
// place of the packed file (a gzip of an ADF is read as that ADF).
inline bool is_single_layer(input_kind kind) {
    return kind == input_kind::gzip || kind == input_kind::dms || kind == input_kind::powerpacker ||
           kind == input_kind::powerpacker_encrypted || kind == input_kind::xpk ||
           kind == input_kind::imploder;
}

} // namespace celflip
