/*
 * Keeps a capped, duplicate-free list of decode faults: add drops kind none, exact repeats and
 * anything past max_faults, worst takes the largest kind held, and describe joins a kind's wording
 * with its text.
 */
#include "container/fault_list.h"

#include <algorithm>

namespace celflip {

void fault_list::add(decode_fault kind, std::string text, std::string where) {
    if (kind == decode_fault::none || items_.size() >= max_faults) return;
    for (const container_fault& f : items_)
        if (f.kind == kind && f.text == text && f.where == where) return;
    items_.push_back({kind, std::move(text), std::move(where)});
}

decode_fault fault_list::worst() const {
    decode_fault worst = decode_fault::none;
    // std::max compares enum values, so a kind declared later counts as more serious.
    for (const container_fault& f : items_) worst = std::max(worst, f.kind);
    return worst;
}

std::string describe(const container_fault& fault) {
    std::string text = fault_text(fault.kind);
    text += ": ";
    text += fault.text;
    return text;
}

} // namespace celflip
