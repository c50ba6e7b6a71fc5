#pragma once
// The inputs of a run, in order: each file named on the command line, each
// IFF file found in a folder named (walked in byte order of the names,
// symlinked folders not followed), standard input. An input is an entry that
// names a source of its bytes; the sources are files on disk and standard
// input, and a source that reads the entries of a container (a disk image,
// an archive) is one more kind: the walk hands a file it recognises as one
// to it (classify_file below), and its entries go into the list like files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/read_input.h"
#include "core/big_buffer.h"

namespace celflip {

class input_source;

struct input_entry {
    std::string path;  // as reports and records name it
    std::string below; // its path below the folder named on the command line ("": none)
    // The path output names derive from when there is no output folder (the
    // path itself; "stdin" for standard input).
    std::string naming;
    const input_source* source = nullptr; // null: it could not be listed (`error`)
    std::size_t index = 0;                // the source's own number for it
    int error = 0;                        // errno of a folder that could not be listed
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
    std::uint64_t skipped = 0; // files in folders that are not IFF, and what is not a file
    bool any_folder = false;   // a folder was named
    std::vector<std::unique_ptr<input_source>> sources;
};

// What the first bytes of a file in a folder make it.
enum class file_kind { iff, other };
file_kind classify_file(const std::uint8_t* head, std::size_t size);

// Lists the inputs of the paths named, in order.
input_list list_inputs(const std::vector<std::string>& paths);

} // namespace celflip
