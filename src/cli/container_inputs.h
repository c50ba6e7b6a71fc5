#pragma once
// Containers among the inputs: a disk image, an archive or a crunched file,
// opened with the library's container walk (celflip_container_*). The walk
// runs once when the inputs are listed, keeping only what each entry is
// called and what was wrong with it; every IFF file inside becomes an input
// of the run, named by its chain ("disk.adf:Pics/Title"), and so does every
// entry the walk found damaged (its faults are its report). Files inside that
// are not IFF are skipped and counted, as in a folder.
//
// The bytes are read by a second walk during the run: the container's file
// is read again when its first entry is converted, the walk goes forward as
// the entries are asked for (each entry's bytes copied out for the thread that
// converts it; one passed before it was asked for, by another thread, kept
// until then), and everything is let go after its last entry. So a container
// holds its own bytes, the file being unpacked and at most one entry a
// thread, never all of its files at once.
//
// Outputs: an entry's path inside (each container around it a folder) made
// safe with celflip_safe_path, under a folder named after the container and
// "_files": disk.adf:Pics/Title writes disk.adf_files/Pics/Title0.bmp, beside
// the container or in the output folder.
#include <string>

#include "cli/inputs.h"

namespace celflip {

inline constexpr const char* container_folder_suffix = "_files";

enum class container_listing {
    listed,       // its entries are in the list
    no_container, // the walk found a file, not a container
    unreadable,   // it could not be read: the caller lists it as a file, to report why
};

// Walks the file at `path` (`below`: its path below the folder named, or "")
// and lists its entries.
container_listing list_container(input_list& list, const std::string& path,
                                 const std::string& below, const celflip_container_options& limits);

// The line of the report that gives a fault of the walk.
std::string container_fault_line(const container_fault& fault);

} // namespace celflip
