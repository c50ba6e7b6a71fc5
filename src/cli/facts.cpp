/*
 * Copies what the library's description of a decoder says into strings, optionals and vectors the
 * caller owns, so the facts outlive the decoder. keep_facts asks celflip_describe once and turns
 * its four-byte IDs into strings of exactly four bytes. Nullable C strings become empty optionals,
 * and pointer-and-count arrays become vectors. It then pulls the text chunks one index at a time
 * through celflip_text_at. Only stop_line and stopped, which the conversion sets, carry over from
 * the caller's facts; every other field is replaced.
 */
#include "cli/facts.h"

#include <cstring>

namespace celflip {
namespace {

// A null pointer becomes nullopt, so an absent text stays distinct from an empty one.
std::optional<std::string> text_or_none(const char* text) {
    if (!text) return std::nullopt;
    return std::string{text};
}

// A chunk ID of four bytes; zeros (no chunk read yet) give an empty string.
std::string id_of(const char (&id)[4]) {
    static constexpr char none[4] = {};
    // All four bytes are compared, so an ID with only a leading zero byte still keeps its bytes.
    if (std::memcmp(id, none, 4) == 0) return {};
    return std::string(id, 4);
}

} // namespace

bool keep_facts(celflip_decoder* decoder, input_facts& facts) {
    const celflip_description* d = celflip_describe(decoder);
    if (!d) return false;
    // The facts are built in a fresh struct, so nothing left from an earlier input mixes with this
    // one.
    input_facts f;
    f.described = true;
    f.group.assign(d->group, 4);
    f.form_type.assign(d->form_type, 4);
    f.family = text_or_none(d->family);
    f.has_picture = d->has_picture != 0;
    f.width = d->width;
    f.height = d->height;
    f.planes = d->planes;
    f.display_mode = text_or_none(d->display_mode);
    f.line_palette = text_or_none(d->line_palette);
    f.colours = d->colours;
    f.masking = d->masking;
    f.compression = d->compression;
    f.aspect_x = d->aspect_x;
    f.aspect_y = d->aspect_y;
    // When the description has no CAMG, the optional stays empty, so a CAMG of zero is told apart
    // from none.
    if (d->has_camg) f.camg = d->camg;
    // A count of zero gives an empty vector.
    f.delta_methods.assign(d->delta_methods, d->delta_methods + d->delta_method_count);
    f.frame_jiffies.assign(d->frame_jiffies, d->frame_jiffies + d->frame_count);
    for (std::size_t i = 0; i < d->fault_count; ++i) {
        const celflip_fault_entry& e = d->faults[i];
        f.faults.push_back({e.kind, id_of(e.chunk), e.offset, e.frame, {e.text, e.text_length}});
    }
    f.faults_left_out = d->faults_left_out;
    f.worst = d->worst_fault;
    for (std::size_t i = 0; i < d->skipped_form_count; ++i) {
        const celflip_skipped_form& s = d->skipped_forms[i];
        f.skipped_forms.push_back({std::string(s.type, 4), s.offset, s.size});
    }
    for (std::size_t i = 0; i < d->range_count; ++i) {
        const celflip_range& r = d->ranges[i];
        f.ranges.push_back({std::string(r.chunk, 4), r.offset, r.state, r.why_ignored, r.direction,
                            r.low, r.high, r.step_num, r.step_den});
    }
    f.ranges_left_out = d->ranges_left_out;
    f.no_picture = text_or_none(d->no_picture);
    f.coding = text_or_none(d->coding);
    celflip_text text;
    // The loop stops at the first index not answered with CELFLIP_OK, so texts holds the chunks
    // from index 0 up in the library's order, with their bytes kept unconverted.
    for (std::size_t i = 0; celflip_text_at(decoder, i, &text) == CELFLIP_OK; ++i)
        f.texts.push_back({std::string(text.id, 4),
                           std::string(reinterpret_cast<const char*>(text.data), text.size)});
    // These two fields come from the conversion, not from the description, so they are taken from
    // the old facts before the move below replaces the whole struct.
    f.stop_line = std::move(facts.stop_line);
    f.stopped = facts.stopped;
    facts = std::move(f);
    return true;
}

} // namespace celflip
