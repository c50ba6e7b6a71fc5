// CAMG, the Amiga display mode: one big-endian 32-bit value. Bit 0x80 asks for
// Extra-Half-Brite (entries 32 to 63 are the halves of entries 0 to 31),
// bit 0x800 for Hold-And-Modify. Neither flag is cleared by a later CAMG.
// When the colour map came first, the half-bright entries are made here from
// the palette as it stands. A value with bits in its upper half but without
// the extended-mode bit 0x1000 is junk (some paint programs stored garbage
// there in their brushes): it is ignored, as if the file had no CAMG.
#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/formats.h"

namespace celflip {
namespace {
constexpr std::size_t half_brite_base = 32;
} // namespace

void handle_camg(picture_header& picture, fault_record& faults, const chunk& c, report& out) {
    say(out, "Loading CAMG");
    say(out, "--> Size  : ", c.size);
    report_cut_short(faults, c, out);
    const std::uint32_t mode = be32_at(c.data, 0);
    if ((mode & camg_upper_half) != 0 && (mode & camg_extended_mode) == 0) {
        say(out, "--> Bogus display mode ignored");
        return;
    }
    picture.camg_mode = mode;
    picture.camg_seen = true;
    if (mode & camg_extra_half_brite) {
        say(out, "--> Extra Half Bright (EHB)");
        picture.ehb = true;
        if (picture.cmap_seen) {
            auto& palette = picture.image.palette;
            for (std::size_t j = 0; j < half_brite_base; ++j)
                palette[half_brite_base + j] = {palette[j].r >> 1, palette[j].g >> 1,
                                                palette[j].b >> 1};
        }
    }
    if (mode & camg_hold_and_modify) {
        say(out, "--> Hold And Modify (HAM)");
        picture.image.ham = true;
    }
}

} // namespace celflip
