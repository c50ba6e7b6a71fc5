// The frame loop.
#include "convert/convert.h"

#include <algorithm>

#include "convert/faults.h"
#include "convert/handlers.h"
#include "convert/walk.h"
#include "iff/chunk.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"
#include "iff/group.h"
#include "render/cydraw.h"

namespace celflip {
namespace {

// The picture forms beyond ILBM that are drawn, as the report names them.
const char* variant_description(const fourcc& type) {
    if (same_id(type, type_pbm)) return "(PBM, one byte a pixel)";
    if (same_id(type, type_acbm)) return "(ACBM, planes stored whole)";
    if (same_id(type, type_rgbn)) return "(RGBN, 12-bit run-length pixels)";
    if (same_id(type, type_rgb8)) return "(RGB8, 24-bit run-length pixels)";
    if (same_id(type, type_deep)) return "(DEEP, chunky true colour)";
    return nullptr;
}

// IDs that open an IFF file: a FORM, LIST or CAT, or Maya's FOR4, CAT4,
// LIS4 or FOR8.
bool is_group(const fourcc& id) {
    for (const fourcc& group : {id_form, id_list, id_cat, id_for4, id_cat4, id_lis4, id_for8})
        if (same_id(id, group)) return true;
    return false;
}

// The family a form type is, as the description names it; null for another.
const char* family_name(const fourcc& type) {
    struct naming {
        const fourcc* type;
        const char* name;
    };
    static constexpr naming names[] = {
        {&type_ilbm, "ILBM"}, {&type_anim, "ANIM"}, {&type_pbm, "PBM"},   {&type_acbm, "ACBM"},
        {&type_rgbn, "RGBN"}, {&type_rgb8, "RGB8"}, {&type_deep, "DEEP"}, {&type_cimg, "Maya"},
        {&type_imag, "CD-i"}, {&type_rgfx, "RGFX"},
    };
    for (const naming& n : names)
        if (same_id(type, *n.type)) return n.name;
    return nullptr;
}

// The facts of the first frame's picture. `planar`: drawn from bitplanes.
void describe_first_picture(run_state& state, bool planar) {
    input_description& d = state.description;
    const picture_header& picture = state.picture;
    const frame_buffers& buffers = state.buffers;
    if (!d.family) d.family = family_name(state.walk.form_type);
    d.has_picture = true;
    d.width = buffers.geometry.width;
    d.height = buffers.geometry.height;
    d.planes = planar || same_id(state.walk.form_type, type_pbm) ? picture.geometry.planes : 0;
    d.display_mode = buffers.kind.indexable ? "palette" : "true colour";
    if (planar) {
        switch (planar_mode_of(picture.image.ham, d.planes)) {
        case planar_mode::palette:
            d.display_mode = picture.ehb && d.planes == 6 ? "Extra-Half-Brite" : "palette";
            break;
        case planar_mode::ham6:
            d.display_mode = "HAM6";
            break;
        case planar_mode::ham8:
            d.display_mode = "HAM8";
            break;
        case planar_mode::true_colour:
            break;
        }
        if (picture.lines_rank > 0 && picture.lines.height == picture.image.height)
            d.line_palette = picture.lines_rank == 3   ? "PCHG"
                             : picture.lines_rank == 2 ? "CTBL"
                                                       : "SHAM";
    }
    d.colours = picture.cmap_seen ? static_cast<std::int32_t>(picture.cmap_colours)
                                  : buffers.kind.palette_size;
    d.masking = picture.masking;
    d.compression = picture.compression;
    d.aspect_x = picture.aspect_x;
    d.aspect_y = picture.aspect_y;
    d.has_camg = picture.camg_seen;
    d.camg = picture.camg_mode;
}

// Whether the input holds all that the outer FORM's size announces, so that
// a picture missing from it was never there.
bool whole_form(const walk_state& walk) {
    return walk.form_size >= 0 &&
           static_cast<std::uint64_t>(walk.form_size) + chunk_header_bytes <= walk.input.size();
}

// The closing lines: what a file without a picture was, and the last line.
void finish(converter& c) {
    report& out = *c.out;
    run_state& state = c.state;
    // A file of another form (sound, another family of pictures) did not
    // end early: say what it is. Its BODY, if any, is not a picture's.
    if (c.pictures == 0 && !c.picture_form && is_group(c.id) && state.walk.family_pictures == 0 &&
        state.walk.input.size() >= outer_header_bytes) {
        say_fault(state.faults, decode_fault::unsupported, out, "No picture found:", c.id, c.type,
                  "is not a picture form Celflip reads");
    } else if (c.frames == 0 && state.picture.cmap_seen && !state.faults.any() &&
               whole_form(state.walk)) {
        // A palette file, as paint programs save beside their pictures.
        say_fault(state.faults, decode_fault::unsupported, out, "No picture found: a colour map of",
                  state.picture.cmap_colours, "colours, no BODY");
    } else if (c.frames == 0) {
        say_fault(state.faults, decode_fault::ended_early, out,
                  "Input ended early: no frame found");
    }
    say(out, "Finished IFF conversion!");
    c.finished = true;
}

} // namespace

void start_conversion(converter& c, bytes input, const convert_limits& limits, report& out) {
    c.out = &out;
    run_state& state = c.state;
    state.walk.input = input;
    state.max_buffer_bytes = limits.max_buffer_bytes;
    state.requested = limits.layout;
    const bytes header = input.first(std::min(input.size(), outer_header_bytes));
    state.walk.position = header.size();
    state.walk.form_size = as_signed32(be32_at(header, 4));
    c.id = fourcc_at(header, 0);
    c.type = fourcc_at(header, 8);
    say(out, "Chunk ID", c.type);
    state.description.group = c.id;
    state.description.form_type = c.type;
    state.description.family = family_name(c.type);
    c.picture_form = true;
    if (same_id(c.type, type_anim)) {
        say(out, "Animation");
        state.walk.anim = true;
    } else if (same_id(c.type, type_ilbm)) {
        say(out, "Image");
    } else if (const char* kind = variant_description(c.type)) {
        say(out, "Image", kind);
    } else if (const char* family = family_description(c.type); family && is_group_chunk(c.id)) {
        // The walk reads the whole group, header and all, as one picture.
        say(out, "Image", family);
        state.walk.position = 0;
    } else {
        c.picture_form = false;
    }
    state.walk.form_type = c.type;
    state.walk.alignment = alignment_of(c.id);
    if (header.size() < outer_header_bytes) {
        say_fault(state.faults, decode_fault::ended_early, out,
                  "Input ended early: file header cut short");
    }
}

bool next_frame(converter& c, frame_view& frame) {
    run_state& state = c.state;
    report& out = *c.out;
    while (!c.done) {
        if (c.advance) {
            ++state.walk.frame_number;
            state.walk.parity ^= 1;
            c.advance = false;
        }
        state.faults.frame_worst = decode_fault::none;
        state.faults.frame = state.walk.frame_number;
        const walk_result turn = walk_chunks(state, out);
        // An animation goes on while its nested FORMs have not used up its
        // size; a file of the other families' pictures, to its end.
        const bool more = (state.walk.form_position < state.walk.form_size && state.walk.anim) ||
                          state.walk.family_pictures > 0;
        const bool last = turn.stop || turn.frame == frame_outcome::none || !more;
        if (last)
            c.done = true;
        else
            c.advance = true;
        if (turn.frame != frame_outcome::none) ++c.frames;
        if (turn.frame == frame_outcome::draw) draw_planar_frame(state, out);
        if (turn.frame == frame_outcome::drawn) state.buffers.shown.clear(); // drawn by its decoder
        if (turn.frame == frame_outcome::draw || turn.frame == frame_outcome::drawn) {
            ++c.pictures;
            if (c.pictures == 1) describe_first_picture(state, turn.frame == frame_outcome::draw);
            state.description.frame_jiffies.push_back(state.anhd.jiffies);
            describe_frame(state, frame);
            return true;
        }
    }
    if (!c.finished) finish(c);
    return false;
}

} // namespace celflip
