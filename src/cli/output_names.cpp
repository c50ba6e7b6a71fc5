// Output names: the input's name up to its first dot, and the frame number,
// or the fields of a --frame-names pattern.
#include "cli/output_names.h"

#include <algorithm>

namespace celflip {
namespace {

constexpr std::string_view default_pattern = "%s%d";
constexpr std::size_t max_number_width = 10; // a frame number has at most 10 digits

std::size_t last_component(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The last component up to its first dot (a leading dot does not count).
std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.find('.', 1);
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// One field of a pattern at `at` (just after its '%'): its kind ('s', 'n',
// 'd', '%', or 0 when it is none of them), its zero-padded width, and its
// length after the '%'.
struct field {
    char kind = 0;
    std::size_t width = 0;
    std::size_t length = 0;
};

field field_at(std::string_view pattern, std::size_t at) {
    if (at >= pattern.size()) return {};
    const char c = pattern[at];
    if (c == 's' || c == 'n' || c == 'd' || c == '%') return {c, 0, 1};
    if (c != '0') return {};
    std::size_t end = at + 1, width = 0;
    while (end < pattern.size() && pattern[end] >= '0' && pattern[end] <= '9' &&
           width <= max_number_width)
        width = width * 10 + static_cast<std::size_t>(pattern[end++] - '0');
    if (end == at + 1 || width == 0 || width > max_number_width || end >= pattern.size() ||
        pattern[end] != 'd')
        return {};
    return {'d', width, end + 1 - at};
}

// Expands the pattern for the last component `name`; `addition_at` gets
// the offset in the result where the rule's addition goes.
std::string expand(std::string_view pattern, std::string_view name, std::string_view addition,
                   std::int32_t frame, std::size_t* addition_at) {
    std::string out;
    bool added = false;
    std::size_t number_at = std::string::npos;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        const field f = field_at(pattern, i + 1);
        i += f.length;
        if (f.kind == '%') out += '%';
        if (f.kind == 's' || f.kind == 'n') {
            out += f.kind == 's' ? stem_of(name) : name;
            if (!added) {
                if (addition_at) *addition_at = out.size();
                out += addition;
                added = true;
            }
        }
        if (f.kind == 'd') {
            if (number_at == std::string::npos) number_at = out.size();
            if (frame < 0) continue; // an APNG's one file has no number
            const std::string digits = std::to_string(frame);
            if (digits.size() < f.width) out.append(f.width - digits.size(), '0');
            out += digits;
        }
    }
    if (!added) {
        const std::size_t at = number_at == std::string::npos ? out.size() : number_at;
        if (addition_at) *addition_at = at;
        out.insert(at, addition);
    }
    return out;
}

std::string_view pattern_of(const name_rule& rule) {
    return rule.pattern.empty() ? default_pattern : std::string_view{rule.pattern};
}

} // namespace

std::string output_file_name(std::string_view base, const name_rule& rule, std::int32_t frame,
                             std::string_view extension) {
    const std::size_t at = last_component(base);
    std::string name{base.substr(0, at)};
    name += expand(pattern_of(rule), base.substr(at), rule.addition, frame, nullptr);
    name += extension;
    return name;
}

std::size_t addition_offset(std::string_view base, const name_rule& rule) {
    const std::size_t at = last_component(base);
    std::size_t offset = 0;
    expand(pattern_of(rule), base.substr(at), rule.addition, 0, &offset);
    return at + offset;
}

std::string name_addition(std::string_view base, int attempt, bool before_digit) {
    const std::string_view name = base.substr(last_component(base));
    const std::string_view stem = stem_of(name);
    std::string extension{name.substr(std::min(name.size(), stem.size() + 1))};
    std::replace(extension.begin(), extension.end(), '.', '_');
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "_" + string.
    std::string addition;
    if (!extension.empty()) addition.append(1, '_').append(extension);
    if (attempt == 1 && !extension.empty()) return addition;
    addition.append(1, '_').append(
        std::to_string(extension.empty() ? attempt + 1 : attempt)); // _2, _3, ...
    if (before_digit) addition += '_';                              // pic_2_0.bmp, not pic_20.bmp
    return addition;
}

std::string check_name_pattern(std::string_view pattern, bool needs_number) {
    if (pattern.empty()) return "--frame-names needs a pattern, such as %s_%04d";
    if (pattern.find('/') != std::string_view::npos)
        return "--frame-names names files, not folders: it cannot hold '/'";
    bool number = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        const field f = field_at(pattern, i + 1);
        if (f.kind == 0)
            return "--frame-names: unknown field at '" + std::string{pattern.substr(i)} +
                   "' (%s, %n, %d, %0Nd, %%)";
        number = number || f.kind == 'd';
        i += f.length;
    }
    if (needs_number && !number)
        return "--frame-names needs the frame number (%d or %0Nd) for --format bmp and png";
    return {};
}

std::string output_stem(std::string_view path, std::string_view folder) {
    const std::size_t base = last_component(path);
    const std::size_t dot = path.find('.', base + 1); // a leading "." does not count
    const std::string_view stem = dot == std::string_view::npos ? path : path.substr(0, dot);
    if (folder.empty()) return std::string{stem};
    std::string name{folder};
    if (name.back() != '/') name += '/';
    name += stem.substr(base);
    return name;
}

std::string output_name(std::string_view path, std::int32_t frame_number) {
    return output_file_name(path, {}, frame_number, ".bmp");
}

std::string output_base(std::string_view path, std::string_view folder, std::string_view below) {
    if (folder.empty()) return std::string{path};
    std::string base{folder};
    if (base.back() != '/') base += '/';
    base += below.empty() ? path.substr(last_component(path)) : below;
    return base;
}

} // namespace celflip
