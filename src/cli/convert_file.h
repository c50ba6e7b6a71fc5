#pragma once
// The program's conversion: a file read whole, decoded through the library,
// each frame written as a BMP or PNG file next to it (or in a folder of its
// own), or all of them as one APNG, and the report of both.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/save_frame.h"
#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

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
    bmp_sink sink;                              // default: write files
    std::int64_t max_buffer_bytes = 0x7FFFFFFF; // largest planar buffer or pixel array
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
};

// Output file of a frame: the input path up to the first "." of its last
// component (a leading "." does not count), the frame number, ".bmp".
std::string output_name(std::string_view input_path, std::int32_t frame_number);

// The part of an output name before the frame number: the input path up to
// the first "." of its last component, or, with a folder, that last
// component alone in the folder.
std::string output_stem(std::string_view input_path, std::string_view folder);

// Converts an IFF file held in memory into one PNG file a frame; `path`
// names the files (convert_png.cpp). Returns the exit status.
int convert_to_png(bytes input, std::string_view path, const convert_options& options, report& out);

// Converts an IFF file held in memory into one (animated) PNG; `path` names
// the file (convert_apng.cpp). Returns the exit status.
int convert_to_apng(bytes input, std::string_view path, const convert_options& options,
                    report& out);

// Converts an IFF file held in memory; `path` names the output files.
// Returns the exit status.
int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out);

// Reads the file at `path` and converts it. Returns the exit status.
int convert_file(const std::string& path, const convert_options& options, report& out);

// The whole program: banner, command line, conversion. Returns the exit status.
int run(int argc, const char* const* argv, report& out);

} // namespace celflip
