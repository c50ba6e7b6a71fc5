#pragma once
// One handler per chunk ID, each in the file of its name.
#include "iff/walk.h"

namespace celflip {

void handle_bmhd(driver_state& state, const chunk& c, report& out);
void handle_cmap(driver_state& state, const chunk& c, report& out);
void handle_camg(driver_state& state, const chunk& c, report& out);
void handle_anhd(driver_state& state, const chunk& c, report& out);
frame_outcome handle_body(driver_state& state, const chunk& c, report& out);
frame_outcome handle_dlta(driver_state& state, const chunk& c, report& out);

// Makes the zero-filled frame buffers of the latest accepted BMHD, once.
void ensure_buffers(driver_state& state);

// A BODY or DLTA met with no usable bitmap header: reported, no file written.
void report_no_bitmap_header(driver_state& state, const chunk& c, report& out);

} // namespace celflip
