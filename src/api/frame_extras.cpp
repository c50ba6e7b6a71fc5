// Palette values and alpha of a frame, from what convert/frame_source.h says
// it was drawn from.
#include "api/frame_extras.h"

#include <algorithm>
#include <cstring>

#include "iff/formats.h"
#include "render/planar_values.h"

namespace celflip {
namespace {

constexpr std::uint8_t opaque = 0xFF, transparent = 0x00;
constexpr std::int32_t palette_entries = 256;

std::size_t pixel_count(const frame_view& f) {
    return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
}

std::uint8_t clamp_component(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

bytes frame_values(const frame_view& f, std::vector<std::uint8_t>& scratch) {
    const frame_source& s = f.source;
    switch (s.values) {
    case frame_source::values_kind::none:
        return {};
    case frame_source::values_kind::indexes:
        return s.indexes.size() == pixel_count(f) ? s.indexes : bytes{};
    case frame_source::values_kind::planes:
        scratch.resize(pixel_count(f));
        if (!planar_values(s.planar, f.width, f.height, s.planes, scratch)) return {};
        return scratch;
    }
    return {};
}

bool transparent_colour_applies(const frame_view& f) {
    const frame_source& s = f.source;
    // The entries the pixel values can reach.
    std::int32_t reach = 0;
    if (s.values == frame_source::values_kind::indexes) reach = palette_entries;
    if (s.values == frame_source::values_kind::planes) reach = std::int32_t{1} << s.planes;
    return f.masking == masking_transparent_colour && f.transparent_colour >= 0 &&
           f.transparent_colour < reach;
}

bool frame_has_alpha(const frame_view& f) {
    return (f.masking == masking_has_mask && !f.mask.empty()) || transparent_colour_applies(f) ||
           f.source.alpha_planes || f.source.alpha.size() == pixel_count(f);
}

void frame_alpha(const frame_view& f, bytes mask, std::vector<std::uint8_t>& values_scratch,
                 std::vector<std::uint8_t>& out) {
    const std::size_t count = pixel_count(f);
    out.assign(count, opaque);
    if (!mask.empty()) {
        std::copy_n(mask.begin(), std::min(count, mask.size()), out.begin());
    } else if (transparent_colour_applies(f)) {
        const bytes values = frame_values(f, values_scratch);
        const auto key = static_cast<std::uint8_t>(f.transparent_colour);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == key) out[i] = transparent;
    } else if (f.source.alpha_planes) {
        if (!planar_alpha(f.source.planar, f.width, f.height, f.source.planes, out))
            out.assign(count, opaque);
    } else if (f.source.alpha.size() == count) {
        std::memcpy(out.data(), f.source.alpha.data(), count);
    }
}

void pack_palette(const palette_table& palette, std::array<std::uint8_t, 768>& out) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out[3 * i] = clamp_component(palette[i].r);
        out[3 * i + 1] = clamp_component(palette[i].g);
        out[3 * i + 2] = clamp_component(palette[i].b);
    }
}

} // namespace celflip
