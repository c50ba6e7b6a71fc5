// What the handlers of the other picture families (Maya, CD-i, RGFX) share:
// a fresh picture state, its buffers within the limit, and the report lines
// of the chunks inside their groups.
#include <algorithm>

#include "convert/handlers.h"
#include "iff/chunk_ids.h"

namespace celflip {

family_handler family_handler_of(const fourcc& type) {
    if (same_id(type, type_cimg)) return handle_maya;
    if (same_id(type, type_imag)) return handle_cdi;
    if (same_id(type, type_rgfx)) return handle_rgfx;
    return nullptr;
}

const char* family_description(const fourcc& type) {
    if (same_id(type, type_cimg)) return "(Maya IFF, tiled RGBA)";
    if (same_id(type, type_imag)) return "(CD-i IMAG, CLUT, RL7 or DYUV)";
    if (same_id(type, type_rgfx)) return "(RGFX, chunky or true colour)";
    return nullptr;
}

void start_family_picture(run_state& state, const fourcc& type) {
    picture_header& picture = state.picture;
    start_picture(picture, state.buffers);
    state.buffers.indexes.clear();
    state.walk.form_type = type;
    picture.family = {};
    picture.masking = 0;
    picture.transparent_colour = 0;
    picture.aspect_x = picture.aspect_y = 0;
    picture.image = {};
}

bool family_buffers(run_state& state, std::int32_t width, std::int32_t height, bool indexes,
                    bool alpha, report& out) {
    picture_header& picture = state.picture;
    const std::int64_t pixel_bytes = bmp_stride(width) * height;
    const std::int64_t count = std::int64_t{width} * height;
    const std::int64_t largest = std::max(pixel_bytes, indexes || alpha ? count : 0);
    if (!within_limit(picture, state.faults, largest, state.max_buffer_bytes, out)) return false;
    picture.image.width = width;
    picture.image.height = height;
    frame_buffers& buffers = state.buffers;
    buffers.pixels.assign(static_cast<std::size_t>(pixel_bytes), 0);
    if (indexes) buffers.indexes.assign(static_cast<std::size_t>(count), 0);
    if (alpha) buffers.alpha.assign(static_cast<std::size_t>(count), 0);
    picture.family.indexed = indexes;
    picture.family.alpha = alpha;
    return true;
}

namespace {

chunk as_chunk(const group_child& c) {
    chunk k;
    k.id = c.id;
    k.size = as_signed32(c.size);
    k.data = c.data;
    return k;
}

} // namespace

void report_family_chunk(const group_child& c, report& out) {
    const chunk k = as_chunk(c);
    say(out, "Unknown Chunk! ", k.id);
    say(out, "--> Size  : ", k.size);
    report_cut_short(k, out);
}

void report_family_header(const char* title, const group_child& c, report& out) {
    const chunk k = as_chunk(c);
    say(out, "Loading", title, k.id);
    say(out, "--> Size  : ", k.size);
    report_cut_short(k, out);
}

void report_family_cut_short(const group_child& c, report& out) {
    report_cut_short(as_chunk(c), out);
}

void report_group_step(fault_record& faults, group_step step, report& out) {
    if (step == group_step::header_cut_short) {
        say(out, "Input ended early: chunk header cut short");
        faults.note(decode_fault::ended_early);
    } else if (step == group_step::bad_id) {
        say(out, "--> malformed: a chunk ID that is not four printable characters");
        faults.note(decode_fault::malformed);
    }
}

frame_outcome family_frame(fault_record& faults, decode_status status, bool input_cut,
                           report& out) {
    if (status.fault == decode_fault::ended_early && !input_cut)
        status.fault = decode_fault::malformed;
    if (!report_status(faults, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

} // namespace celflip
