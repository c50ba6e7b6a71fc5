#pragma once
// The names of the files a conversion writes.
#include <cstdint>
#include <string>
#include <string_view>

namespace celflip {

// Output file of a frame: the input path up to the first "." of its last
// component (a leading "." does not count), the frame number, ".bmp".
std::string output_name(std::string_view input_path, std::int32_t frame_number);

// The part of an output name before the frame number: the input path up to
// the first "." of its last component, or, with a folder, that last
// component alone in the folder.
std::string output_stem(std::string_view input_path, std::string_view folder);

} // namespace celflip
