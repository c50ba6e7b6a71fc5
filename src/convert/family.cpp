// What the handlers of the other picture families (Maya, CD-i, RGFX) share:
// a fresh picture state, its buffers within the limit, and the report lines
// of the chunks inside their groups.
#include <algorithm>
#include <limits>

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/chunk_ids.h"

namespace celflip {

// Null for any type other than these three, so a caller can tell a group it must hand to a family
// handler from one it cannot.
family_handler family_handler_of(const fourcc& type) {
    if (same_id(type, type_cimg)) return handle_maya;
    if (same_id(type, type_imag)) return handle_cdi;
    if (same_id(type, type_rgfx)) return handle_rgfx;
    return nullptr;
}

// Checks the same three types in the same order as family_handler_of, so a type has a description
// here exactly when it has a handler there.
const char* family_description(const fourcc& type) {
    if (same_id(type, type_cimg)) return "(Maya IFF, tiled RGBA)";
    if (same_id(type, type_imag)) return "(CD-i IMAG, CLUT, RL7 or DYUV)";
    if (same_id(type, type_rgfx)) return "(RGFX, chunky or true colour)";
    return nullptr;
}

// start_picture runs first. Masking, transparent colour, aspect and image are then zeroed here
// whatever it leaves in them, because the family headers set only some of them.
void start_family_picture(run_state& state, const fourcc& type) {
    picture_header& picture = state.picture;
    start_picture(picture, state.buffers);
    state.walk.form_type = type;
    picture.masking = 0;
    picture.transparent_colour = 0;
    picture.aspect_x = picture.aspect_y = 0;
    picture.image = {};
}

// When make_geometry yields no geometry, the frame is weighed against the limit as the largest
// 64-bit size instead of as zero bytes. Past the limit the result is an empty target and the
// picture keeps its old sides.
pixel_target family_frame_target(run_state& state, std::int32_t width, std::int32_t height,
                                 const frame_kind& kind, report& out) {
    picture_header& picture = state.picture;
    // The family headers hold their sides to the 16-bit range.
    const auto g = make_geometry(width, height);
    const std::int64_t bytes = g ? g->bmp_bytes : std::numeric_limits<std::int64_t>::max();
    if (!within_limit(picture, state.faults, bytes, state.max_buffer_bytes, out)) return {};
    picture.image.width = width;
    picture.image.height = height;
    picture.geometry = *g;
    return prepare_frame(state, *g, kind);
}

namespace {

// Turns a group child into a chunk so the chunk reporters can be used on it. The size passes
// through as_signed32.
chunk as_chunk(const group_child& c) {
    chunk k;
    k.id = c.id;
    k.size = as_signed32(c.size);
    k.data = c.data;
    return k;
}

} // namespace

// Points the fault record at this chunk's ID and start before any line is said, so a fault
// report_cut_short keeps is tied to this chunk.
void report_family_chunk(fault_record& faults, const group_child& c, report& out) {
    faults.at(c.id, c.start);
    const chunk k = as_chunk(c);
    say(out, "Unknown Chunk! ", k.id);
    say(out, "--> Size  : ", k.size);
    report_cut_short(faults, k, out);
}

// Same as report_family_chunk, but the first line is "Loading", the caller's title and the ID
// instead of "Unknown Chunk!".
void report_family_header(fault_record& faults, const char* title, const group_child& c,
                          report& out) {
    faults.at(c.id, c.start);
    const chunk k = as_chunk(c);
    say(out, "Loading", title, k.id);
    say(out, "--> Size  : ", k.size);
    report_cut_short(faults, k, out);
}

// Only the cut-short or damaged-size line, for a chunk whose own lines the caller has already
// said.
void report_family_cut_short(fault_record& faults, const group_child& c, report& out) {
    faults.at(c.id, c.start);
    report_cut_short(faults, as_chunk(c), out);
}

// Only a cut-short header (an early end) and a bad ID (malformed) say a line. Any other step says
// nothing.
void report_group_step(fault_record& faults, group_step step, report& out) {
    if (step == group_step::header_cut_short) {
        say_fault(faults, decode_fault::ended_early, out,
                  "Input ended early: chunk header cut short");
    } else if (step == group_step::bad_id) {
        say_fault(faults, decode_fault::malformed, out,
                  "--> malformed: a chunk ID that is not four printable characters");
    }
}

// With have false and ended true, the fault is an early end described by ended_before; with ended
// false, it is malformed and described by missing.
bool report_missing(fault_record& faults, bool have, bool ended, const char* ended_before,
                    const char* missing, report& out) {
    if (!have) report_status(faults, ended ? ended_early(ended_before) : malformed(missing), out);
    return have;
}

// An early end is drawn even inside a whole chunk, where report_data_status reports it as
// malformed.
frame_outcome family_frame(fault_record& faults, decode_status status, bool input_cut,
                           report& out) {
    return report_data_status(faults, status, input_cut, out) ? frame_outcome::drawn
                                                              : frame_outcome::no_image;
}

} // namespace celflip
