// CMAP, the colour map: size / 3 colours of red, green and blue bytes. They
// overwrite palette entries from 0 on; colours past entry 255 are ignored.
// When Extra-Half-Brite is already on, entries 32 and up also take the halves
// of the colours, up to entry 255.
#include <algorithm>

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"

namespace celflip {
namespace {
constexpr std::int64_t palette_entries = 256;
constexpr std::int64_t half_brite_base = 32;
} // namespace

void handle_cmap(picture_header& picture, fault_record& faults, const chunk& c, report& out) {
    const std::int64_t n = c.size / 3;
    say(out, "Loading Colour Map");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Colours  : ", n);
    report_cut_short(faults, c, out);
    auto& palette = picture.image.palette;
    for (std::int64_t i = 0; i < std::min(n, palette_entries); ++i) {
        const auto at = static_cast<std::size_t>(3 * i);
        palette[static_cast<std::size_t>(i)] = {u8_at(c.data, at), u8_at(c.data, at + 1),
                                                u8_at(c.data, at + 2)};
    }
    if (picture.ehb) {
        for (std::int64_t j = 0; j < std::min(n, palette_entries - half_brite_base); ++j) {
            const auto at = static_cast<std::size_t>(3 * j);
            palette[static_cast<std::size_t>(half_brite_base + j)] = {
                u8_at(c.data, at) >> 1, u8_at(c.data, at + 1) >> 1, u8_at(c.data, at + 2) >> 1};
        }
    }
    picture.cmap_seen = true;
    picture.cmap_colours = n;
}

} // namespace celflip
