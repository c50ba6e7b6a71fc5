#include "support/form_outline.h"

#include <algorithm>
#include <string_view>

namespace fixture {
namespace {

constexpr std::size_t chunk_header_bytes = 8; // ID and big-endian size
constexpr std::size_t form_header_bytes = 12; // "FORM", size and type

std::uint32_t be32(std::span<const std::uint8_t> file, std::size_t at) {
    return static_cast<std::uint32_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
           file[at + 3];
}

bool id_is(std::span<const std::uint8_t> file, std::size_t at, std::string_view id) {
    return std::equal(id.begin(), id.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

form_outline outline_of(std::span<const std::uint8_t> file) {
    form_outline out;
    if (file.size() < form_header_bytes || !id_is(file, 0, "FORM")) return out;
    out.type.assign(file.begin() + 8, file.begin() + 12);
    // The FORM ends where its size says, or with the file if that is sooner.
    const std::size_t end = std::min<std::size_t>(file.size(), chunk_header_bytes + be32(file, 4));
    for (std::size_t at = form_header_bytes; at + chunk_header_bytes <= end;) {
        const std::size_t size = be32(file, at + 4);
        const std::size_t data_end = at + chunk_header_bytes + size;
        if (data_end > end) break;
        if (id_is(file, at, "FORM")) ++out.nested_forms;
        at = data_end + size % 2; // odd data is followed by a pad byte
    }
    return out;
}

std::size_t frames_held(std::span<const std::uint8_t> file) {
    const form_outline outline = outline_of(file);
    if (outline.type.empty()) return 0;
    return outline.type == "ANIM" ? outline.nested_forms : 1;
}

} // namespace fixture
