// CMYK, the colour table Photoshop's ILBM writer stores instead of a CMAP:
// four bytes a colour, cyan, magenta, yellow and black. When a picture has no
// CMAP it is the colour map, each colour turned into red, green and blue as
//   red = round((255 - C) * (255 - K) / 255), green from M, blue from Y,
// and loaded as a CMAP is (Extra-Half-Brite halves included). A CMAP, before
// or after it, wins.
#include "convert/faults.h"
#include "convert/handlers.h"

namespace celflip {
namespace {

constexpr std::size_t cmyk_colour_bytes = 4;
constexpr int full = 255;

int from_ink(int ink, int black) {
    return ((full - ink) * (full - black) + full / 2) / full;
}

} // namespace

void handle_cmyk(picture_header& picture, fault_record& faults, const chunk& c, report& out) {
    const std::int64_t n = c.size / static_cast<std::int64_t>(cmyk_colour_bytes);
    say(out, "Loading CMYK Colour Map");
    say(out, "--> Size  : ", c.size);
    say(out, "--> Colours  : ", n);
    report_cut_short(faults, c, out);
    if (picture.cmap_source == colour_map_source::cmap) {
        say(out, "--> Ignored: the CMAP is used");
        return;
    }
    load_colour_map(
        picture, n,
        [&](std::size_t i) {
            const std::size_t at = cmyk_colour_bytes * i;
            const int black = u8_at(c.data, at + 3);
            return rgb{from_ink(u8_at(c.data, at), black), from_ink(u8_at(c.data, at + 1), black),
                       from_ink(u8_at(c.data, at + 2), black)};
        },
        colour_map_source::cmyk);
}

} // namespace celflip
