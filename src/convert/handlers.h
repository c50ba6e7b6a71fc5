#pragma once
// One handler per chunk ID, each in the file of its name.
#include "core/status.h"
#include "convert/walk.h"

namespace celflip {

void handle_bmhd(driver_state& state, const chunk& c, report& out);
void handle_cmap(driver_state& state, const chunk& c, report& out);
void handle_camg(driver_state& state, const chunk& c, report& out);
void handle_anhd(driver_state& state, const chunk& c, report& out);
frame_outcome handle_body(driver_state& state, const chunk& c, report& out);
frame_outcome handle_dlta(driver_state& state, const chunk& c, report& out);
void handle_line_palette(driver_state& state, const chunk& c, report& out); // SHAM, CTBL, PCHG
frame_outcome handle_abit(driver_state& state, const chunk& c, report& out);
void handle_deep_header(driver_state& state, const chunk& c,
                        report& out); // DGBL, DPEL, DLOC, TVDC, DCHG
frame_outcome handle_dbod(driver_state& state, const chunk& c, report& out);

// Reports a decoder's fault as "--> <kind>: <detail>" and marks the run failed;
// nothing for a status without fault. Returns status.ok().
bool report_status(driver_state& state, const decode_status& status, report& out);

// For a chunk that holds picture data (BODY, DLTA, ABIT): makes the
// zero-filled frame buffers of the latest accepted BMHD, once. Without a
// usable BMHD it reports that the frame is not written and returns false.
bool buffers_for_picture(driver_state& state, const chunk& c, report& out);

} // namespace celflip
