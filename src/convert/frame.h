#pragma once
// The frame a conversion hands out: drawn once, straight into the layout the
// caller asked for (core/pixels.h), and described with what the outputs need
// beside its pixels.
#include <cstdint>

#include "convert/run_state.h"
#include "core/bytes.h"
#include "core/geometry.h"
#include "core/image.h"
#include "core/pixels.h"
#include "core/report.h"
#include "core/status.h"
#include "render/indexes.h"

namespace celflip {

// One frame as the converter hands it out; the spans stay valid until the
// next call.
struct frame_view {
    std::int32_t number = 0;
    frame_image image;        // its pixels, in the layout they were drawn in
    std::int32_t jiffies = 0; // display time from the latest ANHD, 1/60 s
    std::int32_t aspect_x = 0, aspect_y = 0;
    int masking = 0;
    std::int32_t transparent_colour = 0; // a palette index, for masking 2
    rgb transparent_rgb{};
    bytes mask;                              // the mask plane's rows, row_bytes each, for masking 1
    decode_fault fault = decode_fault::none; // the worst met while making it
};

// The layout of a frame of this kind when `requested` is asked for: a frame
// that cannot be indexes comes as rgb, or rgba when it has transparency.
pixel_format layout_for(pixel_format requested, const frame_kind& kind);

// Makes the frame ready for a frame of this kind and geometry, and returns
// the target over it. The frame is kept when it has that size and layout (a
// later frame may draw over part of it); when only its layout changes, its
// colours are carried over; else it is made afresh, black, transparent when
// the frame has alpha and opaque otherwise.
pixel_target prepare_frame(run_state& state, const picture_geometry& geometry,
                           const frame_kind& kind);

// A picture stored as one palette index a pixel (PBM, CD-i, RGFX Chunky8),
// whose frame `frame` prepare_frame made for `kind`: decode(indexes) fills a
// target laid out as indexes and returns its status. The indexes are decoded
// straight into the frame when it is laid out as indexes (every index 0
// first), else into a buffer of their own, and then drawn through the
// palette unless the status stops the drawing (a fault other than an early
// end).
template <class Decode>
decode_status decode_indexed_frame(run_state& state, const pixel_target& frame,
                                   const frame_kind& kind, Decode decode) {
    frame_buffers& buffers = state.buffers;
    const bool direct = frame.format == pixel_format::indexes;
    big_vector& indexes = direct ? buffers.pixels : buffers.indexes;
    indexes.assign(static_cast<std::size_t>(buffers.geometry.pixel_count), 0);
    const decode_status status =
        decode(make_target(indexes, pixel_format::indexes, buffers.geometry));
    if (!direct && (status.ok() || status.fault == decode_fault::ended_early))
        draw_indexes(indexes, *kind.palette, kind.transparent_index, frame);
    return status;
}

// The kind of the planar picture the header chunks describe, and its drawing:
// the planar buffer of this frame's parity drawn into the frame. A picture of
// 1 to 8 planes without a colour map is drawn in greys, said once.
frame_kind planar_frame_kind(run_state& state);
void draw_planar_frame(run_state& state, report& out);

// Describes the frame the buffers hold.
void describe_frame(run_state& state, frame_view& frame);

} // namespace celflip
