// Palette values and alpha of a frame, from what convert/frame_source.h says
// it was drawn from.
#include "api/frame_extras.h"

#include <algorithm>
#include <cstring>

#include "core/image.h"
#include "iff/formats.h"
#include "render/planar_values.h"

namespace celflip {
namespace {

// The only two alpha values a mask or transparent colour produces, and the size of a full palette
// that an index can reach.
constexpr std::uint8_t opaque = 0xFF, transparent = 0x00;
constexpr std::int32_t palette_entries = 256;

std::size_t pixel_count(const frame_view& f) {
    return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
}

// Negative values become 0 and large ones 255: -4 gives 0 and 300 gives 255.
std::uint8_t clamp_component(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// The values of a planar picture, made again only for the rows whose planes
// differ from those the cache holds.
bytes planar_frame_values(const frame_view& f, values_cache& cache) {
    const frame_source& s = f.source;
    // Bytes of one picture row across all its planes. For example, with row_bytes(width) of 40 and
    // 5 planes, a row spans 200 bytes, and 200 rows use 40000.
    const auto row_span = static_cast<std::size_t>(row_bytes(f.width)) *
                          static_cast<std::size_t>(std::max(s.planes, 0));
    const std::size_t used = row_span * static_cast<std::size_t>(std::max(f.height, 0));
    const auto width = static_cast<std::size_t>(std::max(f.width, 0));
    // The cache is reused only if it holds a buffer for the same geometry and the new buffer
    // covers every row, which the per-row comparison below reads.
    const bool kept = !cache.planar.empty() && cache.width == f.width && cache.height == f.height &&
                      cache.planes == s.planes && s.planar.size() >= used;
    // The cached planes are cleared before the full rebuild. If planar_values fails, the cache
    // stays marked empty, the next frame rebuilds it in full, and this frame gets no values.
    if (!kept) {
        cache.planar.clear();
        cache.values.resize(pixel_count(f));
        if (!planar_values(s.planar, f.width, f.height, s.planes, cache.values)) return {};
        // Only the bytes the geometry uses are kept, so every later frame compares exactly `used`
        // bytes.
        cache.planar.assign(s.planar.begin(), s.planar.begin() + static_cast<std::ptrdiff_t>(used));
        cache.width = f.width;
        cache.height = f.height;
        cache.planes = s.planes;
        return cache.values;
    }
    // Rows whose planes are byte-for-byte unchanged are skipped. A changed row is copied into the
    // cache, and only its values are recomputed, as a one-row picture written into that row's
    // slice.
    for (std::size_t y = 0; y < static_cast<std::size_t>(f.height); ++y) {
        const std::uint8_t* row = s.planar.data() + y * row_span;
        std::uint8_t* old = cache.planar.data() + y * row_span;
        if (std::memcmp(row, old, row_span) == 0) continue;
        std::memcpy(old, row, row_span);
        planar_values({row, row_span}, f.width, 1, s.planes,
                      mutable_bytes{cache.values}.subspan(y * width, width));
    }
    return cache.values;
}

} // namespace

// PBM indexes are returned only when there is exactly one per pixel. Planar pictures go through
// the cache. A frame with no values gives an empty span.
bytes frame_values(const frame_view& f, values_cache& cache) {
    const frame_source& s = f.source;
    switch (s.values) {
    case frame_source::values_kind::none:
        return {};
    case frame_source::values_kind::indexes:
        return s.indexes.size() == pixel_count(f) ? s.indexes : bytes{};
    case frame_source::values_kind::planes:
        return planar_frame_values(f, cache);
    }
    return {};
}

// The transparent colour applies only when a palette can reach it. Indexes reach all 256 entries,
// and planes reach 2^planes: with 4 planes, entries 0..15, so a transparent colour of 20 is
// ignored. A frame with no values reaches none.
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
           f.source.alpha_planes ||
           (!f.source.alpha.empty() && f.source.alpha.size() == pixel_count(f));
}

// The first source that applies decides the alpha, in this order: the mask, the transparent
// colour, alpha planes, then DEEP alpha. All other pixels stay 255.
void frame_alpha(const frame_view& f, bytes mask, values_cache& cache,
                 std::vector<std::uint8_t>& out) {
    const std::size_t count = pixel_count(f);
    out.assign(count, opaque);
    if (!mask.empty()) {
        // A mask shorter than the frame covers only the leading pixels. The rest stay opaque.
        std::copy_n(mask.begin(), std::min(count, mask.size()), out.begin());
    } else if (transparent_colour_applies(f)) {
        const bytes values = frame_values(f, cache);
        const auto key = static_cast<std::uint8_t>(f.transparent_colour);
        // When the values come back empty, nothing is matched and every pixel stays opaque.
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i] == key) out[i] = transparent;
    } else if (f.source.alpha_planes) {
        // A failed alpha-plane read resets the whole frame to opaque, so a partial write never
        // shows.
        if (!planar_alpha(f.source.planar, f.width, f.height, f.source.planes, out))
            out.assign(count, opaque);
    } else if (!f.source.alpha.empty() && f.source.alpha.size() == count) {
        std::copy_n(f.source.alpha.begin(), count, out.begin());
    }
}

// Entry i goes to bytes 3i, 3i+1 and 3i+2 as red, green and blue.
void pack_palette(const palette_table& palette, std::array<std::uint8_t, 768>& out) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out[3 * i] = clamp_component(palette[i].r);
        out[3 * i + 1] = clamp_component(palette[i].g);
        out[3 * i + 2] = clamp_component(palette[i].b);
    }
}

} // namespace celflip
