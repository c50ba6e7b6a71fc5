#pragma once
// The container walk: an input of bytes is recognised (sniff.h); a container
// is opened and every file inside becomes an entry, and containers inside
// are opened in turn, to a depth limit. Entries come one at a time, in the
// order the containers hold them; each container also gives an entry of its
// own after the entries of what it holds, carrying the faults that hit the
// container as a whole (so each is given once). An input that is no
// container is one entry, itself.
//
// Names: the caller names the input; each file inside adds ":" and its path
// in the container ("set.zip:disks/a.adz:Pics/Title"). A container of one
// unnamed file (gzip, DMS, the crunchers) adds nothing: what it unpacks to
// keeps its name.
//
// Bounds, for one walk: the bytes unpacked in all (every unpacked size is
// taken from this budget before its buffer is allocated; a container that
// would pass it gets a fault and the walk ends there), the containers open
// one inside another, and the files read. Nothing the input says can make
// the walk loop, or hold more than the budget beside the input.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/fault_list.h"
#include "container/kinds.h"
#include "container/layer.h"
#include "core/bytes.h"

namespace celflip {

struct walk_options {
    std::uint64_t max_unpacked_bytes = std::uint64_t{4} << 30;
    int max_depth = 8;                  // containers open at once, the input's own included
    std::uint64_t max_entries = 100000; // files and containers met inside
};

struct walk_entry {
    std::string chain;                     // "disk.adf:Pics/Title", UTF-8
    std::string path;                      // "Pics/Title"; "" for the input itself
    bytes data;                            // valid until the next call
    int depth = 0;                         // containers around it
    input_kind holder = input_kind::other; // the container it came out of
    input_kind kind = input_kind::other;   // what its bytes are
    bool is_container = false;
    const fault_list* faults = nullptr; // valid until the next call
};

class container_walk {
  public:
    container_walk(bytes input, std::string name, const walk_options& options);
    ~container_walk();
    container_walk(const container_walk&) = delete;
    container_walk& operator=(const container_walk&) = delete;

    // The next entry; false when there are no more. Throws std::bad_alloc
    // only when even a fault cannot be recorded.
    bool next(walk_entry& out);

  private:
    struct frame;
    void push(std::vector<std::uint8_t> own, bytes data, input_kind kind, std::string chain,
              std::string path, fault_list faults);
    void close_top(walk_entry& out);

    bytes input_;
    std::string name_;
    walk_options options_;
    unpack_budget budget_;
    std::uint64_t entries_ = 0;
    bool started_ = false;
    bool stopped_ = false;
    std::vector<std::unique_ptr<frame>> stack_;
    std::unique_ptr<frame> closed_; // the container last handed out, kept until the next call
    member current_;                // the file last handed out
    fault_list single_faults_;      // faults of an entry that is not a frame
};

// The path of a file inside containers as a relative path that is safe to
// create under an output folder, whatever the names hold (safe_path.cpp).
// With colon_separates, ':' also separates folders (for a whole chain).
std::string safe_relative_path(std::string_view path, bool colon_separates = false);

} // namespace celflip
