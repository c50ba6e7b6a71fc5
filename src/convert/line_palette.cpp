// SHAM, CTBL and PCHG: palettes that change from one picture row to the next.
// The chunk is parsed against the geometry of the latest BMHD (and, for SHAM,
// the interlace bit of the CAMG) and kept for drawing; when a picture has more
// than one, a PCHG is used over a CTBL, and a CTBL over a SHAM.
#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"

namespace celflip {
namespace {

int rank_of(const fourcc& id) {
    if (same_id(id, id_pchg)) return 3;
    if (same_id(id, id_ctbl)) return 2;
    return 1;
}

} // namespace

void handle_line_palette(picture_header& picture, fault_record& faults, const chunk& c,
                         report& out) {
    say(out, "Loading Line Colours", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(faults, c, out);
    if (!picture.has_geometry()) {
        say_fault(faults, decode_fault::malformed, out, "--> Ignored: no usable BMHD before it");
        return;
    }
    const int rank = rank_of(c.id);
    if (rank < picture.lines_rank) {
        say(out, "--> Ignored: a stronger line palette is in use");
        return;
    }
    line_palettes lines;
    const std::int32_t height = picture.image.height;
    decode_status status;
    if (same_id(c.id, id_pchg))
        status = parse_pchg(c.data, height, lines);
    else if (same_id(c.id, id_ctbl))
        status = parse_ctbl(c.data, height, lines);
    else
        status = parse_sham(c.data, height, (picture.camg_mode & camg_interlace) != 0, lines);
    report_status(faults, status, out);
    say(out, "--> Colour changes  : ", static_cast<std::int64_t>(lines.changes.size()));
    picture.lines = std::move(lines);
    picture.lines_rank = rank;
}

} // namespace celflip
