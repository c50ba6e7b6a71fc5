// The cycle of a converted picture: the picture taken from the run state
// (its pixel values, planes, colours and transparency), its ranges judged
// and read at the settings' clock and speed, and its loop planned over the
// registers its pixels show.
#include "cycle/picture_cycle.h"

#include <algorithm>
#include <cstring>

#include "convert/colour_ranges.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"
#include "render/cydraw.h"

namespace celflip {
namespace {

constexpr std::int32_t half_brite_planes = 6;
constexpr std::uint32_t half_brite_first = 32;
constexpr int ham_control_bits = 2;

bool named(const char* family, const char* name) {
    return family != nullptr && std::strcmp(family, name) == 0;
}

// A PBM's indexes, as the frame or beside it.
void take_chunky(const run_state& state, picture_cycle& cycle) {
    const frame_buffers& b = state.buffers;
    const bytes indexes = b.layout == pixel_format::indexes ? bytes{b.pixels} : bytes{b.indexes};
    const auto count = static_cast<std::size_t>(b.geometry.pixel_count);
    if (b.geometry.empty() || indexes.size() < count || !b.kind.palette) return;
    cycle.geometry = b.geometry;
    cycle.image.width = b.geometry.width;
    cycle.image.height = b.geometry.height;
    cycle.image.planes = 8;
    cycle.image.palette = *b.kind.palette;
    cycle.values.assign(indexes.begin(), indexes.begin() + static_cast<std::ptrdiff_t>(count));
    cycle.chunky = true;
    cycle.drawable = true;
}

// A planar picture of 1 to 8 planes (palette, EHB or HAM): its planes, and
// their values drawn as indexes.
void take_planar(const run_state& state, picture_cycle& cycle) {
    const picture_header& p = state.picture;
    const picture_geometry& g = p.geometry;
    if (p.stage != picture_stage::buffers_ready || g.empty() || g.planes < 1 ||
        g.planes > max_palette_planes)
        return;
    const bytes planar =
        state.walk.parity == 0 ? bytes{state.buffers.front} : bytes{state.buffers.back};
    if (!g.holds_planes(planar.size())) return;
    cycle.geometry = g;
    cycle.image = p.image;
    cycle.half_brite = p.ehb && !p.image.ham && g.planes == half_brite_planes;
    cycle.planar.assign(planar.begin(),
                        planar.begin() + static_cast<std::ptrdiff_t>(g.planar_bytes));
    if (p.masking == masking_has_mask)
        cycle.mask.assign(state.buffers.mask.begin(), state.buffers.mask.end());
    cycle.values.assign(static_cast<std::size_t>(g.pixel_count), 0);
    image_state values_only = p.image;
    values_only.ham = false;
    if (!cydraw(cycle.planar, g, values_only, {},
                make_target(cycle.values, pixel_format::indexes, g)))
        return;
    cycle.drawable = true;
}

// The registers whose colours reach the screen: every pixel value; an EHB
// half counts for its register; in HAM only control-00 pixels show a
// register (the others modify the colour to their left).
register_set shown_registers(const picture_cycle& cycle) {
    std::array<bool, 256> seen{};
    for (const std::uint8_t v : cycle.values) seen[v] = true;
    register_set shown;
    const int base_bits = cycle.geometry.planes - ham_control_bits;
    for (std::uint32_t v = 0; v < seen.size(); ++v) {
        if (!seen[v]) continue;
        if (cycle.image.ham)
            if ((v >> base_bits) != 0) continue;
        shown.add(cycle.half_brite && v >= half_brite_first ? v - half_brite_first : v);
    }
    return shown;
}

bool any_active(const std::vector<colour_range>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [](const colour_range& r) { return r.state == range_state::active; });
}

} // namespace

picture_cycle plan_picture_cycle(const run_state& state, const cycle_settings& settings) {
    picture_cycle cycle;
    range_context context = picture_range_context(state);
    context.clock_hz = settings.clock_hz;
    context.time_scale = settings.time_scale;
    cycle.ranges = read_colour_ranges(state.ranges, context);
    const input_description& d = state.description;
    const std::size_t frames = d.frame_jiffies.size();
    if (same_id(d.form_type, type_anim)) {
        cycle.still = still_animation;
        return cycle;
    }
    if (frames == 0) return cycle; // still_no_picture
    if (frames > 1) {
        cycle.still = still_several_pictures;
        return cycle;
    }
    if (named(d.family, "PBM"))
        take_chunky(state, cycle);
    else if (named(d.family, "ILBM") || named(d.family, "ACBM"))
        take_planar(state, cycle);
    const frame_kind& kind = state.buffers.kind;
    cycle.indexable = kind.indexable;
    cycle.has_alpha = kind.has_alpha;
    cycle.palette_size = kind.palette_size;
    cycle.transparent_index = kind.transparent_index;
    if (!cycle.drawable || !any_active(cycle.ranges)) {
        cycle.still = still_no_range;
        return cycle;
    }
    const picture_header& p = state.picture;
    if (!cycle.chunky && p.lines_rank > 0 && p.lines.height == p.image.height) {
        cycle.still = still_line_palettes;
        return cycle;
    }
    cycle.loop = plan_cycle_loop(cycle.ranges, cycle.image.palette, cycle.half_brite,
                                 shown_registers(cycle), settings.frame_cap);
    if (!cycle.loop.moves()) {
        cycle.still = still_nothing_shown;
        return cycle;
    }
    cycle.still = nullptr;
    cycle.delays = apng_delays(cycle.loop);
    cycle.moving = moving_registers(cycle.ranges, cycle.loop, cycle.half_brite);
    std::vector<colour_range> kept;
    for (const std::size_t i : cycle.loop.kept) kept.push_back(cycle.ranges[i]);
    const bool transparent_moves =
        cycle.transparent_index >= 0 &&
        cycle.moving.has(static_cast<std::uint32_t>(cycle.transparent_index));
    cycle.indexed =
        cycle.indexable && !cycle.image.ham && !has_fixed_colours(kept) && !transparent_moves;
    return cycle;
}

} // namespace celflip
