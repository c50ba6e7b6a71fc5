#pragma once
// The partitions of a hard-disk image with a Rigid Disk Block.
#include <string>
#include <vector>

#include "container/amiga_fs.h"
#include "container/fault_list.h"
#include "core/bytes.h"

namespace celflip {

struct partition {
    std::string name;    // UTF-8, such as "DH0"
    amiga_volume volume; // dos_flags not yet set: the volume's own boot block says
};

struct partition_table {
    std::vector<partition> partitions;
    fault_list faults;
};

inline constexpr std::size_t max_partitions = 128;

partition_table read_rdb(bytes image);

} // namespace celflip
