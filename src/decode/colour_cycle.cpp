// The palette at a time, the loop of a cycling picture and its APNG delays.
// A step of a range, with n positions and s steps made (mod n):
//   up:    register r shows the colour of low + ((r - low - s) mod n)
//   down:  register r shows the colour of low + ((r - low + s) mod n)
//   cells: the records in rising cell number form a sequence of m values
//          (a DIndex cell's value is its register's colour as the range
//          finds it, a DColor cell's its colour); position p takes the
//          value of position (p - s) mod m, and each DIndex cell writes its
//          value into its register, in cell order (so a register in several
//          cells takes its highest cell's value). Empty cells are skipped:
//          no source says what a gap does while cycling (low confidence).
#include "decode/colour_cycle.h"

#include <algorithm>
#include <bit>

#include "decode/line_palettes.h"

namespace celflip {
namespace {

constexpr std::uint32_t registers_in_all = 256;
constexpr std::uint32_t half_brite_first = 32;
// Inclusion-exclusion over the distinct step times counts the instants of
// a loop; past this many it is not tried (2^12 subsets).
constexpr std::size_t most_counted_step_times = 12;

bool active(const colour_range& range) {
    return range.state == range_state::active && range.step.num != 0 && cycle_positions(range) > 0;
}

bool holds_fixed_colours(const colour_range& range) {
    return std::any_of(range.cells.begin(), range.cells.end(),
                       [](const range_cell& c) { return c.fixed; });
}

bool same(const rgb& a, const rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

rgb colour_of(const range_cell& cell) {
    return {cell.colour[0], cell.colour[1], cell.colour[2]};
}

// Turns `regs` (colours, or the registers whose CMAP colour each shows) by
// `steps` steps of an active range; `fixed(cell)` is a DColor cell's value.
template <class Value, class Fixed>
void turn(const colour_range& range, std::uint64_t steps, std::array<Value, 256>& regs,
          Fixed fixed) {
    const std::uint32_t n = cycle_positions(range);
    const auto s = static_cast<std::ptrdiff_t>(steps % n);
    if (range.turn != range_turn::cells) {
        const auto first = regs.begin() + range.low, last = regs.begin() + range.high + 1;
        if (range.turn == range_turn::up)
            std::rotate(first, last - s, last);
        else
            std::rotate(first, first + s, last);
        return;
    }
    std::array<Value, 256> values{};
    for (std::size_t p = 0; p < n; ++p) {
        const range_cell& cell = range.cells[p];
        values[p] = cell.fixed ? fixed(cell) : regs[cell.reg];
    }
    for (std::size_t p = 0; p < n; ++p) {
        const range_cell& cell = range.cells[p];
        if (!cell.fixed) regs[cell.reg] = values[(p + n - static_cast<std::size_t>(s)) % n];
    }
}

// Whether the colours a range turns are all one colour, so that turning
// them changes nothing (ranges that share no register with another).
bool all_one_colour(const colour_range& range, const palette_table& cmap) {
    std::vector<rgb> values;
    if (range.kind == range_kind::drng) {
        for (const range_cell& cell : range.cells)
            values.push_back(cell.fixed ? colour_of(cell) : cmap[cell.reg]);
    } else {
        for (std::int32_t r = range.low; r <= range.high; ++r)
            values.push_back(cmap[static_cast<std::size_t>(r)]);
    }
    return std::all_of(values.begin(), values.end(),
                       [&](const rgb& v) { return same(v, values.front()); });
}

std::vector<std::size_t> kept_ranges(std::span<const colour_range> ranges,
                                     const palette_table& cmap, const register_set& shown) {
    std::vector<register_set> writes(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
        if (active(ranges[i])) writes[i] = range_registers(ranges[i]);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!active(ranges[i])) continue;
        bool shares = false;
        for (std::size_t j = 0; j < ranges.size() && !shares; ++j)
            shares = j != i && writes[i].meets(writes[j]);
        if (shares || (writes[i].meets(shown) && !all_one_colour(ranges[i], cmap)))
            kept.push_back(i);
    }
    return kept;
}

// The distinct step instants in [0, T) of ranges with these step times:
// multiples of any of them, counted by inclusion and exclusion (the
// instants common to a set of step times are the multiples of their least
// common multiple, which divides T). 0 when not counted.
std::uint64_t count_instants(const std::vector<fraction>& steps, const fraction& period) {
    const std::size_t k = steps.size();
    if (k == 0 || k > most_counted_step_times) return 0;
    std::vector<fraction> common(std::size_t{1} << k);
    std::uint64_t added = 0, taken = 0;
    for (std::size_t set = 1; set < common.size(); ++set) {
        const std::size_t lowest = static_cast<std::size_t>(std::countr_zero(set));
        const std::size_t rest = set & (set - 1);
        if (rest == 0) {
            common[set] = steps[lowest];
        } else {
            const auto l = lcm(common[rest], steps[lowest]);
            if (!l) return 0;
            common[set] = *l;
        }
        const std::uint64_t count = floor_quotient(period, common[set]);
        std::uint64_t& total = std::popcount(set) % 2 == 1 ? added : taken;
        if (total > UINT64_MAX - count) return 0;
        total += count;
    }
    return added - taken;
}

bool same_shown_colours(const palette_table& a, const palette_table& b, const register_set& shown) {
    for (std::uint32_t r = 0; r < registers_in_all; ++r)
        if (shown.has(r) && !same(a[r], b[r])) return false;
    return true;
}

} // namespace

std::uint64_t steps_at(const colour_range& range, const fraction& t) {
    return active(range) ? floor_quotient(t, range.step) : 0;
}

palette_table palette_at(std::span<const colour_range> ranges, const palette_table& cmap,
                         bool half_brite, const fraction& t) {
    palette_table regs = cmap;
    for (const colour_range& range : ranges)
        if (active(range)) turn(range, steps_at(range, t), regs, colour_of);
    if (half_brite) refresh_half_brite(regs);
    return regs;
}

register_map register_map_at(std::span<const colour_range> ranges, bool half_brite,
                             const fraction& t) {
    register_map map;
    for (std::uint32_t r = 0; r < registers_in_all; ++r) map[r] = static_cast<std::uint8_t>(r);
    for (const colour_range& range : ranges)
        if (active(range) && !holds_fixed_colours(range))
            turn(range, steps_at(range, t), map, [](const range_cell&) { return std::uint8_t{0}; });
    if (half_brite)
        for (std::uint32_t r = 0; r < half_brite_first; ++r)
            map[half_brite_first + r] = static_cast<std::uint8_t>(half_brite_first + map[r]);
    return map;
}

bool has_fixed_colours(std::span<const colour_range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [](const colour_range& range) {
        return active(range) && holds_fixed_colours(range);
    });
}

cycle_loop plan_cycle_loop(std::span<const colour_range> ranges, const palette_table& cmap,
                           bool half_brite, const register_set& shown, std::uint32_t frame_cap) {
    cycle_loop loop;
    loop.frame_cap = std::clamp<std::uint32_t>(frame_cap, 1, max_cycle_frames);
    loop.kept = kept_ranges(ranges, cmap, shown);
    if (loop.kept.empty()) return loop;

    // T, and the distinct step times (ranges with the same one step together).
    std::optional<fraction> period;
    std::vector<fraction> steps;
    bool first = true;
    for (const std::size_t i : loop.kept) {
        const colour_range& range = ranges[i];
        const auto cycle = multiply(range.step, cycle_positions(range));
        if (first)
            period = cycle;
        else if (period && cycle)
            period = lcm(*period, *cycle);
        else
            period.reset();
        first = false;
        if (std::find(steps.begin(), steps.end(), range.step) == steps.end())
            steps.push_back(range.step);
    }
    loop.period_known = period.has_value();
    if (period) {
        loop.period = *period;
        loop.instants = count_instants(steps, *period);
    }

    // The step instants in rising order, merged from the multiples of each
    // step time: next[k] is the multiple of steps[k] not yet passed. At most
    // frame_cap + 1 instants are formed, each below 2^64 in lowest terms.
    std::vector<std::uint64_t> next(steps.size(), 1);
    palette_table shown_before = palette_at(ranges, cmap, half_brite, fraction{});
    std::uint32_t instants_seen = 1;
    for (;;) {
        std::optional<fraction> instant;
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const auto at = multiply(steps[k], next[k]);
            if (at && (!instant || compare(*at, *instant) < 0)) instant = at;
        }
        if (!instant) { // cannot happen below max_cycle_frames; ends the loop all the same
            loop.cut = true;
            loop.end = loop.starts.back();
            break;
        }
        if (period && compare(*instant, *period) >= 0) {
            loop.end = *period;
            break;
        }
        if (instants_seen == loop.frame_cap) {
            loop.cut = true;
            loop.end = *instant;
            break;
        }
        ++instants_seen;
        for (std::size_t k = 0; k < steps.size(); ++k)
            if (multiply(steps[k], next[k]) == instant) ++next[k];
        const palette_table now = palette_at(ranges, cmap, half_brite, *instant);
        if (!same_shown_colours(shown_before, now, shown)) {
            loop.starts.push_back(*instant);
            shown_before = now;
        }
    }
    return loop;
}

register_set moving_registers(std::span<const colour_range> ranges, const cycle_loop& loop,
                              bool half_brite) {
    register_set moving;
    for (const std::size_t i : loop.kept) {
        const register_set writes = range_registers(ranges[i]);
        for (std::uint32_t r = 0; r < registers_in_all; ++r) {
            if (!writes.has(r)) continue;
            moving.add(r);
            if (half_brite && r < half_brite_first) moving.add(half_brite_first + r);
        }
    }
    return moving;
}

std::vector<frame_delay> apng_delays(const cycle_loop& loop) {
    std::vector<fraction> boundaries = loop.starts;
    boundaries.push_back(loop.end);
    return sixteen_bit_delays(boundaries);
}

std::string cut_report_line(const cycle_loop& loop) {
    if (!loop.cut) return {};
    std::string line = "cycle loop of ";
    line += loop.instants != 0 ? std::to_string(loop.instants)
                               : "more than " + std::to_string(loop.frame_cap);
    line += " frames";
    if (loop.period_known) line += " (" + seconds_text(loop.period) + " s)";
    line += " cut to " + std::to_string(loop.starts.size()) + " frames (" + seconds_text(loop.end) +
            " s)";
    return line;
}

} // namespace celflip
