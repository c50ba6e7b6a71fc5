#pragma once
// The size of a thumbnail and the area-averaging (box) filter that makes it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace celflip::thumbnail {

struct extent {
    std::int32_t width = 0, height = 0;
    bool operator==(const extent&) const = default;
};

// The thumbnail of a picture of width x height pixels, each aspect_x wide
// and aspect_y high: first the picture as it is shown, by narrowing its
// width (pixels narrower than high) or lowering its height (pixels wider than
// high), never stretching it; then that shrunk to at most max_side pixels on
// its longer side. A picture already within max_side keeps its shown size.
// An aspect that is unknown (0) or past 1:8 or 8:1 counts as square pixels.
// Both sides are at least 1 and at most the picture's own.
extent thumbnail_extent(std::int32_t width, std::int32_t height, std::int32_t aspect_x,
                        std::int32_t aspect_y, std::int32_t max_side);

// An RGBA picture, rows top-down, `stride` bytes apart.
struct rgba_view {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0, height = 0;
    std::size_t stride = 0;
};

// Shrinks `source` to `to` (each side at most the source's) by averaging the
// source area under each thumbnail pixel, pixels cut by its edges weighted by
// the part inside: alpha is the mean alpha, colour the mean colour weighted
// by alpha, so the colour kept under transparent pixels never shows at the
// edges of what is opaque (a pixel with no alpha at all is 0, 0, 0, 0).
// Returns to.width x to.height RGBA pixels, rows packed; empty when `to` is
// not within the source.
std::vector<std::uint8_t> box_shrink(const rgba_view& source, extent to);

} // namespace celflip::thumbnail
