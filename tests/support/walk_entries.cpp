/*
 * Copies a whole container walk out of the C API into plain structs, then answers lookups over
 * that copy. walk_all opens the container, calls next until it stops returning CELFLIP_OK, copies
 * each entry and its faults, and closes the handle; the lookups only scan the copied entries.
 */
#include "support/walk_entries.h"

namespace fixture {

bool walked::has_fault(const std::string& text, const std::string& where) const {
    for (const walked_fault& f : faults)
        if (f.text == text && (where == "*" || f.where == where)) return true;
    return false;
}

// Returns the first file entry with that chain, or nullptr; containers with the same chain are
// passed over.
const walked* walk_result::file(const std::string& chain) const {
    for (const walked& e : entries)
        if (!e.is_container && e.chain == chain) return &e;
    return nullptr;
}

std::vector<const walked*> walk_result::files() const {
    std::vector<const walked*> out;
    for (const walked& e : entries)
        if (!e.is_container) out.push_back(&e);
    return out;
}

std::vector<const walked*> walk_result::containers() const {
    std::vector<const walked*> out;
    for (const walked& e : entries)
        if (e.is_container) out.push_back(&e);
    return out;
}

walk_result walk_all(const byte_vec& input, const std::string& name,
                     const celflip_container_options* options) {
    walk_result result;
    celflip_container* c = nullptr;
    result.end = celflip_container_open(input.data(), input.size(), name.c_str(), options, &c);
    // When opening fails, its status is kept as end, no entries are listed and close is not
    // called.
    if (result.end != CELFLIP_OK) return result;
    celflip_container_entry e;
    while ((result.end = celflip_container_next(c, &e)) == CELFLIP_OK) {
        walked w;
        w.chain = e.chain;
        w.path = e.path;
        w.data.assign(e.data, e.data + e.size);
        w.depth = e.depth;
        w.holder = e.holder;
        w.kind = e.kind;
        w.is_container = e.is_container != 0;
        for (std::size_t i = 0; i < e.fault_count; ++i) {
            celflip_container_fault f;
            // A fault that cannot be fetched is skipped, so faults may hold fewer than fault_count
            // items.
            if (celflip_container_fault_at(c, i, &f) == CELFLIP_OK)
                w.faults.push_back({f.status, f.text, f.where});
        }
        result.entries.push_back(std::move(w));
    }
    celflip_container_close(c);
    return result;
}

} // namespace fixture
