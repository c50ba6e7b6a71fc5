#pragma once
// Runs a conversion in memory and keeps what it produced: the report text,
// the frame files by name and the exit status. The frames are BMP files, read
// with support/bmp_reader.h, or PNG files, read with support/png_reader.h.
#include <map>
#include <string>
#include <vector>

#include "cli/convert_file.h"
#include "core/bytes.h"
#include "support/bmp_reader.h"

namespace fixture {

struct captured {
    int status = -1;
    std::string report;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::vector<std::string> order; // names in the order written
    std::vector<std::string> lines() const;
};

captured convert_in_memory(std::span<const std::uint8_t> input, const std::string& path = "pic.iff",
                           std::int64_t max_buffer_bytes = 0x7FFFFFFF);
// The same with other options (an output format, a folder); their sink is
// replaced by the capture.
captured convert_in_memory(std::span<const std::uint8_t> input, celflip::convert_options options,
                           const std::string& path = "pic.iff");

} // namespace fixture
