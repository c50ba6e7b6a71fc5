// The colour-cycling model on its own: range chunks read and judged, the
// loop planned over a CMAP and a set of shown registers, its APNG delays,
// the report line and GrafX2's records (layout in fuzz_input.h). Besides the
// sanitizers' checks, the loop must be well formed: frames from 0, rising,
// within the cap; a whole loop ends at its period; every delay is at least
// 1/65535 s; and where a register map exists, drawing through it gives the
// palette of the rules.
#include <algorithm>
#include <cstdlib>

#include "decode/colour_cycle.h"
#include "decode/colour_ranges.h"
#include "decode/grafx2_ranges.h"
#include "decode/line_palettes.h"
#include "fuzz_input.h"

namespace {

using namespace celflip;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < fuzzing::cycle_prefix_bytes) return 0;
    const int planes = data[0];
    const std::uint8_t mode = data[1];
    const std::uint32_t cap = fuzzing::be_at(data + 2, 2) % fuzzing::cycle_most_frames + 1;
    register_set shown;
    for (std::uint32_t r = 0; r < 256; ++r)
        if ((data[4 + r / 8] >> (r % 8)) & 1) shown.add(r);
    const bool ham = (mode & fuzzing::cycle_ham) != 0;
    const bool half_brite = (mode & fuzzing::cycle_half_brite) != 0 && !ham && planes == 6;
    const range_context context{
        colour_registers(planes, ham, half_brite), (mode & fuzzing::cycle_pbm) != 0,
        (mode & fuzzing::cycle_pal_clock) != 0 ? pal_cycle_clock : ntsc_cycle_clock};
    palette_table cmap{};
    const int colours = 16 * ((mode >> 4) + 1);
    for (int r = 0; r < 256; ++r)
        cmap[static_cast<std::size_t>(r)] = {r % colours, (r % colours) / 2, 255 - r % colours};

    range_chunks chunks;
    for (std::size_t at = fuzzing::cycle_prefix_bytes; at + 2 <= size;) {
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        chunks.add(static_cast<range_kind>(data[at] % 3), bytes(data + at + 2, length));
        at += 2 + length;
    }
    const std::vector<colour_range> ranges = read_colour_ranges(chunks, context);
    const cycle_loop loop = plan_cycle_loop(ranges, cmap, half_brite, shown, cap);

    check(!loop.starts.empty() && loop.starts.front() == fraction{});
    check(loop.starts.size() <= cap);
    for (std::size_t j = 0; j + 1 < loop.starts.size(); ++j)
        check(compare(loop.starts[j], loop.starts[j + 1]) < 0);
    if (loop.moves()) check(compare(loop.starts.back(), loop.end) < 0);
    if (!loop.kept.empty() && !loop.cut) check(loop.period_known && loop.end == loop.period);
    const std::vector<frame_delay> delays = apng_delays(loop);
    check(delays.size() == loop.starts.size());
    for (const frame_delay& d : delays) check(d.num >= 1 && d.den >= 1);
    check(loop.cut == !cut_report_line(loop).empty());
    check(grafx2_ranges_chunk(ranges).size() <= grafx2_most_ranges * grafx2_range_bytes);
    (void)moving_registers(ranges, loop, half_brite);

    if (!has_fixed_colours(ranges)) {
        palette_table drawn = cmap;
        if (half_brite) refresh_half_brite(drawn);
        for (std::size_t j = 0; j < loop.starts.size() && j < 8; ++j) {
            const palette_table p = palette_at(ranges, cmap, half_brite, loop.starts[j]);
            const register_map map = register_map_at(ranges, half_brite, loop.starts[j]);
            for (std::size_t r = 0; r < 256; ++r)
                check(drawn[map[r]].r == p[r].r && drawn[map[r]].g == p[r].g &&
                      drawn[map[r]].b == p[r].b);
        }
    }
    return 0;
}
