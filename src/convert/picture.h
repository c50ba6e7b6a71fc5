#pragma once
// A picture's buffers, shared by the handlers of the header chunks (BMHD,
// DGBL, the other families' headers) and of the picture data.
#include <cstdint>

#include "convert/run_state.h"
#include "core/report.h"
#include "iff/chunk.h"

namespace celflip {

// A new picture header (BMHD or DGBL): drops the buffers and the per-line
// palette of the picture before.
void start_picture(picture_header& picture, frame_buffers& buffers);

// Reports a picture whose buffers would exceed the limit, and marks it refused.
// Returns false then.
bool within_limit(picture_header& picture, fault_record& faults, std::int64_t bytes,
                  std::int64_t max_buffer_bytes, report& out);

// For a chunk that holds picture data (BODY, DLTA, ABIT): makes the
// zero-filled planar buffers of the latest accepted BMHD, once. Without a
// usable BMHD it reports that the frame is not written and returns false.
bool buffers_for_picture(run_state& state, const chunk& c, report& out);

} // namespace celflip
