// Reading CRNG, CCRT and DRNG chunks into one record each, and judging them.
// The checks run in a fixed order, so that a range with several faults
// always gives the same reason; the first check that decides ends it.
#include "decode/colour_ranges.h"

#include "iff/chunk_ids.h"

namespace celflip {
namespace {

// The CRNG data's 8 bytes; offset 0, the pad word, is never read, so garbage there cannot decide a
// range.
constexpr std::size_t crng_bytes = 8;
constexpr std::size_t crng_at_rate = 2, crng_at_flags = 4, crng_at_low = 6, crng_at_high = 7;

// The CCRT data's 14 bytes; the 2 pad bytes after the microseconds are not read.
constexpr std::size_t ccrt_bytes = 14;
constexpr std::size_t ccrt_at_direction = 0, ccrt_at_start = 2, ccrt_at_end = 3,
                      ccrt_at_seconds = 4, ccrt_at_microseconds = 8;
// Only ccrt_down gives range_turn::down in read_ccrt; every other direction value gives up, and
// the checks that follow keep 0 and bad values from ever becoming active.
constexpr std::int32_t ccrt_down = 1, ccrt_up = -1, ccrt_still = 0;
constexpr std::uint64_t microseconds_a_second = 1000000;

// A DRNG is an 8-byte head, then ntrue 4-byte DColor records, then nregs 2-byte DIndex records:
// with ntrue 2 and nregs 3 the DIndex records start at 16 and the chunk needs 22 bytes.
constexpr std::size_t drng_head_bytes = 8, drng_colour_bytes = 4, drng_index_bytes = 2;
constexpr std::size_t drng_at_min = 0, drng_at_max = 1, drng_at_rate = 2, drng_at_flags = 4,
                      drng_at_ntrue = 6, drng_at_nregs = 7;
// Within a DColor record: cell, red, green, blue; within a DIndex: cell, register.
constexpr std::size_t cell_at_number = 0, cell_at_colour = 1, cell_at_register = 1;
// DPaint IV sets the active bit only for a range of at least two records.
constexpr std::size_t drng_least_records = 2;

constexpr std::int32_t most_palette_planes = 8;
constexpr std::int32_t half_brite_planes = 6, half_brite_registers = 32;
constexpr std::int32_t ham6_planes = 6, ham8_planes = 8, ham6_registers = 16, ham8_registers = 64;

// Seconds a step is 16384 / (clock x rate): rate 16384 at 60 Hz gives 1/60 s, rate 8192 gives 1/30
// s. Rate 0 gives the zero fraction, a range that never steps; a clock of 0 or below falls back to
// 60 Hz.
fraction rate_step(std::uint16_t rate, std::int32_t clock_hz) {
    if (rate == 0) return {};
    const std::uint64_t clock = clock_hz > 0 ? static_cast<std::uint64_t>(clock_hz)
                                             : static_cast<std::uint64_t>(ntsc_cycle_clock);
    return make_fraction(rate_step_a_tick, clock * rate);
}

// When the product with time_scale does not fit, the step becomes 0, so the range never steps.
fraction scaled(const fraction& step, const range_context& context) {
    return multiply(step, context.time_scale).value_or(fraction{});
}

// Takes the range by value so the fields read so far stay in the record for reporting; only the
// state and the reason change.
colour_range ignored(colour_range range, const char* why) {
    range.state = range_state::ignored;
    range.why_ignored = why;
    return range;
}

// The last two checks of CRNG and CCRT: low = high names no cycle; low above
// high and a register past the palette are damage.
colour_range judge_registers(colour_range range, std::int32_t registers) {
    // Returns the state unchanged, which is inactive for a freshly read range. Low above high is
    // tested before the palette bound, so a range with both faults reports low above high.
    if (range.low == range.high) return range;
    if (range.low > range.high) return ignored(range, range_low_above_high);
    // With 0 registers (true colour) every range that gets here is past the palette.
    if (range.high >= registers) return ignored(range, range_past_palette);
    range.state = range_state::active;
    return range;
}

// The fields and the step are filled before any check, so an ignored or inactive range still
// carries them.
colour_range read_crng(bytes data, const range_context& context) {
    colour_range range;
    range.kind = range_kind::crng;
    range.rate = be16_at(data, crng_at_rate);
    range.flags = be16_at(data, crng_at_flags);
    range.low = u8_at(data, crng_at_low);
    range.high = u8_at(data, crng_at_high);
    range.turn = (range.flags & range_flag_reverse) != 0 ? range_turn::down : range_turn::up;
    range.step = scaled(rate_step(range.rate, context.clock_hz), context);
    // The size check comes first among the checks, so a short chunk always reports "short chunk"
    // whatever its other fields hold.
    if (data.size() < crng_bytes) return ignored(range, range_short_chunk);
    // Every uninitialised CRNG seen in real files had reserved bits set; a
    // garbage pad word alone occurs on plausible ranges and is kept.
    if ((range.flags & ~(range_flag_active | range_flag_reverse)) != 0)
        return ignored(range, range_reserved_flags);
    if (range.rate > rate_step_a_tick) return ignored(range, range_rate_out_of_range);
    // PC DPaint's PBM files leave the bit clear on ranges that cycle and mark
    // unused ones with rate 0 (which the next check catches). Medium
    // confidence: no PBM file examined had a rate above 0.
    if ((range.flags & range_flag_active) == 0 && !context.pbm) return range;
    // Rate 36 or below ends here inactive, with no register check; rate 37 goes on to
    // judge_registers.
    if (range.rate <= rate_no_rate) return range;
    return judge_registers(range, context.registers);
}

colour_range read_ccrt(bytes data, const range_context& context) {
    colour_range range;
    range.kind = range_kind::ccrt;
    range.direction = as_signed16(be16_at(data, ccrt_at_direction));
    range.low = u8_at(data, ccrt_at_start);
    range.high = u8_at(data, ccrt_at_end);
    range.seconds = as_signed32(be32_at(data, ccrt_at_seconds));
    range.microseconds = as_signed32(be32_at(data, ccrt_at_microseconds));
    // Direction 1 turns down, as in the header's note on CCRT.
    range.turn = range.direction == ccrt_down ? range_turn::down : range_turn::up;
    // The step is formed only from non-negative times: 0 s and 500000 us give 1/2 s. Both 0 give
    // step 0, which the check further down makes inactive.
    if (range.seconds >= 0 && range.microseconds >= 0)
        range.step =
            scaled(make_fraction(static_cast<std::uint64_t>(range.seconds) * microseconds_a_second +
                                     static_cast<std::uint64_t>(range.microseconds),
                                 microseconds_a_second),
                   context);
    if (data.size() < ccrt_bytes) return ignored(range, range_short_chunk);
    if (range.direction != ccrt_down && range.direction != ccrt_up && range.direction != ccrt_still)
        return ignored(range, range_bad_direction);
    if (range.seconds < 0 || range.microseconds < 0) return ignored(range, range_negative_time);
    // A still or never-stepping CCRT is inactive without a register check.
    if (range.direction == ccrt_still || range.step.num == 0) return range;
    return judge_registers(range, context.registers);
}

colour_range read_drng(bytes data, const range_context& context) {
    colour_range range;
    range.kind = range_kind::drng;
    range.turn = range_turn::cells;
    range.low = u8_at(data, drng_at_min);
    range.high = u8_at(data, drng_at_max);
    range.rate = be16_at(data, drng_at_rate);
    range.flags = be16_at(data, drng_at_flags);
    range.step = scaled(rate_step(range.rate, context.clock_hz), context);
    const std::size_t ntrue = u8_at(data, drng_at_ntrue), nregs = u8_at(data, drng_at_nregs);
    const std::size_t colours_at = drng_head_bytes;
    const std::size_t indexes_at = colours_at + drng_colour_bytes * ntrue;
    // Bounds every record before any is read, so the loop below reads only inside the data.
    if (!has_bytes(data, 0, indexes_at + drng_index_bytes * nregs))
        return ignored(range, range_short_chunk);
    // DRNG allows only bit 0; the reverse bit counts as reserved here.
    if ((range.flags & ~range_flag_active) != 0) return ignored(range, range_reserved_flags);
    if (range.rate > rate_step_a_tick) return ignored(range, range_rate_out_of_range);
    if (range.low > range.high) return ignored(range, range_min_above_max);

    // The records, placed by cell number: at most one a cell, so at most 256.
    std::array<std::int32_t, 256> record_in_cell;
    // -1 marks a cell with no record yet.
    record_in_cell.fill(-1);
    std::vector<range_cell> records;
    records.reserve(ntrue + nregs);
    // DColor records come first (i below ntrue), then DIndex records, each at its own offset.
    for (std::size_t i = 0; i < ntrue + nregs; ++i) {
        const bool fixed = i < ntrue;
        const std::size_t at = fixed ? colours_at + drng_colour_bytes * i
                                     : indexes_at + drng_index_bytes * (i - ntrue);
        range_cell cell;
        cell.number = u8_at(data, at + cell_at_number);
        cell.fixed = fixed;
        if (fixed)
            for (std::size_t c = 0; c < cell.colour.size(); ++c)
                cell.colour[c] = u8_at(data, at + cell_at_colour + c);
        else
            cell.reg = u8_at(data, at + cell_at_register);
        // A record outside min..max or a repeated cell ignores the whole range; range.cells stays
        // empty since it is filled only after the loop.
        if (cell.number < range.low || cell.number > range.high)
            return ignored(range, range_cell_outside);
        if (record_in_cell[cell.number] >= 0) return ignored(range, range_cell_twice);
        record_in_cell[cell.number] = static_cast<std::int32_t>(records.size());
        records.push_back(cell);
    }
    // Walking the table by cell number puts the cells in rising cell order whatever the file
    // order: records for cells 5 then 2 give cells 2, 5. Cells without a record are skipped.
    for (const std::int32_t r : record_in_cell)
        if (r >= 0) range.cells.push_back(records[static_cast<std::size_t>(r)]);

    // Inactive when the active bit is clear (no PBM exception here), the rate is "no rate", no
    // DIndex record exists to write a register, or fewer than two records are held.
    if ((range.flags & range_flag_active) == 0 || range.rate <= rate_no_rate || nregs == 0 ||
        ntrue + nregs < drng_least_records)
        return range;
    // Only DIndex registers are bounded by the palette; DColor cells name no register.
    for (const range_cell& cell : range.cells)
        if (!cell.fixed && cell.reg >= context.registers) return ignored(range, range_past_palette);
    range.state = range_state::active;
    return range;
}

} // namespace

// HAM is tested before Extra-Half-Brite, so HAM6 gives 16 even with the half-brite flag set.
// Otherwise 5 planes gives 32; 0 planes, or more than 8, gives 0.
std::int32_t colour_registers(std::int32_t planes, bool ham, bool half_brite) {
    if (ham && planes == ham6_planes) return ham6_registers;
    if (ham && planes == ham8_planes) return ham8_registers;
    if (half_brite && !ham && planes == half_brite_planes) return half_brite_registers;
    if (planes < 1 || planes > most_palette_planes) return 0;
    return std::int32_t{1} << planes;
}

std::optional<range_kind> colour_range_kind(const fourcc& id) {
    if (same_id(id, id_crng)) return range_kind::crng;
    if (same_id(id, id_ccrt)) return range_kind::ccrt;
    if (same_id(id, id_drng)) return range_kind::drng;
    return std::nullopt;
}

colour_range read_colour_range(range_kind kind, bytes data, const range_context& context) {
    switch (kind) {
    case range_kind::crng:
        return read_crng(data, context);
    case range_kind::ccrt:
        return read_ccrt(data, context);
    case range_kind::drng:
        return read_drng(data, context);
    }
    // Reached only for a value outside the enum; gives a default, inactive CRNG record.
    return {};
}

void range_chunks::add(range_kind kind, bytes data) {
    // Past the cap the chunk is not held, only counted.
    if (held.size() < max_colour_ranges)
        held.emplace_back(kind, data);
    else
        ++left_out;
}

// One record per held chunk, in the order add() received them.
std::vector<colour_range> read_colour_ranges(const range_chunks& chunks,
                                             const range_context& context) {
    std::vector<colour_range> out;
    out.reserve(chunks.held.size());
    for (const auto& [kind, data] : chunks.held)
        out.push_back(read_colour_range(kind, data, context));
    return out;
}

std::uint32_t cycle_positions(const colour_range& range) {
    // For DRNG only the cells holding a record count, so gaps shorten the cycle.
    if (range.kind == range_kind::drng) return static_cast<std::uint32_t>(range.cells.size());
    // Low 4 and high 7 give 4 positions; low above high gives 0, which keeps the range from being
    // active in colour_cycle.
    return range.high >= range.low ? static_cast<std::uint32_t>(range.high - range.low + 1) : 0;
}

register_set range_registers(const colour_range& range) {
    register_set set;
    // DColor cells add nothing, as they hold a colour in no register.
    if (range.kind == range_kind::drng) {
        for (const range_cell& cell : range.cells)
            if (!cell.fixed) set.add(cell.reg);
    } else {
        for (std::int32_t r = range.low; r <= range.high; ++r)
            set.add(static_cast<std::uint32_t>(r));
    }
    return set;
}

} // namespace celflip
