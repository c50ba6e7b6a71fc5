#pragma once
// The PNG writers of the command line: one PNG file a frame, or one
// (animated) PNG file for the whole input. A build without libpng has
// neither (png_unavailable.cpp).
#include <string_view>

#include "cli/options.h"
#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

// Whether this build writes PNG files.
bool png_available();

// Converts an IFF file held in memory into one PNG file a frame; `path`
// names the files. Returns the exit status.
int convert_to_png(bytes input, std::string_view path, const convert_options& options, report& out);

// Converts an IFF file held in memory into one (animated) PNG; `path` names
// the file. Returns the exit status.
int convert_to_apng(bytes input, std::string_view path, const convert_options& options,
                    report& out);

} // namespace celflip
