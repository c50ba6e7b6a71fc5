// Fault reporting shared by the walk and the handlers.
#include "convert/faults.h"

namespace celflip {

// A status without fault says nothing and keeps nothing.
bool report_status(fault_record& faults, const decode_status& status, report& out) {
    if (status.ok()) return true;
    say_fault(faults, status.fault, out, "-->", describe(status));
    return false;
}

// The checks run in this order and at most one line is said. A size never filled in wins over a
// damaged size, which wins over data the input cut short.
void report_cut_short(fault_record& faults, const chunk& c, report& out) {
    if (c.size_never_filled) {
        say_fault(faults, decode_fault::malformed, out, "--> malformed:", c.id,
                  "size 0; decoded the", static_cast<std::int64_t>(c.data.size()),
                  "bytes after it");
    } else if (c.damaged_size()) {
        say_fault(faults, decode_fault::malformed, out, "Malformed chunk:", c.id, "has size",
                  c.size);
    } else if (c.cut_short()) {
        say_fault(faults, decode_fault::ended_early, out, "Input ended early:", c.id, "holds",
                  static_cast<std::int64_t>(c.data.size()), "of", c.size, "bytes");
    }
}

// ended is taken before the early end is renamed malformed, so data that ran out inside a whole
// chunk is reported malformed and still returns true.
bool report_data_status(fault_record& faults, decode_status status, bool chunk_cut_short,
                        report& out) {
    const bool ended = status.fault == decode_fault::ended_early;
    if (ended && !chunk_cut_short) status.fault = decode_fault::malformed;
    report_status(faults, status, out);
    return status.ok() || ended;
}

// A plane below 0 adds no plane name. With mask_plane left at -1, no plane counts as the mask.
// Plane 2 with detail "runs past the data" gives "DLTA plane 2 runs past the data".
std::string plane_detail(const char* chunk, const decode_status& status, int mask_plane) {
    std::string what = chunk;
    if (status.plane >= 0 && status.plane == mask_plane)
        what += " mask plane";
    else if (status.plane >= 0)
        what.append(" plane ").append(std::to_string(status.plane));
    return what.append(" ").append(status.detail);
}

} // namespace celflip
