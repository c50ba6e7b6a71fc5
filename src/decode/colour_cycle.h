#pragma once
// Colour cycling over time: the palette a picture shows at a time t, the
// loop a cycling picture makes, and the delays of that loop's frames in an
// animated PNG. Pure functions over the ranges of decode/colour_ranges.h and
// the picture's CMAP; nothing is drawn here.
//
// The model, and the choices made where players of these files disagree:
// * Every range runs on its own clock from t = 0 and makes step k at k x
//   step (seconds, exact); at the instant of a step the new colours hold.
// * The palette at t starts from the CMAP (registers it leaves out black)
//   and applies the active ranges in file order, each rotating the palette
//   the earlier ones left. This is the export model of Monte Media and
//   PyDPainter; where ranges overlap players disagree (low confidence that
//   DPaint matches), but rare files overlap (skywave4.iff: register 15).
// * Extra-Half-Brite: registers 32-63 are the halves of 0-31 taken after the
//   ranges have turned, as the hardware derives them from live registers.
// * HAM: the base registers cycle; a caller draws HAM frames again in true
//   colour from palette_at(), since a base register changes whole rows.
//
// Who calls what:
// * convert handlers (src/convert): read_colour_ranges() once the picture's
//   header chunks are known; the ranges go into the description, and into
//   a still PNG through grafx2_ranges.h.
// * C API (src/api): palette_at() for "the palette at t", register_map_at()
//   to draw an indexed frame with the picture's own palette, and
//   plan_cycle_loop() for the frame list of "the frame at t" callers.
// * command line, --cycle with --format apng or png: plan_cycle_loop() with
//   the registers the picture's pixels use, one frame per loop.starts entry
//   drawn with register_map_at() (or palette_at() for HAM and DRNG colour
//   cells), apng_delays() for fcTL, cut_report_line() when loop.cut.
// * the page: palette_at() each animation frame (t in ms as {ms, 1000}) and
//   moving_registers() to repaint only the pixels on registers that move.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/exact_time.h"
#include "core/image.h"
#include "decode/colour_ranges.h"

namespace celflip {

// The loop's frame cap: 1000 by default; plan_cycle_loop() takes at most
// 8191, which keeps every step instant it forms within 64 bits (a CCRT step
// is below 2^51 microseconds).
inline constexpr std::uint32_t default_cycle_frames = 1000;
inline constexpr std::uint32_t max_cycle_frames = 8191;

// The steps an active range has made by time t: floor(t / step). 0 for a
// range that is not active.
std::uint64_t steps_at(const colour_range& range, const fraction& t);

// The colours of all 256 registers at time t: `cmap` turned by every active
// range in file order; with `half_brite`, 32-63 made the halves of 0-31.
palette_table palette_at(std::span<const colour_range> ranges, const palette_table& cmap,
                         bool half_brite, const fraction& t);

// f_t: at time t register r shows the CMAP colour of register map[r]. An
// indexed frame drawn with map[v] for each pixel value v, through the
// picture's own palette, shows the colours of palette_at(). With
// `half_brite`, map[32 + r] = 32 + map[r]. Only for ranges without DColor
// cells (see has_fixed_colours): their colours are in no register.
using register_map = std::array<std::uint8_t, 256>;
register_map register_map_at(std::span<const colour_range> ranges, bool half_brite,
                             const fraction& t);

// Whether an active DRNG holds DColor cells: then register_map_at() cannot
// describe the frames, which need true colour (or free palette entries).
bool has_fixed_colours(std::span<const colour_range> ranges);

// One loop of the cycle, as far as it is written.
struct cycle_loop {
    // The ranges (indexes, file order) that can change a shown pixel; the
    // others turn only registers no pixel shows, or colours all equal.
    std::vector<std::size_t> kept;
    // T, the least common multiple of the kept ranges' cycles (positions x
    // step): after T every kept range is back where it began. Not known when
    // it does not fit 64 bits (then the loop is cut).
    bool period_known = false;
    fraction period{};
    // Distinct step instants in [0, T), 0 included: the frames of one whole
    // loop before equal neighbours are merged. 0 when not known (T not
    // known, or more than 12 distinct step times to count over).
    std::uint64_t instants = 0;
    // The written frames: frame j shows palette_at(starts[j]) from starts[j]
    // to starts[j + 1], the last one to `end`. Consecutive step instants
    // whose shown colours are equal make one frame.
    std::vector<fraction> starts{fraction{}};
    fraction end{};
    // More step instants than the cap in one loop (or T not known): the
    // written frames are those of the first `frame_cap` instants, and the
    // animation jumps back to frame 0 at `end`.
    bool cut = false;
    std::uint32_t frame_cap = default_cycle_frames;

    // Whether the picture visibly cycles: more than one frame.
    bool moves() const { return starts.size() > 1; }
};

// Plans the loop. `shown` holds the registers whose colours reach the
// screen, which the caller finds from the decoded pixels:
// * a palette picture: every pixel value;
// * Extra-Half-Brite: a value v of 32-63 counts as register v - 32;
// * HAM: only the values of control-00 pixels (the base registers shown);
// * true colour: none (no range can be active there anyway).
// A range is left out when none of its registers is shown or its colours
// are all equal, and it shares no register with another active range.
// `frame_cap` is clamped to 1..max_cycle_frames.
cycle_loop plan_cycle_loop(std::span<const colour_range> ranges, const palette_table& cmap,
                           bool half_brite, const register_set& shown,
                           std::uint32_t frame_cap = default_cycle_frames);

// The registers of the kept ranges (and with `half_brite` their halves):
// the pixels that change from frame to frame.
register_set moving_registers(std::span<const colour_range> ranges, const cycle_loop& loop,
                              bool half_brite);

// The delays of the loop's frames (sixteen_bit_delays of core/exact_time.h
// over the frames' starts and the loop's end): exact where they fit APNG's
// 16-bit terms (every real picture examined: denominators 30 to 61425),
// else aimed at each frame's exact end, without drift.
std::vector<frame_delay> apng_delays(const cycle_loop& loop);

// The report line for a cut loop, "cycle loop of N frames (T s) cut to M
// frames (t s)", seconds to the millisecond. N reads "more than" the cap
// when it is not known, and "(T s)" is left out when T is not. Empty when
// the loop is whole.
std::string cut_report_line(const cycle_loop& loop);

} // namespace celflip
