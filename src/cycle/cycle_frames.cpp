// The frames of a cycle: the palette and register map at t, and the frame
// drawn at t, through the map (indexes) or in colours.
#include <algorithm>

#include "cycle/picture_cycle.h"
#include "render/cydraw.h"

namespace celflip {
namespace {

// The frame buffer laid out for `layout`, and the image over it.
frame_image image_over(picture_cycle& cycle, pixel_format layout) {
    const picture_geometry& g = cycle.geometry;
    // Resized and zeroed to the layout's whole frame, so make_target always finds the buffer large
    // enough.
    cycle.pixels.assign(static_cast<std::size_t>(frame_bytes(layout, g)), 0);
    const pixel_target target = make_target(cycle.pixels, layout, g);
    frame_image image;
    image.width = g.width;
    image.height = g.height;
    image.format = layout;
    // The image only views cycle.pixels, so it stays valid until the next draw reassigns them.
    image.storage = cycle.pixels;
    image.first_row = target.first_row;
    image.stride = target.stride;
    image.has_alpha = cycle.has_alpha;
    return image;
}

frame_image draw_indexed(picture_cycle& cycle, const fraction& t) {
    const register_map map = cycle_register_map_at(cycle, t);
    frame_image image = image_over(cycle, pixel_format::indexes);
    // Each pixel's register value becomes f_t's register, so the still palette serves every frame
    // and only pixels on moving registers change.
    std::transform(cycle.values.begin(), cycle.values.end(), cycle.pixels.begin(),
                   [&](std::uint8_t v) { return map[v]; });
    pack_palette(cycle.image.palette, cycle.packed);
    // Three bytes an entry for palette_size entries clamped to 1..256; a size of 0 still gives one
    // entry.
    image.palette = bytes{cycle.packed}.first(
        static_cast<std::size_t>(3 * std::clamp(cycle.palette_size, 1, 256)));
    image.transparent_index = cycle.transparent_index;
    return image;
}

frame_image draw_colours(picture_cycle& cycle, const fraction& t, pixel_format layout) {
    frame_image image = image_over(cycle, layout);
    // The same layout image_over built, now as the writable target the drawers take.
    const pixel_target target = make_target(cycle.pixels, layout, cycle.geometry);
    image_state turned = cycle.image;
    turned.palette = cycle_palette_at(cycle, t);
    // PBM values go straight through the turned palette; planar pictures are drawn by cydraw with
    // EHB, mask and transparency.
    if (cycle.chunky) {
        draw_indexes(cycle.values, turned.palette, cycle.transparent_index, target);
        return image;
    }
    render_extras extras;
    extras.half_brite = cycle.half_brite;
    extras.mask = cycle.mask;
    extras.transparent_index = cycle.transparent_index;
    // A failed planar draw gives an empty image.
    if (!cydraw(cycle.planar, cycle.geometry, turned, extras, target)) return {};
    return image;
}

} // namespace

palette_table cycle_palette_at(const picture_cycle& cycle, const fraction& t) {
    return palette_at(cycle.ranges, cycle.image.palette, cycle.half_brite, t);
}

register_map cycle_register_map_at(const picture_cycle& cycle, const fraction& t) {
    // With no ranges the map is the identity.
    if (!cycle.indexed) return register_map_at({}, false, t);
    return register_map_at(cycle.ranges, cycle.half_brite, t);
}

frame_image draw_cycle_frame(picture_cycle& cycle, const fraction& t, pixel_format requested) {
    if (!cycle.drawable) return {};
    if (requested == pixel_format::indexes) {
        // A still picture whose frame came as indexes, without HAM, may also come as indexes;
        // anything else falls back to rgb, or rgba with alpha.
        if (cycle.indexed || (cycle.still != nullptr && cycle.indexable && !cycle.image.ham))
            return draw_indexed(cycle, t);
        requested = cycle.has_alpha ? pixel_format::rgba : pixel_format::rgb;
    }
    return draw_colours(cycle, t, requested);
}

} // namespace celflip
