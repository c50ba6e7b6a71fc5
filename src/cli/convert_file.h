#pragma once
// The program's conversion: a file read whole, decoded through the library,
// each frame written as a BMP file next to it, and the report of both.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/save_frame.h"
#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

struct convert_options {
    bmp_sink sink;                              // default: write files
    std::int64_t max_buffer_bytes = 0x7FFFFFFF; // largest planar buffer or pixel array
    // Longest input read: the largest FORM, header included. A longer input
    // (a device or pipe that never ends) is refused.
    std::int64_t max_input_bytes = std::int64_t{0x7FFFFFFF} + 8;
};

// Output file of a frame: the input path up to the first "." of its last
// component (a leading "." does not count), the frame number, ".bmp".
std::string output_name(std::string_view input_path, std::int32_t frame_number);

// Converts an IFF file held in memory; `path` names the output files.
// Returns the exit status.
int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out);

// Reads the file at `path` and converts it. Returns the exit status.
int convert_file(const std::string& path, const convert_options& options, report& out);

// The whole program: banner, command line, conversion. Returns the exit status.
int run(int argc, const char* const* argv, report& out);

} // namespace celflip
