#pragma once
// The command line: options anywhere among the paths, "--" ending them, "-"
// for standard input. Every option is one entry of a table (command_line.cpp)
// that gives its names, its value, its lines of --help and what it sets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/report.h"

namespace celflip {

inline constexpr const char* usage_line = "Usage: celflip [options] PATH...";

struct run_settings {
    convert_options convert;        // format, folder, names, frames ...
    std::vector<std::string> paths; // in order; "-" is standard input
    unsigned jobs = 0;              // --jobs; 0: one a processor
    bool quiet = false;
    std::optional<std::string> json_path; // --json; "-" for standard output
    bool describe = false;
    std::optional<std::int64_t> time_limit_seconds; // --time-limit; unset: the default
};

enum class command { convert, help, version, usage };

struct parsed_command_line {
    command what = command::convert;
    run_settings settings;
    std::string error; // set: what is wrong, said before the usage line
};

parsed_command_line parse_command_line(int argc, const char* const* argv);

// The usage line and the options, as --help prints them.
void say_help(report& out);

} // namespace celflip
