#pragma once
// The facts of an input as the library's description gives them
// (celflip_describe), copied out before its decoder is closed, with its text
// chunks: what the JSON record, the quiet lines and the fault line on
// standard error are made from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "celflip/celflip.h"

namespace celflip {

struct fault_fact {
    celflip_status kind = CELFLIP_OK;
    std::string chunk; // four bytes, or empty when no chunk had been read
    std::uint64_t offset = 0;
    std::int32_t frame = 0;
    std::string text;
};

struct skipped_form_fact {
    std::string type;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// A colour range (CRNG, CCRT, DRNG) as the description judges it.
struct range_fact {
    std::string chunk;
    std::uint64_t offset = 0;
    std::string state, why_ignored, direction;
    std::int32_t low = 0, high = 0;
    std::uint64_t step_num = 0, step_den = 1; // seconds a step takes at 60 Hz
};

struct text_fact {
    std::string id;    // NAME, AUTH, "(c) ", ANNO
    std::string bytes; // as the file holds them (Latin-1)
};

struct input_facts {
    bool described = false; // a decoder was opened and described
    std::string group, form_type;
    std::optional<std::string> family;
    bool has_picture = false;
    std::int32_t width = 0, height = 0, planes = 0;
    std::optional<std::string> display_mode, line_palette;
    std::int32_t colours = 0, masking = 0, compression = 0, aspect_x = 0, aspect_y = 0;
    std::optional<std::uint32_t> camg;
    std::vector<std::int32_t> delta_methods, frame_jiffies;
    std::vector<fault_fact> faults;
    std::uint64_t faults_left_out = 0;
    celflip_status worst = CELFLIP_OK;
    std::vector<skipped_form_fact> skipped_forms;
    std::vector<range_fact> ranges;
    std::uint32_t ranges_left_out = 0;
    std::optional<std::string> no_picture, coding;
    std::vector<text_fact> texts;
    // Set by the conversion, not the library: the line that said why the
    // frames stopped before the input's end ("Stopped: ...", "Could not
    // convert the file: out of memory"), and whether it was the time limit.
    std::string stop_line;
    bool stopped = false;
};

// Copies what the decoder has found out. False when there was no memory for
// its description (the facts then stay as they were).
bool keep_facts(celflip_decoder* decoder, input_facts& facts);

} // namespace celflip
