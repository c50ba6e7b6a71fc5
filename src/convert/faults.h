#pragma once
// How the handlers report what they meet: a decoder's fault, a chunk the input
// cut short, and the two rules of damaged picture data, decided here once.
#include <string>

#include "convert/run_state.h"
#include "core/report.h"
#include "core/status.h"
#include "iff/chunk.h"

namespace celflip {

// Says a line that names a fault of this kind, and keeps it.
template <class... Operands>
void say_fault(fault_record& faults, decode_fault kind, report& out, const Operands&... operands) {
    std::string line = line_of(operands...);
    report_append(out, line);
    report_end_line(out);
    faults.record(kind, std::move(line));
}

// Reports a decoder's fault as "--> <kind>: <detail>" and keeps it; nothing
// for a status without fault. Returns status.ok().
bool report_status(fault_record& faults, const decode_status& status, report& out);

// Reports a chunk whose data the input does not fully hold, or whose size is
// damaged or was never filled in, and keeps the fault; handlers call it where
// they read their data.
void report_cut_short(fault_record& faults, const chunk& c, report& out);

// The status of picture data read from a chunk, reported by the two rules of
// damage: an early end of the data inside a chunk that the input holds whole
// is the chunk's own damage (malformed); and data that ended early still
// draws what it has. Returns whether the frame is drawn: after no fault or an
// early end. (Planar data draws after any fault: what could be read is in the
// planes; its handlers draw whatever this returns.)
bool report_data_status(fault_record& faults, decode_status status, bool chunk_cut_short,
                        report& out);

// The detail of a fault met in a plane, named after its chunk: "DLTA plane 2
// runs past the data", "BODY mask plane has no VDAT" (the plane numbered
// `mask_plane` is the mask), "DLTA writes past the picture".
std::string plane_detail(const char* chunk, const decode_status& status, int mask_plane = -1);

} // namespace celflip
