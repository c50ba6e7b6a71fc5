#pragma once
// Reading an input whole: a file by its path, or an open descriptor
// (standard input), into one buffer, up to a limit.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/big_buffer.h"

namespace celflip {

enum class read_result { ok, failed, too_long };

struct read_outcome {
    read_result result = read_result::ok;
    int error = 0;             // errno of a failed step
    const char* step = "open"; // the step that failed: "open" or "read"
};

// Reads a whole file of at most `limit` bytes into `data`.
read_outcome read_path(const std::string& path, std::int64_t limit, big_unset_vector& data);

// The same from an open descriptor, which is left open.
read_outcome read_descriptor(int fd, std::int64_t limit, big_unset_vector& data);

// "open NAME: No such file or directory": the line after "Could not open
// the file..." that says why.
std::string unread_reason(const read_outcome& read, std::string_view name);

} // namespace celflip
