#pragma once
// The decoder behind the C API's handle: the conversion, and what the API
// keeps beside it for its callers.
#include <atomic>
#include <cstdint>
#include <vector>

#include "api/cycle_state.h"
#include "celflip/celflip.h"
#include "convert/convert.h"
#include "core/report.h"
#include "core/status.h"
#include "iff/texts.h"

struct celflip_decoder {
    celflip_options options{};
    celflip::report out;
    celflip::converter conversion;
    std::vector<celflip::text_chunk> texts;
    std::vector<std::uint8_t> mask; // the mask plane, one byte a pixel
    std::int32_t handed_out = 0;
    celflip_status stopped = CELFLIP_OK; // set when the decoder gives no more frames
    std::atomic<bool> cancelled{false};  // celflip_cancel, from any thread
    // The description handed out, pointing into the vectors below.
    celflip_description description{};
    std::vector<celflip_fault_entry> faults;
    std::vector<celflip_skipped_form> skipped_forms;
    celflip::api_cycle_state cycling; // the ranges described and the cycle planned
};

namespace celflip {

// The C API's status of a fault kind.
celflip_status status_of(decode_fault fault);

} // namespace celflip
