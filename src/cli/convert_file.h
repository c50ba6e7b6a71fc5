#pragma once
// The program's conversion: a file read whole, decoded through the library,
// each frame written as a BMP or PNG file next to it (or in a folder of its
// own), or all of them as one APNG, and the report of both.
#include <string>
#include <string_view>

#include "cli/options.h"
#include "cli/read_input.h"
#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

// Converts an IFF file held in memory; `path` names the output files.
// Returns the exit status.
int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out);

// Reads the file at `path` and converts it. Returns the exit status.
int convert_file(const std::string& path, const convert_options& options, report& out);

// The lines of an input that could not be read: "Could not open the
// file..." and the reason, or the line of one longer than the limit.
void say_unread(const read_outcome& read, std::string_view path, const convert_options& options,
                report& out);

} // namespace celflip
