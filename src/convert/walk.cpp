// The chunk walk (see iff/chunk.h for the layout of chunks). The walk does
// not track nesting: it reads the chunks inside a nested FORM (or FOR4) as if
// they stood at the outer level, and only counts the nested FORMs against the
// size of the outer one. Every chunk is skipped by its own size and padding
// (to an even length, or to a multiple of 4 in a FOR4, CAT4 or LIS4 file).
// A group of one of the other picture families (Maya, CD-i, RGFX) is handed
// whole to its handler, which reads its chunks and draws its picture; the
// walk goes on after it.
#include "convert/walk.h"

#include <algorithm>

#include "convert/colour_ranges.h"
#include "convert/faults.h"
#include "convert/handlers.h"
#include "iff/chunk_ids.h"

namespace celflip {
namespace {

// form_position only needs to pass form_size (at most 2^31 - 1); stopping it
// far above that keeps it from ever overflowing.
constexpr std::int64_t form_position_ceiling = std::int64_t{1} << 40;

void handle_form(walk_state& walk, fault_record& faults, const chunk& c, report& out) {
    walk.form_position = std::min(walk.form_position + 8 + c.size, form_position_ceiling);
    walk.nested_forms = std::min(walk.nested_forms + 1, 2);
    say(out, "-----------------");
    say(out, "Loading Frame ", walk.frame_number);
    say(out, "--> ID  : ", c.id);
    say(out, "--> Size  : ", c.size);
    if (c.data.size() < form_type_bytes)
        say_fault(faults, decode_fault::ended_early, out, "Input ended early: FORM type cut short");
    say(out, walk.form_position, " / ", walk.form_size);
}

// The forms whose chunks the walk reads: the pictures drawn from BMHD and
// BODY (the other families' groups go whole to their handlers). A nested
// FORM of another type (a sound in an animation) holds no frame.
bool picture_form(const fourcc& type) {
    for (const fourcc* t :
         {&type_ilbm, &type_anim, &type_pbm, &type_acbm, &type_rgbn, &type_rgb8, &type_deep})
        if (same_id(type, *t)) return true;
    return false;
}

// Passes over a nested FORM that holds no picture, after its header lines:
// it is no frame and no fault, and the description lists it. Returns true
// when the input ends inside it (reported).
bool skip_form(run_state& state, const chunk& c, std::size_t header_at, report& out) {
    walk_state& walk = state.walk;
    const fourcc type = fourcc_at(c.data, 0);
    say(out, "-->", c.id, type, "skipped: not a picture");
    input_description& d = state.description;
    if (d.skipped_forms.size() < max_skipped_forms)
        d.skipped_forms.push_back({type, header_at, static_cast<std::uint32_t>(c.size)});
    else
        ++d.skipped_forms_left_out;
    const std::size_t data_at = header_at + chunk_header_bytes;
    const std::size_t left = walk.input.size() - data_at;
    const std::uint64_t padded =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.size)) + walk.alignment - 1) /
        walk.alignment * walk.alignment;
    if (padded > left) {
        chunk whole = c;
        whole.data = walk.input.subspan(data_at);
        report_cut_short(state.faults, whole, out);
        walk.position = walk.input.size();
        return true;
    }
    walk.position = data_at + static_cast<std::size_t>(padded);
    return false;
}

// BODY and DLTA: a damaged size does not lose the data that follows it.
bool holds_picture_data(const fourcc& id) {
    return same_id(id, id_body) || same_id(id, id_dlta);
}

// Some writers put out a file front to back, meaning to come back for the
// sizes, and never did: the BODY's size is 0 and its data follows it to the
// end of the input. That is taken to be so when the bytes after a BODY of
// size 0 do not begin a chunk: four printable bytes and a size that fits in
// the input. A VDAT, which only stands inside a BODY (compression 2), is taken
// for the start of its data. A BODY of size 0 before a chunk or at the end
// stays empty.
constexpr std::uint8_t id_byte_first = 0x20, id_byte_last = 0x7E;

bool begins_chunk(bytes input, std::size_t at) {
    if (!has_bytes(input, at, chunk_header_bytes) || same_id(fourcc_at(input, at), id_vdat))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (input[at + i] < id_byte_first || input[at + i] > id_byte_last) return false;
    return be32_at(input, at + 4) <= input.size() - at - chunk_header_bytes;
}

bool size_never_filled(const chunk& c, bytes input, std::size_t data_at) {
    return same_id(c.id, id_body) && c.size == 0 && data_at < input.size() &&
           !begins_chunk(input, data_at);
}

// A group of another picture family, where the walk stands: its header
// lines (but for the outer group, which the conversion's first lines name),
// then its handler.
walk_result walk_family(run_state& state, const chunk& c, family_handler handle, report& out) {
    walk_state& walk = state.walk;
    const bytes input = walk.input;
    const std::size_t header_at = walk.position - chunk_header_bytes;
    const fourcc type = fourcc_at(c.data, 0);
    if (header_at > 0) {
        say(out, "-----------------");
        say(out, "Loading Frame ", walk.frame_number);
        say(out, "--> ID  : ", c.id);
        say(out, "--> Size  : ", c.size);
        say(out, "Image", family_description(type));
    }
    const std::uint64_t end = std::uint64_t{walk.position} + static_cast<std::uint32_t>(c.size);
    family_group group;
    group.input = input;
    group.id = c.id;
    group.type = type;
    group.begin = walk.position + form_type_bytes;
    group.end = static_cast<std::size_t>(std::min<std::uint64_t>(end, input.size()));
    group.alignment = alignment_of(c.id);
    group.cut_short = end > input.size();
    const family_outcome outcome = handle(state, group, out);
    ++walk.family_pictures;
    // Bytes after the outer group are not read; after a nested one the walk
    // goes on past its end, or past its last chunk where that runs over.
    const std::uint64_t size = static_cast<std::uint32_t>(c.size);
    const std::uint64_t padded =
        walk.position + (size + walk.alignment - 1) / walk.alignment * walk.alignment;
    walk.position = header_at == 0
                        ? input.size()
                        : static_cast<std::size_t>(std::min<std::uint64_t>(
                              std::max<std::uint64_t>(padded, outcome.reached), input.size()));
    return {outcome.frame, false};
}

void handle_unknown(fault_record& faults, const chunk& c, report& out) {
    say(out, "Unknown Chunk! ", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(faults, c, out);
}

// Each handler is handed the parts of the run state it works on.
using handler = frame_outcome (*)(run_state&, const chunk&, report&);

struct entry {
    fourcc id;
    handler handle;
};

template <void (*handle)(picture_header&, fault_record&, const chunk&, report&)>
frame_outcome on_picture(run_state& s, const chunk& c, report& out) {
    handle(s.picture, s.faults, c, out);
    return frame_outcome::none;
}

frame_outcome on_bmhd(run_state& s, const chunk& c, report& out) {
    handle_bmhd(s.picture, s.buffers, s.faults, s.max_buffer_bytes, c, out);
    return frame_outcome::none;
}
frame_outcome on_anhd(run_state& s, const chunk& c, report& out) {
    handle_anhd(s.anhd, s.faults, c, out);
    return frame_outcome::none;
}
frame_outcome on_line_palette(run_state& s, const chunk& c, report& out) {
    handle_line_palette(s.picture, s.faults, c, out);
    return frame_outcome::none;
}
frame_outcome on_deep_header(run_state& s, const chunk& c, report& out) {
    handle_deep_header(s.picture, s.buffers, s.faults, s.max_buffer_bytes, c, out);
    return frame_outcome::none;
}

constexpr entry handlers[] = {
    {id_body, handle_body},
    {id_dlta, handle_dlta},
    {id_abit, handle_abit},
    {id_dbod, handle_dbod},
    {id_anhd, on_anhd},
    {id_bmhd, on_bmhd},
    {id_camg, on_picture<handle_camg>},
    {id_cmap, on_picture<handle_cmap>},
    {id_cmyk, on_picture<handle_cmyk>},
    {id_sham, on_line_palette},
    {id_ctbl, on_line_palette},
    {id_pchg, on_line_palette},
    {id_dgbl, on_deep_header},
    {id_dpel, on_deep_header},
    {id_dloc, on_deep_header},
    {id_tvdc, on_deep_header},
    {id_dchg, on_deep_header},
};

frame_outcome dispatch(run_state& state, const chunk& c, report& out) {
    for (const auto& e : handlers)
        if (same_id(c.id, e.id)) return e.handle(state, c, out);
    keep_colour_range(state, c); // reported as the chunks the walk does not read
    handle_unknown(state.faults, c, out);
    return frame_outcome::none;
}

} // namespace

walk_result walk_chunks(run_state& state, report& out) {
    walk_state& walk = state.walk;
    const bytes input = walk.input;
    const auto end_walk = [&](decode_fault fault, frame_outcome frame) {
        state.faults.note(fault);
        walk.position = input.size();
        return walk_result{frame, true};
    };
    for (;;) {
        if (state.stop_asked()) return {frame_outcome::none, true};
        const std::size_t remaining = input.size() - walk.position;
        if (remaining == 0) return {frame_outcome::none, true};
        if (remaining < chunk_header_bytes) {
            state.faults.at(fourcc{}, walk.position);
            say_fault(state.faults, decode_fault::ended_early, out,
                      "Input ended early: chunk header cut short");
            return end_walk(decode_fault::ended_early, frame_outcome::none);
        }
        chunk c{};
        c.id = fourcc_at(input, walk.position);
        state.faults.at(c.id, walk.position);
        c.size = as_signed32(be32_at(input, walk.position + 4));
        walk.position += chunk_header_bytes;
        const std::size_t left = input.size() - walk.position;
        if (c.damaged_size() && !holds_picture_data(c.id)) {
            report_cut_short(state.faults, c, out);
            return end_walk(decode_fault::malformed, frame_outcome::none);
        }
        const bool is_form = is_group_chunk(c.id);
        c.size_never_filled = size_never_filled(c, input, walk.position);
        // A picture chunk whose size is damaged or was never filled in holds
        // what the input holds; it ends the walk like a chunk cut short.
        const std::size_t wanted = is_form ? form_type_bytes
                                   : c.damaged_size() || c.size_never_filled
                                       ? left
                                       : static_cast<std::size_t>(c.size);
        c.data = input.subspan(walk.position, std::min(wanted, left));
        if (is_form && c.data.size() == form_type_bytes && !c.damaged_size())
            if (const family_handler handle = family_handler_of(fourcc_at(c.data, 0)))
                return walk_family(state, c, handle, out);
        if (is_form) {
            handle_form(walk, state.faults, c, out);
            if (c.data.size() < form_type_bytes) {
                walk.position += c.data.size();
                return end_walk(decode_fault::ended_early, frame_outcome::none);
            }
            const fourcc type = fourcc_at(c.data, 0);
            if (!picture_form(type)) {
                if (skip_form(state, c, walk.position - chunk_header_bytes, out))
                    return end_walk(decode_fault::ended_early, frame_outcome::none);
                continue;
            }
            walk.form_type = type;
            walk.position += c.data.size();
            continue;
        }
        const frame_outcome frame = dispatch(state, c, out);
        const std::size_t skip = (wanted + walk.alignment - 1) / walk.alignment * walk.alignment;
        walk.position += std::min(skip, left);
        if (c.damaged_size() || c.size_never_filled)
            return end_walk(decode_fault::malformed, frame);
        if (c.cut_short()) return end_walk(decode_fault::ended_early, frame);
        if (frame != frame_outcome::none) return {frame, false};
    }
}

} // namespace celflip
