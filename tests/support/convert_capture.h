#pragma once
// Runs a conversion in memory and keeps what it produced: the report text,
// the frame files by name and the exit status.
#include <map>
#include <string>
#include <vector>

#include "iff/bytes.h"
#include "main/convert.h"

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

// Pixel (r, g, b) at x, y (0 = top) of a 24-bit bottom-up BMP file.
struct pixel {
    int r, g, b;
    bool operator==(const pixel&) const = default;
};
pixel bmp_pixel(const std::vector<std::uint8_t>& file, int x, int y);

} // namespace fixture
