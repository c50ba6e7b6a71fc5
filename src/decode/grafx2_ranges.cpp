// GrafX2's crNg records from the ranges that cycle.
#include "decode/grafx2_ranges.h"

#include <algorithm>
#include <optional>

namespace celflip {
namespace {

// Builds the data of a crNg chunk from colour ranges. grafx2_ranges_chunk walks the ranges in
// order, asks record_for for each one's record, and appends it as six big-endian bytes. record_for
// keeps only active ranges and converts each by kind: a CRNG as stored, a CCRT with a rate worked
// out from its step fraction, and a DRNG through from_cells.
constexpr std::uint64_t ticks_a_second = 60; // rates count ticks of a 60 Hz clock

struct grafx2_range {
    std::uint16_t rate = 0, flags = 0;
    std::uint8_t low = 0, high = 0;
};

std::uint16_t flags_for(range_turn turn) {
    return static_cast<std::uint16_t>(range_flag_active |
                                      (turn == range_turn::down ? range_flag_reverse : 0));
}

// A DRNG as low..high when its cells hold registers that rise or fall by one.
std::optional<grafx2_range> from_cells(const colour_range& range) {
    const auto& cells = range.cells;
    // A single cell gives no direction, so ranges with fewer than two cells are dropped.
    if (cells.size() < 2) return std::nullopt;
    const int first = cells.front().reg, last = cells.back().reg;
    // The direction comes from the end cells. For example, cells 5, 4, 3 give by = -1, each cell
    // must then equal 5 - p, and the record is low 3, high 5, reversed.
    const int by = last > first ? 1 : -1;
    for (std::size_t p = 0; p < cells.size(); ++p)
        if (cells[p].fixed || cells[p].reg != first + by * static_cast<int>(p)) return std::nullopt;
    return grafx2_range{range.rate, flags_for(by > 0 ? range_turn::up : range_turn::down),
                        static_cast<std::uint8_t>(std::min(first, last)),
                        static_cast<std::uint8_t>(std::max(first, last))};
}

std::optional<grafx2_range> record_for(const colour_range& range) {
    if (range.state != range_state::active) return std::nullopt;
    const auto low = static_cast<std::uint8_t>(range.low),
               high = static_cast<std::uint8_t>(range.high);
    switch (range.kind) {
    case range_kind::crng:
        return grafx2_range{range.rate, flags_for(range.turn), low, high};
    case range_kind::ccrt: {
        // 16384 / (60 x num / den) = 16384 den / (60 num); num is below 2^51.
        const fraction rate =
            make_fraction(rate_step_a_tick * range.step.den, ticks_a_second * range.step.num);
        // The lower bound of 1 keeps a very slow step from rounding to a rate of 0.
        const std::uint64_t rounded =
            std::clamp<std::uint64_t>(round_product(rate, 1), 1, rate_step_a_tick);
        return grafx2_range{static_cast<std::uint16_t>(rounded), flags_for(range.turn), low, high};
    }
    case range_kind::drng:
        return from_cells(range);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::uint8_t> grafx2_ranges_chunk(std::span<const colour_range> ranges) {
    std::vector<std::uint8_t> data;
    for (const colour_range& range : ranges) {
        // Stops at 16 records (96 bytes); ranges after that are not examined.
        if (data.size() == grafx2_most_ranges * grafx2_range_bytes) break;
        const auto r = record_for(range);
        if (!r) continue;
        data.insert(data.end(), {static_cast<std::uint8_t>(r->rate >> 8),
                                 static_cast<std::uint8_t>(r->rate & 0xFF),
                                 static_cast<std::uint8_t>(r->flags >> 8),
                                 static_cast<std::uint8_t>(r->flags & 0xFF), r->low, r->high});
    }
    return data;
}

} // namespace celflip
