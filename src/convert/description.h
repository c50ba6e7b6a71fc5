#pragma once
// What a conversion finds out about its input as it goes: the facts its
// report shows, kept as values for callers that want them structured (the
// C API's description, the command line's JSON record, the page's cards).
// The faults are in fault_record (run_state.h), with their lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fourcc.h"

namespace celflip {

// A nested FORM that holds no picture (a sound in an animation) and was
// passed over: its type, where its header starts, its size field.
struct skipped_form {
    fourcc type{};
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// Passed-over FORMs past this many are counted, not listed.
inline constexpr std::size_t max_skipped_forms = 1000;

struct input_description {
    fourcc group{}, form_type{}; // of the outer group
    // The picture family the outer group is ("ILBM", "ANIM", "PBM", "ACBM",
    // "RGBN", "RGB8", "DEEP", "Maya", "CD-i", "RGFX"); null for a form
    // Celflip does not draw.
    const char* family = nullptr;
    // The picture of the first frame handed out (when there is one).
    bool has_picture = false;
    std::int32_t width = 0, height = 0, planes = 0;
    // "palette", "Extra-Half-Brite", "HAM6", "HAM8" or "true colour".
    const char* display_mode = nullptr;
    const char* line_palette = nullptr; // "SHAM", "CTBL" or "PCHG" when one is used
    std::int32_t colours = 0;           // the colour map's, or the palette's entries
    int masking = 0, compression = 0;
    std::int32_t aspect_x = 0, aspect_y = 0;
    bool has_camg = false;
    std::uint32_t camg = 0;
    // Every delta method the DLTA chunks name, in the order first met.
    std::vector<std::int32_t> delta_methods;
    // The ANHD time of each frame handed out, in 1/60 s.
    std::vector<std::int32_t> frame_jiffies;
    std::vector<skipped_form> skipped_forms; // the first max_skipped_forms
    std::uint64_t skipped_forms_left_out = 0;

    void method_used(std::int32_t method) {
        for (const std::int32_t m : delta_methods)
            if (m == method) return;
        delta_methods.push_back(method);
    }
};

} // namespace celflip
