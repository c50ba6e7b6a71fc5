#pragma once
// One handler per chunk ID, each in the file of its name. A handler reports
// its chunk and changes the parts of the run state it is handed; the
// decoders it calls return their faults, and it reports them (faults.h).
#include <cstdint>
#include <functional>

#include "convert/run_state.h"
#include "convert/walk.h"
#include "core/report.h"
#include "core/status.h"
#include "decode/body.h"
#include "iff/group.h"

namespace celflip {

void handle_bmhd(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                 std::int64_t max_buffer_bytes, const chunk& c, report& out);
void handle_cmap(picture_header& picture, fault_record& faults, const chunk& c, report& out);
void handle_cmyk(picture_header& picture, fault_record& faults, const chunk& c, report& out);
void handle_camg(picture_header& picture, fault_record& faults, const chunk& c, report& out);
void handle_anhd(frame_header& anhd, fault_record& faults, const chunk& c, report& out);
void handle_line_palette(picture_header& picture, fault_record& faults, const chunk& c,
                         report& out); // SHAM, CTBL, PCHG
void handle_deep_header(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                        std::int64_t max_buffer_bytes, const chunk& c,
                        report& out); // DGBL, DPEL, DLOC, TVDC, DCHG
frame_outcome handle_body(run_state& state, const chunk& c, report& out);
frame_outcome handle_dlta(run_state& state, const chunk& c, report& out);
frame_outcome handle_abit(run_state& state, const chunk& c, report& out);
frame_outcome handle_dbod(run_state& state, const chunk& c, report& out);

// Loads n colours, colour_at(i) giving colour i, into the palette as a colour
// map does (cmap.cpp), from the chunk of `source`.
using colour_at_fn = std::function<rgb(std::size_t)>;
void load_colour_map(picture_header& picture, std::int64_t n, const colour_at_fn& colour_at,
                     colour_map_source source);

// The lines of a decoded BODY: how it was stored and how much it held, and
// whether its data matched the picture (`cut_short`: the input ended inside
// the BODY, which its own line already says).
void report_body(const body_result& result, int compression, bool cut_short, fault_record& faults,
                 report& out);

// A group chunk (FORM or FOR4) of one of the other picture families, read
// whole: its chunks run from `begin` (after its type) to `end`, where its size
// ends it within the input.
struct family_group {
    bytes input;
    fourcc id{}, type{};
    std::size_t begin = 0, end = 0;
    std::size_t alignment = 2;
    bool cut_short = false; // the input ends before the size does
    // Where its header starts in the input.
    std::size_t start() const { return begin - form_type_bytes - chunk_header_bytes; }
};

struct family_outcome {
    frame_outcome frame = frame_outcome::no_image; // drawn, or no_image
    std::size_t reached =
        0; // where reading its chunks stopped (past `end` for an RBOD that runs over)
};

// Maya (FOR4 CIMG), CD-i (FORM IMAG) and RGFX (FORM RGFX) pictures.
family_outcome handle_maya(run_state& state, const family_group& group, report& out);
family_outcome handle_cdi(run_state& state, const family_group& group, report& out);
family_outcome handle_rgfx(run_state& state, const family_group& group, report& out);

// The handler of a family's form type, or null for another type.
using family_handler = family_outcome (*)(run_state&, const family_group&, report&);
family_handler family_handler_of(const fourcc& type);
// How the report names a family's pictures ("(Maya IFF, tiled RGBA)"), or null.
const char* family_description(const fourcc& type);

// Shared by the family handlers (family.cpp). A new picture: its form type,
// no buffers, no transparency or aspect.
void start_family_picture(run_state& state, const fourcc& type);
// Makes the frame of a width x height picture of this kind, black (and
// transparent when it has alpha). Reports a picture out of range or over the
// buffer limit and returns an empty target then.
pixel_target family_frame_target(run_state& state, std::int32_t width, std::int32_t height,
                                 const frame_kind& kind, report& out);
// The lines of a chunk the family does not use: "Unknown Chunk! ID", its
// size and whether the input cut it short. These three also say which chunk
// is being read, for the faults met in it.
void report_family_chunk(fault_record& faults, const group_child& c, report& out);
// The lines of a chunk it reads: "Loading TITLE ID", its size and whether
// the input cut it short.
void report_family_header(fault_record& faults, const char* title, const group_child& c,
                          report& out);
// Only the line of a chunk the input cut short, if it was.
void report_family_cut_short(fault_record& faults, const group_child& c, report& out);
// A fault met in the chunks (a header cut short, a bad ID): reported, kept.
void report_group_step(fault_record& faults, group_step step, report& out);
// A chunk the picture needs: when the group lacks it, reports an early end
// when the input ended before it (`ended`), else the group's own damage.
// Returns `have`.
bool report_missing(fault_record& faults, bool have, bool ended, const char* ended_before,
                    const char* missing, report& out);
// Reports the decoder's status by the rules of damaged data (faults.h) and
// returns the frame: drawn, or no_image.
frame_outcome family_frame(fault_record& faults, decode_status status, bool input_cut, report& out);

} // namespace celflip
