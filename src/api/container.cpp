// The container walk of include/celflip/celflip.h over container/walk.h.
// Every entry point catches what the C++ inside may throw (allocation; the
// libraries' own exceptions are caught in the container stage) and turns it
// into a status.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "container/layer.h"
#include "container/sniff.h"
#include "container/walk.h"

// Handle behind the C API's opaque container pointer. Each call to celflip_container_next
// overwrites entry and rebuilds texts and faults, so every pointer handed out for one entry stays
// usable only until the next call to next or close.
struct celflip_container {
    celflip_container(celflip::bytes data, std::string name, const celflip::walk_options& o)
        : walk(data, std::move(name), o) {}
    celflip::container_walk walk;
    celflip::walk_entry entry;
    // Owns the strings that the c_str pointers in faults refer to, so the two vectors are always
    // cleared and filled together.
    std::vector<std::string> texts; // the faults of the entry last handed out
    std::vector<celflip_container_fault> faults;
    // Set once the walk has ended or thrown; after that next returns CELFLIP_END without touching
    // the walk again.
    bool stopped = false;
};

namespace {

// A fault value outside the listed cases falls through to CELFLIP_MALFORMED rather than being
// reported as success.
celflip_status status_of(celflip::decode_fault fault) {
    switch (fault) {
    case celflip::decode_fault::none:
        return CELFLIP_OK;
    case celflip::decode_fault::ended_early:
        return CELFLIP_ENDED_EARLY;
    case celflip::decode_fault::unsupported:
        return CELFLIP_UNSUPPORTED;
    case celflip::decode_fault::malformed:
        return CELFLIP_MALFORMED;
    }
    return CELFLIP_MALFORMED;
}

// Checks the raw integer before it is cast to the C++ enum, so a negative value or one equal to
// input_kind_count is rejected.
bool known_kind(celflip_input_kind kind) {
    const auto code = static_cast<std::int64_t>(kind);
    return code >= 0 && code < celflip::input_kind_count;
}

} // namespace

extern "C" {

celflip_input_kind celflip_identify(const uint8_t* data, size_t size) {
    // Null or empty input is reported as CELFLIP_INPUT_OTHER without being sniffed.
    if (!data || size == 0) return CELFLIP_INPUT_OTHER;
    return static_cast<celflip_input_kind>(celflip::sniff({data, size}));
}

const char* celflip_input_kind_name(celflip_input_kind kind) {
    if (!known_kind(kind)) return "other";
    return celflip::input_kind_name(static_cast<celflip::input_kind>(kind));
}

int celflip_input_kind_is_container(celflip_input_kind kind) {
    return known_kind(kind) && celflip::is_container(static_cast<celflip::input_kind>(kind)) ? 1
                                                                                             : 0;
}

// ADF and HDF kinds are always readable; the archive and cruncher kinds depend on the availability
// checks below, and every other kind, including the unknown ones, gives 0.
int celflip_input_kind_readable(celflip_input_kind kind) {
    switch (kind) {
    case CELFLIP_INPUT_ADF:
    case CELFLIP_INPUT_HDF_RDB:
    case CELFLIP_INPUT_HDF_PARTITION:
        return 1;
    case CELFLIP_INPUT_GZIP:
        return celflip::gzip_available() ? 1 : 0;
    case CELFLIP_INPUT_LHA:
        return celflip::lha_available() ? 1 : 0;
    case CELFLIP_INPUT_ZIP:
        return celflip::zip_available() ? 1 : 0;
    case CELFLIP_INPUT_DMS:
    case CELFLIP_INPUT_POWERPACKER:
    case CELFLIP_INPUT_XPK:
    case CELFLIP_INPUT_IMPLODER:
        return celflip::crunched_available() ? 1 : 0;
    default:
        return 0;
    }
}

void celflip_container_options_init(celflip_container_options* options) {
    if (!options) return;
    const celflip::walk_options defaults;
    options->max_unpacked_bytes = defaults.max_unpacked_bytes;
    options->max_depth = defaults.max_depth;
    options->max_entries = defaults.max_entries;
}

celflip_status celflip_container_open(const uint8_t* data, size_t size, const char* name,
                                      const celflip_container_options* options,
                                      celflip_container** container) {
    if (!container) return CELFLIP_INVALID_ARGUMENT;
    *container = nullptr;
    // Null data is accepted only with size 0, which walks an empty input.
    if (!data && size > 0) return CELFLIP_INVALID_ARGUMENT;
    celflip_container_options o;
    celflip_container_options_init(&o);
    // The caller's struct replaces the defaults as a whole, so a caller who passes options should
    // start from celflip_container_options_init.
    if (options) o = *options;
    // Only max_depth is range-checked here; the other limits are passed on unchanged.
    if (o.max_depth < 1) return CELFLIP_INVALID_ARGUMENT;
    celflip::walk_options w;
    w.max_unpacked_bytes = o.max_unpacked_bytes;
    w.max_depth = o.max_depth;
    w.max_entries = o.max_entries;
    try {
        *container = new celflip_container({data, size}, name ? name : "", w);
        return CELFLIP_OK;
    } catch (...) {
        return CELFLIP_OUT_OF_MEMORY;
    }
}

void celflip_container_close(celflip_container* container) {
    delete container;
}

celflip_status celflip_container_next(celflip_container* c, celflip_container_entry* entry) {
    if (!c || !entry) return CELFLIP_INVALID_ARGUMENT;
    *entry = celflip_container_entry{};
    // Cleared before anything else so that, on every return path, no fault from the previous entry
    // can still be fetched.
    c->faults.clear();
    c->texts.clear();
    if (c->stopped) return CELFLIP_END;
    try {
        if (!c->walk.next(c->entry)) {
            c->stopped = true;
            return CELFLIP_END;
        }
        const celflip::walk_entry& e = c->entry;
        const auto& items = e.faults->items();
        // The first loop fills texts completely before any c_str pointer is taken in the second
        // loop, so growth of texts cannot invalidate pointers already stored in faults.
        c->texts.reserve(items.size());
        celflip::decode_fault worst = celflip::decode_fault::none;
        for (const celflip::container_fault& f : items) {
            c->texts.push_back(celflip::describe(f));
            // Keeps the largest fault by the enum's declared order; it stays none when the entry
            // has no faults.
            worst = std::max(worst, f.kind);
        }
        for (std::size_t i = 0; i < items.size(); ++i)
            c->faults.push_back(
                {status_of(items[i].kind), c->texts[i].c_str(), items[i].where.c_str()});
        // These pointers refer into c->entry, which the next call overwrites.
        entry->chain = e.chain.c_str();
        entry->path = e.path.c_str();
        entry->data = e.data.data();
        entry->size = e.data.size();
        entry->depth = e.depth;
        entry->holder = static_cast<celflip_input_kind>(e.holder);
        entry->kind = static_cast<celflip_input_kind>(e.kind);
        entry->is_container = e.is_container ? 1 : 0;
        entry->fault_count = c->faults.size();
        entry->worst_fault = status_of(worst);
        return CELFLIP_OK;
    } catch (...) {
        // After an exception the walk is never resumed; later calls return CELFLIP_END.
        c->stopped = true;
        c->faults.clear();
        *entry = celflip_container_entry{};
        return CELFLIP_OUT_OF_MEMORY;
    }
}

celflip_status celflip_container_fault_at(const celflip_container* c, size_t index,
                                          celflip_container_fault* fault) {
    // Only indexes below the fault_count of the entry last returned are valid.
    if (!c || !fault || index >= c->faults.size()) return CELFLIP_INVALID_ARGUMENT;
    *fault = c->faults[index];
    return CELFLIP_OK;
}

// Works like snprintf: returns the full length of the safe path and writes as much as fits. For a
// 10-character result and out_size 4, three characters and a NUL are written and 10 is returned,
// so the caller can retry with 11. On an exception it writes an empty string and returns 0.
size_t celflip_safe_path(const char* path, int colon_separates, char* out, size_t out_size) {
    try {
        const std::string safe =
            celflip::safe_relative_path(path ? path : "", colon_separates != 0);
        if (out && out_size > 0) {
            const std::size_t n = std::min(safe.size(), out_size - 1);
            std::memcpy(out, safe.data(), n);
            out[n] = '\0';
        }
        return safe.size();
    } catch (...) {
        if (out && out_size > 0) out[0] = '\0';
        return 0;
    }
}

} // extern "C"
