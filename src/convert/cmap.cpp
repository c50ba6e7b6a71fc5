// CMAP, the colour map: size / 3 colours of red, green and blue bytes. They
// overwrite palette entries from 0 on; colours past entry 255 are ignored.
// When Extra-Half-Brite is already on, entries 32 and up also take the halves
// of the colours, up to entry 255. A CMYK colour table (cmyk.cpp) loads the
// palette the same way.
#include <algorithm>

#include "convert/faults.h"
#include "convert/handlers.h"

namespace celflip {
namespace {
constexpr std::int64_t palette_entries = 256;
constexpr std::int64_t half_brite_base = 32;
constexpr std::size_t cmap_colour_bytes = 3;
} // namespace

void load_colour_map(picture_header& picture, std::int64_t n, const colour_at_fn& colour_at,
                     colour_map_source source) {
    auto& palette = picture.image.palette;
    for (std::int64_t i = 0; i < std::min(n, palette_entries); ++i)
        palette[static_cast<std::size_t>(i)] = colour_at(static_cast<std::size_t>(i));
    if (picture.ehb) {
        for (std::int64_t j = 0; j < std::min(n, palette_entries - half_brite_base); ++j) {
            const rgb c = colour_at(static_cast<std::size_t>(j));
            palette[static_cast<std::size_t>(half_brite_base + j)] = {c.r >> 1, c.g >> 1, c.b >> 1};
        }
    }
    picture.cmap_seen = true;
    picture.cmap_source = source;
    picture.cmap_colours = n;
}

void handle_cmap(picture_header& picture, fault_record& faults, const chunk& c, report& out) {
    const std::int64_t n = c.size / static_cast<std::int64_t>(cmap_colour_bytes);
    say(out, "Loading Colour Map");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Colours  : ", n);
    report_cut_short(faults, c, out);
    load_colour_map(
        picture, n,
        [&](std::size_t i) {
            const std::size_t at = cmap_colour_bytes * i;
            return rgb{u8_at(c.data, at), u8_at(c.data, at + 1), u8_at(c.data, at + 2)};
        },
        colour_map_source::cmap);
}

} // namespace celflip
