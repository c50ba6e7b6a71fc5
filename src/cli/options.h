#pragma once
// What the command line asks of a conversion, and its exit statuses.
#include <cstdint>
#include <string>

#include "cli/frame_files.h"
#include "cli/output_names.h"
#include "core/exact_time.h"
#include "core/geometry.h"

namespace celflip {

class cancel_token;
struct input_facts;

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

// What the frames are written as: one 24-bit BMP or one PNG file a frame,
// or one (animated) PNG file for the whole input.
enum class output_format { bmp, png, apng };

// Frames whose ANHD time is 0 ("as fast as the player can") show for
// 1 / this many seconds in an APNG unless --fps says otherwise: one jiffy,
// the shortest time an ANHD can give.
inline constexpr std::int32_t default_zero_time_fps = 60;

struct convert_options {
    file_sink sink; // default: write files
    std::int64_t max_buffer_bytes =
        default_max_buffer_bytes; // largest planar buffer or pixel array
    // Longest input read: the largest FORM, header included. A longer input
    // (a device or pipe that never ends) is refused.
    std::int64_t max_input_bytes = std::int64_t{0x7FFFFFFF} + 8;
    output_format format = output_format::bmp;
    std::string output_dir; // empty: beside the input
    std::int32_t zero_time_fps = default_zero_time_fps;
    // Threads that compress PNG frames beside the one that decodes them:
    // -1 for one fewer than the processors, 0 for none.
    int png_threads = -1;
    // BMP frames after the first written by a thread of their own while the
    // next is decoded (with more than one processor); false: each frame is
    // written before the next is decoded. Either way the sink is called in
    // frame order, one call at a time, all before convert_bytes returns.
    // Off by default: on the two-core machine of the benchmark the frame's
    // copy and two thread wake-ups a frame cost more than the overlap saved
    // (bench/RESULTS.md), the writes being mostly the kernel's own work.
    bool bmp_writer_thread = false;
    // --cycle: a picture's colour cycling, one loop of it, instead of the
    // still picture (convert_cycle.cpp); --cycle-frames N cuts the loop
    // after N frames, --cycle-clock 50 counts the ranges' rates at 50 Hz.
    bool cycle = false;
    std::uint32_t cycle_frames = 1000;
    std::int32_t cycle_clock = 60;
    // --speed FACTOR: every time of an APNG (ANIM frames, colour cycling)
    // multiplied by 1 / speed.
    fraction speed{1, 1};
    // --frame-names, and the addition of an input whose names were taken.
    name_rule names;
    std::int32_t max_frames = 0; // --max-frames; 0: every frame
    // Set: each decoder opened is attached to it, so that another thread
    // can stop the conversion; `time_limit_seconds` is named when it does.
    cancel_token* cancel = nullptr;
    std::int64_t time_limit_seconds = 0;
    // Set: the decoder's facts are copied here before it is closed.
    input_facts* facts = nullptr;
};

} // namespace celflip
