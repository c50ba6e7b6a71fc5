#pragma once
// One handler per chunk ID, each in the file of its name. A handler reports
// its chunk and changes the parts of the run state it is handed; the
// decoders it calls return their faults, and it reports them.
#include <cstdint>

#include "convert/run_state.h"
#include "convert/walk.h"
#include "core/report.h"
#include "core/status.h"
#include "decode/body.h"

namespace celflip {

void handle_bmhd(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                 std::int64_t max_buffer_bytes, const chunk& c, report& out);
void handle_cmap(picture_header& picture, const chunk& c, report& out);
void handle_camg(picture_header& picture, const chunk& c, report& out);
void handle_anhd(frame_header& anhd, const chunk& c, report& out);
void handle_line_palette(picture_header& picture, fault_record& faults, const chunk& c,
                         report& out); // SHAM, CTBL, PCHG
void handle_deep_header(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                        std::int64_t max_buffer_bytes, const chunk& c,
                        report& out); // DGBL, DPEL, DLOC, TVDC, DCHG
frame_outcome handle_body(run_state& state, const chunk& c, report& out);
frame_outcome handle_dlta(run_state& state, const chunk& c, report& out);
frame_outcome handle_abit(run_state& state, const chunk& c, report& out);
frame_outcome handle_dbod(run_state& state, const chunk& c, report& out);

// Reports a decoder's fault as "--> <kind>: <detail>" and keeps it; nothing
// for a status without fault. Returns status.ok().
bool report_status(fault_record& faults, const decode_status& status, report& out);

// The lines of a decoded BODY: how it was stored and how much it held.
void report_body(const body_result& result, int compression, fault_record& faults, report& out);

// A new picture header (BMHD or DGBL): drops the buffers and the per-line
// palette of the picture before.
void start_picture(picture_header& picture, frame_buffers& buffers);

// Reports a picture whose buffers would exceed the limit, and marks it refused.
// Returns false then.
bool within_limit(picture_header& picture, fault_record& faults, std::int64_t bytes,
                  std::int64_t max_buffer_bytes, report& out);

// For a chunk that holds picture data (BODY, DLTA, ABIT): makes the
// zero-filled frame buffers of the latest accepted BMHD, once. Without a
// usable BMHD it reports that the frame is not written and returns false.
bool buffers_for_picture(run_state& state, const chunk& c, report& out);

} // namespace celflip
