#pragma once
// The frame loop: walk the chunks until a frame is complete, draw it, hand it
// out; go on while the outer FORM is an ANIM whose nested FORMs have not yet
// accounted for its whole size. Every report line of the conversion goes to
// `out` as it happens.
#include <cstdint>

#include "convert/frame_source.h"
#include "convert/run_state.h"
#include "core/bytes.h"
#include "core/fourcc.h"
#include "core/report.h"

namespace celflip {

struct convert_limits {
    std::int64_t max_buffer_bytes = 0x7FFFFFFF; // largest planar buffer or pixel array
};

// One frame as the converter hands it out; the spans stay valid until the
// next call.
struct frame_view {
    std::int32_t number = 0;
    std::int32_t width = 0, height = 0;
    bytes pixels;             // the pixel array of a bottom-up 24-bit BMP (core/image.h)
    std::int32_t jiffies = 0; // display time from the latest ANHD, 1/60 s
    std::int32_t aspect_x = 0, aspect_y = 0;
    int masking = 0;
    std::int32_t transparent_colour = 0; // a palette index, for masking 2
    rgb transparent_rgb{};
    bytes mask; // the mask plane's rows, row_bytes(width) each, for masking 1
    decode_fault fault = decode_fault::none; // the worst met while making it
    frame_source source;                     // what the pixels were drawn from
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
};

// Starts a conversion of the input: reports the outer header.
void start_conversion(converter& c, bytes input, const convert_limits& limits, report& out);

// Decodes the next frame into `frame`. Returns false when there is none left,
// after the closing lines of the report.
bool next_frame(converter& c, frame_view& frame);

} // namespace celflip
