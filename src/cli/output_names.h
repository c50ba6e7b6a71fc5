#pragma once
// The names of the files a conversion writes. By default a frame's file is
// the input's name up to its first dot, the frame number and the format's
// extension (pics/title.iff gives pics/title0.bmp); --frame-names gives a
// pattern of fields instead. A later input of a run whose names were
// already written gets an addition after the name's stem (pic_lbm0.bmp).
#include <cstdint>
#include <string>
#include <string_view>

namespace celflip {

struct name_rule {
    // The fields: %s the stem (the last path component up to its first dot,
    // a leading dot not counting), %n the whole last component, %d or %0Nd
    // the frame number (zero-padded to N digits), %% a percent sign. Empty:
    // the default, "%s%d".
    std::string pattern;
    // Added after the first %s or %n field (else before the frame number,
    // else at the end), for an input whose names were taken: "_lbm".
    std::string addition;
};

// The file of frame `frame` (-1: the one file of an APNG, whose name has
// no frame number) of the input whose names derive from `base`: the folder
// part of `base` stays, the last component is named by the rule, then
// `extension` (".bmp").
std::string output_file_name(std::string_view base, const name_rule& rule, std::int32_t frame,
                             std::string_view extension);

// Where the rule's addition goes in every name output_file_name gives for
// `base` (the same for every frame): an offset into the name.
std::size_t addition_offset(std::string_view base, const name_rule& rule);

// The addition tried for the `attempt`th time (from 1) on an input whose
// names were taken: "_EXT" from the input's extension (dots as "_"), then
// "_EXT_2", "_EXT_3", ... (for a name without extension "_2", "_3", ...),
// a numbered one ending in "_" when a digit follows it in the name
// (`before_digit`: pic_2_0.bmp).
std::string name_addition(std::string_view base, int attempt, bool before_digit);

// What is wrong with a --frame-names pattern, or an empty string when it is
// good. `needs_number`: every frame has a file of its own (BMP and PNG).
std::string check_name_pattern(std::string_view pattern, bool needs_number);

// Output file of a frame: the input path up to the first "." of its last
// component (a leading "." does not count), the frame number, ".bmp".
std::string output_name(std::string_view input_path, std::int32_t frame_number);

// The part of an output name before the frame number: the input path up to
// the first "." of its last component, or, with a folder, that last
// component alone in the folder.
std::string output_stem(std::string_view input_path, std::string_view folder);

// The path output names derive from for an input at `path` written into
// `folder` (empty: beside the input), with `below` the input's path below
// the folder named on the command line (empty: the last component alone).
std::string output_base(std::string_view path, std::string_view folder, std::string_view below);

} // namespace celflip
