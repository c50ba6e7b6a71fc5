// celflip_describe: the facts the conversion keeps (convert/description.h
// and its faults) as the C API's record.
#include <cstring>
#include <new>
#include <stdexcept>

#include "api/decoder.h"

namespace celflip {

// Any value outside the four listed kinds falls through to CELFLIP_MALFORMED, so an unknown kind
// is never reported as success.
celflip_status status_of(decode_fault fault) {
    switch (fault) {
    case decode_fault::none:
        return CELFLIP_OK;
    case decode_fault::ended_early:
        return CELFLIP_ENDED_EARLY;
    case decode_fault::unsupported:
        return CELFLIP_UNSUPPORTED;
    case decode_fault::malformed:
        return CELFLIP_MALFORMED;
    }
    return CELFLIP_MALFORMED;
}

namespace {

// Rebuilds d.description from the run state on every call. Its array and string pointers point
// into the run state's vectors and strings, and into d.faults and d.skipped_forms. A later call
// resizes those mirrors and may move them, so an earlier record's pointers should not be kept
// across calls.
void fill_description(celflip_decoder& d) {
    const run_state& state = d.conversion.state;
    const input_description& facts = state.description;
    celflip_description& out = d.description;
    // Cleared first, so any field not set below reads as zero instead of keeping a value from an
    // earlier call.
    out = celflip_description{};
    std::memcpy(out.group, facts.group.c, 4);
    std::memcpy(out.form_type, facts.form_type.c, 4);
    out.family = facts.family;
    out.has_picture = facts.has_picture ? 1 : 0;
    out.width = facts.width;
    out.height = facts.height;
    out.planes = facts.planes;
    out.display_mode = facts.display_mode;
    out.line_palette = facts.line_palette;
    out.colours = facts.colours;
    out.masking = facts.masking;
    out.compression = facts.compression;
    out.aspect_x = facts.aspect_x;
    out.aspect_y = facts.aspect_y;
    out.has_camg = facts.has_camg ? 1 : 0;
    out.camg = facts.camg;
    out.delta_method_count = facts.delta_methods.size();
    out.delta_methods = facts.delta_methods.data();
    out.frame_count = facts.frame_jiffies.size();
    out.frame_jiffies = facts.frame_jiffies.data();
    // Mirrors the fault log one entry at a time, so fault_count always equals the number of
    // entries the log holds now.
    d.faults.resize(state.faults.entries.size());
    for (std::size_t i = 0; i < d.faults.size(); ++i) {
        const fault_entry& e = state.faults.entries[i];
        celflip_fault_entry& f = d.faults[i];
        f.kind = status_of(e.kind);
        std::memcpy(f.chunk, e.chunk.c, 4);
        f.offset = e.offset;
        f.frame = e.frame;
        // Points at the log's own string and gives its length with it, so the text is read in
        // place.
        f.text = e.text.c_str();
        f.text_length = e.text.size();
    }
    out.fault_count = d.faults.size();
    out.faults = d.faults.data();
    out.faults_left_out = state.faults.entries_left_out;
    // An out-of-memory stop is recorded by the API, not in the fault log, so it takes precedence
    // here. celflip_worst_fault applies the same rule.
    out.worst_fault =
        d.stopped == CELFLIP_OUT_OF_MEMORY ? CELFLIP_OUT_OF_MEMORY : status_of(state.faults.worst);
    d.skipped_forms.resize(facts.skipped_forms.size());
    for (std::size_t i = 0; i < d.skipped_forms.size(); ++i) {
        const skipped_form& s = facts.skipped_forms[i];
        std::memcpy(d.skipped_forms[i].type, s.type.c, 4);
        d.skipped_forms[i].offset = s.offset;
        d.skipped_forms[i].size = s.size;
    }
    out.skipped_form_count = d.skipped_forms.size();
    out.skipped_forms = d.skipped_forms.data();
    out.skipped_forms_left_out = facts.skipped_forms_left_out;
    out.no_picture = facts.no_picture;
    // An empty coding string is handed out as null rather than as an empty string.
    out.coding = facts.coding.empty() ? nullptr : facts.coding.c_str();
    // Ranges are filled last. They set the range fields of `out` from vectors kept in d.cycling.
    describe_ranges(state, d.cycling, out);
}

} // namespace
} // namespace celflip

// Returns null for a null handle or when allocation fails while the mirrors are rebuilt. In that
// case the record may be only partly refilled.
extern "C" const celflip_description* celflip_describe(celflip_decoder* decoder) {
    if (!decoder) return nullptr;
    try {
        celflip::fill_description(*decoder);
        return &decoder->description;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return nullptr;
}
