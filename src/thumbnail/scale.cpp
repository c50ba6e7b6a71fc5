// Thumbnail size and the box filter. Both axes are measured in the same
// exact units: a source line of n pixels and a thumbnail line of m pixels
// are both n x m units long, a source pixel m units and a thumbnail pixel n.
// Every weight is then a whole number of units and every sum exact; the only
// rounding is the last division.
#include "thumbnail/scale.h"

#include <algorithm>
#include <cmath>

namespace celflip::thumbnail {
namespace {

constexpr std::int32_t most_aspect_ratio = 8; // pixels at most 8 times wider than high, or higher
constexpr int channels = 4;

// Where one thumbnail pixel draws from along an axis: the first source pixel
// it covers and the units of each source pixel from there.
struct span_of {
    std::int32_t first = 0;
    std::vector<std::uint32_t> weights;
};

// The spans of a line of `from` source pixels shrunk to `to` pixels.
std::vector<span_of> spans(std::int32_t from, std::int32_t to) {
    std::vector<span_of> out(static_cast<std::size_t>(to));
    const auto n = static_cast<std::uint64_t>(from), m = static_cast<std::uint64_t>(to);
    for (std::uint64_t t = 0; t < m; ++t) {
        const std::uint64_t begin = t * n, end = begin + n; // this pixel, in units
        span_of& s = out[t];
        s.first = static_cast<std::int32_t>(begin / m);
        for (std::uint64_t src = begin / m; src * m < end; ++src) {
            const std::uint64_t lo = std::max(begin, src * m), hi = std::min(end, src * m + m);
            s.weights.push_back(static_cast<std::uint32_t>(hi - lo));
        }
    }
    return out;
}

std::uint8_t rounded_ratio(std::uint64_t sum, std::uint64_t whole) {
    return static_cast<std::uint8_t>((sum + whole / 2) / whole);
}

} // namespace

extent thumbnail_extent(std::int32_t width, std::int32_t height, std::int32_t aspect_x,
                        std::int32_t aspect_y, std::int32_t max_side) {
    if (width <= 0 || height <= 0 || max_side <= 0) return {};
    double shown_width = width, shown_height = height;
    const bool known = aspect_x > 0 && aspect_y > 0 &&
                       std::int64_t{aspect_x} <= std::int64_t{aspect_y} * most_aspect_ratio &&
                       std::int64_t{aspect_y} <= std::int64_t{aspect_x} * most_aspect_ratio;
    if (known && aspect_x < aspect_y) shown_width = width * (double(aspect_x) / aspect_y);
    if (known && aspect_x > aspect_y) shown_height = height * (double(aspect_y) / aspect_x);
    const double scale = std::min(1.0, max_side / std::max(shown_width, shown_height));
    const auto side = [](double shown, std::int32_t most) {
        return static_cast<std::int32_t>(std::clamp<double>(std::lround(shown), 1, most));
    };
    return {side(shown_width * scale, width), side(shown_height * scale, height)};
}

std::vector<std::uint8_t> box_shrink(const rgba_view& source, extent to) {
    if (to.width <= 0 || to.height <= 0 || to.width > source.width || to.height > source.height ||
        !source.pixels || source.stride / channels < static_cast<std::size_t>(source.width))
        return {};
    const std::vector<span_of> across = spans(source.width, to.width);
    const std::vector<span_of> down = spans(source.height, to.height);
    const auto out_width = static_cast<std::size_t>(to.width);
    const std::uint64_t whole =
        static_cast<std::uint64_t>(source.width) * static_cast<std::uint64_t>(source.height);

    std::vector<std::uint8_t> out(out_width * static_cast<std::size_t>(to.height) * channels);
    // Per thumbnail pixel of the row being made: alpha-weighted red, green,
    // blue, and alpha, each summed over units of area.
    std::vector<std::uint64_t> sums(out_width * channels);
    std::vector<std::uint64_t> row(out_width * channels); // one source row, shrunk across
    for (std::size_t ty = 0; ty < down.size(); ++ty) {
        std::fill(sums.begin(), sums.end(), 0);
        const span_of& rows = down[ty];
        for (std::size_t k = 0; k < rows.weights.size(); ++k) {
            const std::uint8_t* line =
                source.pixels + (static_cast<std::size_t>(rows.first) + k) * source.stride;
            for (std::size_t tx = 0; tx < out_width; ++tx) {
                const span_of& cols = across[tx];
                std::uint64_t r = 0, g = 0, b = 0, a = 0;
                const std::uint8_t* p = line + static_cast<std::size_t>(cols.first) * channels;
                for (const std::uint32_t w : cols.weights) {
                    const std::uint64_t wa = std::uint64_t{w} * p[3];
                    r += wa * p[0];
                    g += wa * p[1];
                    b += wa * p[2];
                    a += wa;
                    p += channels;
                }
                row[tx * channels] = r;
                row[tx * channels + 1] = g;
                row[tx * channels + 2] = b;
                row[tx * channels + 3] = a;
            }
            const std::uint64_t w = rows.weights[k];
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += w * row[i];
        }
        std::uint8_t* dst = out.data() + ty * out_width * channels;
        for (std::size_t tx = 0; tx < out_width; ++tx, dst += channels) {
            const std::uint64_t* s = sums.data() + tx * channels;
            if (s[3] == 0) continue; // nothing shows: left 0, 0, 0, 0
            for (int c = 0; c < 3; ++c) dst[c] = rounded_ratio(s[c], s[3]);
            dst[3] = rounded_ratio(s[3], whole);
        }
    }
    return out;
}

} // namespace celflip::thumbnail
