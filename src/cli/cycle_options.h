#pragma once
// The command line's options of colour cycling and speed: --cycle-frames N
// (1 to 8191), --cycle-clock 50|60 and --speed FACTOR (a decimal number of
// at most three decimals, from 0.001 to 1000, such as 2, 0.5 or 1.25, read
// exactly). --cycle itself takes no value.
#include <string_view>

#include "cli/options.h"

namespace celflip {

inline constexpr std::uint32_t most_cycle_frames = 8191;

// Whether `name` is one of the three options that take a value.
bool is_cycle_option(std::string_view name);

// Reads its value into `options`; false for a value it does not take.
bool parse_cycle_option(std::string_view name, std::string_view value, convert_options& options);

} // namespace celflip
