// The colour ranges of the first picture, kept as the walk meets them.
#include "convert/colour_ranges.h"

#include <cstring>

#include "iff/chunk_ids.h"

namespace celflip {
namespace {

// True only for an exact string match; a null display mode never matches.
bool named(const char* mode, const char* name) {
    return mode != nullptr && std::strcmp(mode, name) == 0;
}

} // namespace

void keep_colour_range(run_state& state, const chunk& c) {
    const auto kind = colour_range_kind(c.id);
    // Chunks that are not ranges, and ranges met while nested_forms is above 1, are not kept.
    if (!kind || state.walk.nested_forms > 1) return;
    state.ranges.add(*kind, c.data);
}

range_context picture_range_context(const run_state& state) {
    const input_description& d = state.description;
    range_context context;
    context.pbm = same_id(d.form_type, type_pbm);
    // After a first frame is described, HAM and half-brite come from its display-mode name;
    // otherwise from the header flags read so far.
    if (d.has_picture) {
        const bool ham = named(d.display_mode, "HAM6") || named(d.display_mode, "HAM8");
        const bool half_brite = named(d.display_mode, "Extra-Half-Brite");
        context.registers = colour_registers(d.planes, ham, half_brite);
    } else {
        const picture_header& p = state.picture;
        // Prefer the planes of a made geometry; before one exists, fall back to the image header's
        // count.
        const std::int32_t planes = p.has_geometry() ? p.geometry.planes : p.image.planes;
        context.registers = colour_registers(planes, p.image.ham, p.ehb);
    }
    return context;
}

std::vector<colour_range> picture_ranges(const run_state& state) {
    return read_colour_ranges(state.ranges, picture_range_context(state));
}

} // namespace celflip
