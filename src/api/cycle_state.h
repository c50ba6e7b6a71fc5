#pragma once
// What the C API keeps for colour cycling beside a decoder: the records of
// the description's ranges and the planned cycle, each pointing into the
// vectors here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "cycle/picture_cycle.h"

namespace celflip {

struct api_cycle_state {
    std::vector<celflip_range> ranges;
    std::vector<celflip_range_cell> cells;
    // The plan, once celflip_cycle_plan has made one.
    std::unique_ptr<picture_cycle> cycle;
    celflip_cycle record{};
    std::vector<celflip_cycle_frame> frames;
    std::string cut_line;
    std::vector<std::uint8_t> mask; // a drawn frame's mask plane, a byte a pixel
};

struct run_state;

// Fills the description's ranges from the run state's (at 60 Hz).
void describe_ranges(const run_state& state, api_cycle_state& cycling, celflip_description& out);

} // namespace celflip
