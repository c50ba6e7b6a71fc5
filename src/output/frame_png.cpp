// The PNG form of a frame of the C API.
#include "output/frame_png.h"

#include <cstring>

namespace celflip {
namespace {

constexpr int rgb_bytes = 3, rgba_bytes = 4;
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

png_picture png_picture_of(const celflip_frame& f) {
    png_picture p;
    p.width = f.width;
    p.height = f.height;
    p.first_row = f.pixels;
    p.stride = static_cast<std::ptrdiff_t>(f.stride);
    switch (f.format) {
    case CELFLIP_INDEXED8:
        p.colour = png_colour::indexed;
        p.channels = 1;
        if (f.palette && f.palette_size > 0)
            p.palette = {f.palette, static_cast<std::size_t>(f.palette_size) * 3};
        if (f.has_transparent_colour && f.transparent_index >= 0 &&
            f.transparent_index < f.palette_size)
            p.transparent_index = f.transparent_index;
        break;
    case CELFLIP_RGBA32:
        p.colour = f.has_alpha ? png_colour::rgba : png_colour::rgb;
        p.channels = rgba_bytes;
        break;
    case CELFLIP_RGB24:
        p.channels = rgb_bytes;
        break;
    case CELFLIP_BGR24_BOTTOM_UP:
        p.channels = rgb_bytes;
        p.bgr = true;
        if (f.height > 0 && f.pixels) {
            p.first_row = f.pixels + static_cast<std::size_t>(f.height - 1) * f.stride;
            p.stride = -p.stride;
        }
        break;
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
