#pragma once
// --cycle: a picture's colour cycling, one whole loop of it (as far as the
// cap lets it), written as the format asks: one looping APNG (apng), or one
// file a frame of the loop named as an animation's frames are (png, bmp).
// The frames, their times and the loop come from the library's cycle calls
// (celflip_cycle_plan, celflip_cycle_frame_at), which the C API's callers
// and the page share.
//
// The report is the conversion's, then a line on the cycle ("Colour
// cycling: 2 ranges, 60 frames (3.2 s)", and "cycle loop of N frames (T s)
// cut to M frames (t s)" when the cap cuts it), or on why there is none ("No
// colour cycling to play: no range cycles"), then the files' lines and the
// closing line. A picture that does not cycle is written still, byte for
// byte as without --cycle; an animation, or a file of several pictures,
// converts as without --cycle (an ANIM's ranges are never played).
#include <string>
#include <string_view>
#include <vector>

#include "celflip/celflip.h"
#include "cli/options.h"
#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

int convert_cycle(bytes input, std::string_view path, const convert_options& options, report& out);

// What the writers of a cycle's files are given: the decoder at its end,
// its planned cycle, its still frame, and where the files go.
struct cycle_files {
    const convert_options& options;
    std::string base; // the path output names derive from (output_names.h)
    celflip_decoder* decoder = nullptr;
    const celflip_cycle* cycle = nullptr;
    const celflip_frame* still = nullptr; // frame 0, in the decoder's format
    std::vector<celflip_text> texts;
    report& out;

    bool moves() const { return cycle && cycle->moves; }
    // The file of frame j of the loop (-1: the one file of an APNG), named
    // as an animation's frames are.
    std::string name(std::int32_t j, const char* extension) const;
    // Draws frame j of the loop in `format` into `frame`, numbered j; false
    // (reported as the file's encoding error) when it cannot be drawn.
    bool draw(std::size_t j, celflip_pixel_format format, celflip_frame& frame,
              const std::string& name) const;
};

// The PNG files (cycle_png.cpp; a build without libpng never calls them).
// Each returns false when a file could not be made or written.
bool write_cycle_pngs(const cycle_files& files);
bool write_cycle_apng(const cycle_files& files);

} // namespace celflip
