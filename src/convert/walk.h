#pragma once
#include "convert/run_state.h"
#include "core/report.h"
#include "iff/chunk.h"

namespace celflip {

enum class frame_outcome {
    none,     // no frame completed in this turn
    draw,     // the planar buffer of this frame's parity holds the frame
    drawn,    // the pixel buffer already holds the frame (chunky and true-colour forms)
    no_image, // the frame ended without a picture (reported); nothing to write
};

struct walk_result {
    frame_outcome frame = frame_outcome::none;
    bool stop = false; // the input ended or cannot be read further
};

// Reads chunks from the input until one completes a frame, or the input ends.
walk_result walk_chunks(run_state& state, report& out);

} // namespace celflip
