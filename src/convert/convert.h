#pragma once
// The frame loop: walk the chunks until a frame is complete, draw it, hand it
// out; go on while the outer FORM is an ANIM whose nested FORMs have not yet
// accounted for its whole size. Every report line of the conversion goes to
// `out` as it happens.
#include <cstdint>

#include "convert/frame.h"
#include "convert/run_state.h"
#include "core/bytes.h"
#include "core/fourcc.h"
#include "core/geometry.h"
#include "core/pixels.h"
#include "core/report.h"

namespace celflip {

struct convert_limits {
    std::int64_t max_buffer_bytes =
        default_max_buffer_bytes;            // largest planar buffer or pixel array
    pixel_format layout = pixel_format::bgr; // the layout frames are drawn in
};

struct converter {
    run_state state;
    report* out = nullptr;
    fourcc id{}, type{};       // of the outer FORM
    bool picture_form = false; // a form type that is drawn
    int frames = 0;            // frames completed, drawn or not
    int pictures = 0;          // frames handed out
    bool advance = false;      // the next turn starts the next frame
    bool done = false;         // no turn is left
    bool finished = false;     // the closing lines are out
    bool stopped = false;      // stopped when asked (run_state::stop_requested)
};

// Starts a conversion of the input: reports the outer header.
void start_conversion(converter& c, bytes input, const convert_limits& limits, report& out);

// Decodes the next frame into `frame`. Returns false when there is none left,
// after the closing lines of the report, or when the conversion was asked to
// stop (c.stopped; no closing lines then).
bool next_frame(converter& c, frame_view& frame);

} // namespace celflip
