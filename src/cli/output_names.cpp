// Output names: the input's name up to its first dot, and the frame number.
#include "cli/output_names.h"

namespace celflip {

std::string output_stem(std::string_view path, std::string_view folder) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', base + 1); // a leading "." does not count
    const std::string_view stem = dot == std::string_view::npos ? path : path.substr(0, dot);
    if (folder.empty()) return std::string{stem};
    std::string name{folder};
    if (name.back() != '/') name += '/';
    name += stem.substr(base);
    return name;
}

std::string output_name(std::string_view path, std::int32_t frame_number) {
    std::string name = output_stem(path, {});
    name += std::to_string(frame_number);
    name += ".bmp";
    return name;
}

} // namespace celflip
