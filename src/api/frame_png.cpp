// The PNG form of a frame of the C API.
#include "api/frame_png.h"

#include <cstring>
#include <type_traits>

namespace celflip {
namespace {

constexpr std::int32_t max_palette_entries = 256;
constexpr unsigned char line_feed = 0x0A;

// The PNG keyword of an IFF text chunk, or null for another ID.
const char* keyword_of(const char (&id)[4]) {
    struct naming {
        char id[5];
        const char* keyword;
    };
    static constexpr naming names[] = {
        {"NAME", "Title"}, {"AUTH", "Author"}, {"(c) ", "Copyright"}, {"ANNO", "Comment"}};
    for (const naming& n : names)
        if (std::memcmp(id, n.id, 4) == 0) return n.keyword;
    return nullptr;
}

// Latin-1 characters a tEXt may hold: the printable ones and the line feed.
bool latin1_text(unsigned char c) {
    return c == line_feed || (c >= 0x20 && c <= 0x7E) || c >= 0xA0;
}

} // namespace

frame_image image_of(const celflip_frame& f) {
    frame_image p;
    // A C caller may have stored any int in the enum field: it is read as an
    // integer, never loaded as the enum.
    std::underlying_type_t<celflip_pixel_format> code;
    static_assert(sizeof code == sizeof f.format);
    std::memcpy(&code, &f.format, sizeof code);
    pixel_format format = pixel_format::rgb;
    switch (code) {
    case CELFLIP_INDEXED8:
        format = pixel_format::indexes;
        break;
    case CELFLIP_RGBA32:
        format = pixel_format::rgba;
        break;
    case CELFLIP_RGB24:
        break;
    case CELFLIP_BGR24_BOTTOM_UP:
        format = pixel_format::bgr;
        break;
    default:
        return {};
    }
    const std::size_t row =
        static_cast<std::size_t>(f.width > 0 ? f.width : 0) * bytes_a_pixel(format);
    if (!f.pixels || f.width <= 0 || f.height <= 0 ||
        !rows_fit(row, f.stride, static_cast<std::uint64_t>(f.height), f.size))
        return {};
    if (format == pixel_format::indexes &&
        (!f.palette || f.palette_size <= 0 || f.palette_size > max_palette_entries))
        return {};
    p.width = f.width;
    p.height = f.height;
    p.format = format;
    p.storage = {f.pixels, f.size};
    p.first_row = f.pixels;
    p.stride = static_cast<std::ptrdiff_t>(f.stride);
    if (format == pixel_format::bgr) {
        p.first_row = f.pixels + static_cast<std::size_t>(f.height - 1) * f.stride;
        p.stride = -p.stride;
    }
    p.has_alpha = format == pixel_format::rgba && f.has_alpha;
    if (format == pixel_format::indexes) {
        p.palette = {f.palette, static_cast<std::size_t>(f.palette_size) * 3};
        if (f.has_transparent_colour && f.transparent_index >= 0 &&
            f.transparent_index < f.palette_size)
            p.transparent_index = f.transparent_index;
    }
    return p;
}

png_metadata png_metadata_of(const celflip_frame& f, const celflip_text* texts,
                             std::size_t text_count) {
    png_metadata m;
    if (f.aspect_x > 0 && f.aspect_y > 0 && f.aspect_x != f.aspect_y) {
        // A pixel aspect_x wide and aspect_y high: aspect_y pixels across
        // take as long as aspect_x pixels down.
        m.pixels_per_unit_x = static_cast<std::uint32_t>(f.aspect_y);
        m.pixels_per_unit_y = static_cast<std::uint32_t>(f.aspect_x);
    }
    for (std::size_t i = 0; i < text_count; ++i) {
        const char* keyword = keyword_of(texts[i].id);
        if (!keyword) continue;
        std::string text;
        for (std::size_t k = 0; k < texts[i].size; ++k)
            if (latin1_text(texts[i].data[k])) text += static_cast<char>(texts[i].data[k]);
        if (!text.empty()) m.texts.push_back({keyword, std::move(text)});
    }
    return m;
}

} // namespace celflip
