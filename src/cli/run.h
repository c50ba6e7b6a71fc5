#pragma once
// The whole program: the command line, then the run over its inputs.
#include "cli/collection.h"

namespace celflip {

// A file that runs longer is stopped when there are several inputs and
// --time-limit is not given: far past what any real picture or animation
// takes, short enough that a run over a collection goes on.
inline constexpr std::int64_t default_time_limit_seconds = 120;

// Returns the exit status.
int run(int argc, const char* const* argv, run_io& io);

} // namespace celflip
