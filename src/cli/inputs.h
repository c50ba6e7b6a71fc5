#pragma once
// The inputs of a run, in order: each file named on the command line, each
// IFF file found in a folder named (walked in byte order of the names,
// symlinked folders not followed), standard input. An input is an entry that
// names a source of its bytes; the sources are files on disk and standard
// input, and a source that reads the entries of a container (a disk image,
// an archive: cli/container_inputs.h) is one more kind: a file named, or met
// in a folder, that the library's celflip_identify calls a container is
// walked, and its entries go into the list like files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "cli/read_input.h"
#include "core/big_buffer.h"

namespace celflip {

class input_source;

// What the container walk says of one of its entries.
struct container_fault {
    celflip_status status = CELFLIP_MALFORMED;
    std::string text;  // "malformed: a block is met twice"
    std::string where; // the folder or partition it was met in, or ""
};
struct container_part {
    // The chains of the containers around it, outermost first: "disk.adf",
    // "disk.adf:Pics/set.lha".
    std::vector<std::string> containers;
    const char* kind = nullptr;          // set: the entry of a container itself ("ADF disk image")
    std::vector<container_fault> faults; // met by the walk on this entry
    celflip_status worst = CELFLIP_OK;
    std::uint64_t size = 0; // its bytes (a container's own), as far as they were read
    bool convert = true;    // false: only its faults are reported (a container, a file not IFF)
};

struct input_entry {
    std::string path;  // as reports and records name it
    std::string below; // its path below the folder named on the command line ("": none)
    // The path output names derive from when there is no output folder (the
    // path itself; "stdin" for standard input).
    std::string naming;
    const input_source* source = nullptr;      // null: it could not be listed (`error`)
    std::size_t index = 0;                     // the source's own number for it
    int error = 0;                             // errno of a folder that could not be listed
    const container_part* container = nullptr; // set: an entry of a container
};

// Where the bytes of entries come from. read() may be called from several
// threads at once, for different entries.
class input_source {
  public:
    virtual ~input_source() = default;
    virtual read_outcome read(const input_entry& entry, std::int64_t limit,
                              big_unset_vector& data) const = 0;
};

struct input_list {
    std::vector<input_entry> entries;
    // Files in folders and containers that are not IFF, and what is not a file.
    std::uint64_t skipped = 0;
    bool any_folder = false; // a folder was named
    std::vector<std::unique_ptr<input_source>> sources;
    std::vector<std::unique_ptr<container_part>> parts; // of the containers' entries
};

// What the first bytes of a file make it: IFF, maybe a container (the walk
// decides), or neither. `size` is the whole file's; `head` its first bytes
// (container_head_bytes of them, or all of a shorter file).
enum class file_kind { iff, container, other, unreadable };
inline constexpr std::size_t container_head_bytes = 8192; // an RDSK is in the first 16 blocks
file_kind classify_file(const std::uint8_t* head, std::size_t head_size, std::uint64_t size);

// The same for the file at `path`, its first bytes and its tail read (a zip
// may begin with anything); unreadable when it cannot be read.
file_kind classify_path(const std::string& path);

// Lists the inputs of the paths named, in order; containers are walked with
// `limits`.
input_list list_inputs(const std::vector<std::string>& paths,
                       const celflip_container_options& limits);

} // namespace celflip
