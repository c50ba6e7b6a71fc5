#pragma once
// The command line's options of colour cycling and speed: --cycle-frames N
// (1 to 8191), --cycle-clock 50|60 and --speed FACTOR (a decimal number of
// at most three decimals, from 0.001 to 1000, such as 2, 0.5 or 1.25, read
// exactly). --cycle itself takes no value.
#include <string>
#include <string_view>

#include "cli/options.h"

namespace celflip {

inline constexpr std::uint32_t most_cycle_frames = 8191;

// Each reads its option's value into `options`: an empty text, or what is
// wrong with the value (said before the usage line).
std::string set_cycle_frames(convert_options& options, std::string_view value);
std::string set_cycle_clock(convert_options& options, std::string_view value);
std::string set_speed(convert_options& options, std::string_view value);

} // namespace celflip
