// The chunk walk. An IFF file is a sequence of chunks, each an ID of four
// bytes, a big-endian 32-bit size and that many data bytes, plus a pad byte
// when the size is odd. A FORM holds a form type and further chunks; the walk
// does not track nesting: it reads the chunks inside a nested FORM as if they
// stood at the outer level, and only counts the nested FORMs against the size
// of the outer one. Every chunk is skipped by its own size and pad byte.
#include "convert/walk.h"

#include <algorithm>

#include "iff/chunk_ids.h"
#include "convert/handlers.h"

namespace celflip {
namespace {

constexpr std::size_t chunk_header_bytes = 8;
constexpr std::size_t form_type_bytes = 4;
// form_position only needs to pass form_size (at most 2^31 - 1); stopping it
// far above that keeps it from ever overflowing.
constexpr std::int64_t form_position_ceiling = std::int64_t{1} << 40;

void handle_form(driver_state& state, const chunk& c, report& out) {
    state.form_position = std::min(state.form_position + 8 + c.size, form_position_ceiling);
    say(out, "-----------------");
    say(out, "Loading Frame ", state.frame_number);
    say(out, "--> ID  : ", c.id);
    say(out, "--> Size  : ", c.size);
    if (c.data.size() < form_type_bytes) {
        say(out, "Input ended early: FORM type cut short");
    } else {
        for (int i = 0; i < 4; ++i) state.form_type.c[i] = static_cast<char>(c.data[i]);
    }
    say(out, state.form_position, " / ", state.form_size);
}

// BODY and DLTA: a damaged size does not lose the data that follows it.
bool holds_picture_data(const fourcc& id) {
    return same_id(id, id_body) || same_id(id, id_dlta);
}

void handle_unknown(const chunk& c, report& out) {
    say(out, "Unknown Chunk! ", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
}

// Handlers that only record what their chunk says, and those that can
// complete a frame.
using header_handler = void (*)(driver_state&, const chunk&, report&);
using frame_handler = frame_outcome (*)(driver_state&, const chunk&, report&);

struct header_entry {
    fourcc id;
    header_handler handle;
};
struct frame_entry {
    fourcc id;
    frame_handler handle;
};

constexpr header_entry header_handlers[] = {
    {id_anhd, handle_anhd},         {id_bmhd, handle_bmhd},         {id_camg, handle_camg},
    {id_cmap, handle_cmap},         {id_sham, handle_line_palette}, {id_ctbl, handle_line_palette},
    {id_pchg, handle_line_palette}, {id_dgbl, handle_deep_header},  {id_dpel, handle_deep_header},
    {id_dloc, handle_deep_header},  {id_tvdc, handle_deep_header},  {id_dchg, handle_deep_header},
};
constexpr frame_entry frame_handlers[] = {
    {id_body, handle_body},
    {id_dlta, handle_dlta},
    {id_abit, handle_abit},
    {id_dbod, handle_dbod},
};

frame_outcome dispatch(driver_state& state, const chunk& c, report& out) {
    for (const auto& e : frame_handlers)
        if (same_id(c.id, e.id)) return e.handle(state, c, out);
    for (const auto& e : header_handlers)
        if (same_id(c.id, e.id)) {
            e.handle(state, c, out);
            return frame_outcome::none;
        }
    handle_unknown(c, out);
    return frame_outcome::none;
}

} // namespace

void report_cut_short(const chunk& c, report& out) {
    if (c.damaged_size()) {
        say(out, "Malformed chunk:", c.id, "has size", c.size);
        return;
    }
    if (!c.cut_short()) return;
    say(out, "Input ended early:", c.id, "holds", static_cast<std::int64_t>(c.data.size()), "of",
        c.size, "bytes");
}

walk_result walk_chunks(driver_state& state, report& out) {
    const bytes input = state.input;
    for (;;) {
        const std::size_t remaining = input.size() - state.position;
        if (remaining == 0) return {frame_outcome::none, true};
        if (remaining < chunk_header_bytes) {
            say(out, "Input ended early: chunk header cut short");
            state.failed = true;
            state.position = input.size();
            return {frame_outcome::none, true};
        }
        chunk c{};
        for (int i = 0; i < 4; ++i) c.id.c[i] = static_cast<char>(input[state.position + i]);
        c.size = as_signed32(be32_at(input, state.position + 4));
        state.position += chunk_header_bytes;
        const std::size_t left = input.size() - state.position;
        if (c.size < 0 && !holds_picture_data(c.id)) {
            report_cut_short(c, out);
            state.failed = true;
            state.position = input.size();
            return {frame_outcome::none, true};
        }
        const bool is_form = same_id(c.id, id_form);
        // A picture chunk whose size is damaged holds what the input holds; it
        // ends the walk like a chunk cut short.
        const std::size_t wanted = is_form      ? form_type_bytes
                                   : c.size < 0 ? left
                                                : static_cast<std::size_t>(c.size);
        c.data = input.subspan(state.position, std::min(wanted, left));
        frame_outcome frame = frame_outcome::none;
        bool cut = false;
        if (is_form) {
            handle_form(state, c, out);
            cut = c.data.size() < form_type_bytes;
            state.position += c.data.size();
        } else {
            frame = dispatch(state, c, out);
            cut = c.cut_short() || c.damaged_size();
            const std::size_t skip = wanted + (wanted & 1);
            state.position += std::min(skip, left);
        }
        if (cut) {
            state.failed = true;
            state.position = input.size();
            return {frame, true};
        }
        if (frame != frame_outcome::none) return {frame, false};
    }
}

} // namespace celflip
