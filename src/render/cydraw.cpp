// Bitplane renderer. A pixel's value has one bit from each plane (plane 0 the
// least significant). The display mode follows from the plane count and HAM:
//   24 planes or more    true colour: red from planes 0-7, green 8-15, blue 16-23
//   HAM with 6 planes    Hold-And-Modify, 4 data bits (widened as d * 17)
//   HAM with 8 planes    Hold-And-Modify, 6 data bits (widened as d * 4)
//   anything else        palette entry of the value (black for values over 255)
// In HAM the top two bits choose: 00 palette entry, 01 modify blue, 10 modify
// red, 11 modify green; the other components are held from the pixel to the
// left, and every row starts from black. A per-line palette (SHAM, CTBL, PCHG)
// changes palette entries before the row it belongs to is drawn.
//
// The work goes by byte column: the byte of each plane is spread over the
// eight pixels of the column at once through a table, one byte lane per pixel.
#include "render/cydraw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace celflip {
namespace {

constexpr int true_colour_planes = 24;
constexpr int ham6_planes = 6;
constexpr int ham8_planes = 8;

// spread[b] holds bit 7 - k of b in bit 0 of byte lane k.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (0x80 >> k)) t[b] |= std::uint64_t{1} << (8 * k);
    return t;
}
constexpr auto spread = make_spread();

inline std::uint32_t pack_bgr(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (b & 0xFF) | ((g & 0xFF) << 8) | ((r & 0xFF) << 16);
}

inline std::uint32_t clamp_component(std::int32_t v) {
    return v < 0 ? 0u : v > 255 ? 255u : static_cast<std::uint32_t>(v);
}

// Stores one pixel; all but the last pixel of a row may store four bytes, the
// fourth being overwritten by the next pixel, so the row padding stays as it is.
inline void put_pixel(std::uint8_t* dst, std::uint32_t bgr, bool last) {
    if (!last) {
        std::memcpy(dst, &bgr, 4); // little-endian: blue, green, red, next
    } else {
        dst[0] = static_cast<std::uint8_t>(bgr);
        dst[1] = static_cast<std::uint8_t>(bgr >> 8);
        dst[2] = static_cast<std::uint8_t>(bgr >> 16);
    }
}

struct frame_geometry {
    std::int64_t width, height, planes, row_bytes, stride;
};

// Spreads planes [first, last) of one column into byte lanes, plane first at bit 0.
inline std::uint64_t gather(const std::uint8_t* column, std::int64_t row_bytes, int first,
                            int last) {
    std::uint64_t acc = 0;
    for (int p = first; p < last; ++p)
        acc |= spread[column[static_cast<std::int64_t>(p) * row_bytes]] << (p - first);
    return acc;
}

template <class Emit>
void for_each_column(bytes planar, mutable_bytes pixels, const frame_geometry& g, Emit emit) {
    const std::int64_t columns = (g.width + 7) / 8;
    for (std::int64_t y = 0; y < g.height; ++y) {
        const std::uint8_t* row = planar.data() + y * g.planes * g.row_bytes;
        std::uint8_t* out = pixels.data() + (g.height - 1 - y) * g.stride;
        emit.start_row(y);
        for (std::int64_t c = 0; c < columns; ++c) {
            const int count = static_cast<int>(g.width - 8 * c < 8 ? g.width - 8 * c : 8);
            // With no planes the buffer is empty and no plane byte is read.
            emit.column(g.planes > 0 ? row + c : row, out + 24 * c, count, c == columns - 1);
        }
    }
}

// Draws again what differs between `planar` and `shown`, whose drawing the
// pixels hold, and copies the differing rows into `shown`. Rows that are the
// same are skipped whole. In a row that differs, only the byte columns that
// differ are drawn, each ending with a three-byte store so that the column to
// its right stays as it is; when every pixel depends on those to its left
// (Emit::holds_colour, HAM) the row is drawn from the first such column to its
// end. Only for pictures whose colours are the same on every row.
template <class Emit>
void for_each_changed_column(bytes planar, mutable_bytes shown, mutable_bytes pixels,
                             const frame_geometry& g, Emit emit) {
    const std::int64_t columns = (g.width + 7) / 8;
    const auto row_span = static_cast<std::size_t>(g.planes * g.row_bytes);
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(columns));
    for (std::int64_t y = 0; y < g.height; ++y) {
        const std::uint8_t* row = planar.data() + y * g.planes * g.row_bytes;
        std::uint8_t* old = shown.data() + y * g.planes * g.row_bytes;
        if (std::memcmp(row, old, row_span) == 0) continue;
        std::fill(changed.begin(), changed.end(), std::uint8_t{0});
        for (std::int64_t p = 0; p < g.planes; ++p) {
            const std::uint8_t* a = row + p * g.row_bytes;
            const std::uint8_t* b = old + p * g.row_bytes;
            for (std::int64_t c = 0; c < columns; ++c)
                changed[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(a[c] ^ b[c]);
        }
        std::memcpy(old, row, row_span);
        // A change in the padding columns past the picture's width alone
        // leaves every pixel as it is.
        const auto first = static_cast<std::int64_t>(
            std::find_if(changed.begin(), changed.end(), [](std::uint8_t v) { return v != 0; }) -
            changed.begin());
        if (first == columns) continue;
        std::uint8_t* out = pixels.data() + (g.height - 1 - y) * g.stride;
        auto count_of = [&](std::int64_t c) {
            return static_cast<int>(g.width - 8 * c < 8 ? g.width - 8 * c : 8);
        };
        emit.start_row(y);
        if constexpr (Emit::holds_colour) {
            // Pixel 8 * first - 1, the last one left as it is, lies inside the row.
            if (first > 0) emit.resume(out + 24 * first - 3);
            for (std::int64_t c = first; c < columns; ++c)
                emit.column(row + c, out + 24 * c, count_of(c), c == columns - 1);
        } else {
            for (std::int64_t c = first; c < columns; ++c)
                if (changed[static_cast<std::size_t>(c)] != 0)
                    emit.column(row + c, out + 24 * c, count_of(c), true);
        }
    }
}

// Stores the pixels of one column, pixel(k) giving pixel k (called in order).
// A whole column but the last of its row stores four bytes a pixel.
template <class Pixel>
inline void put_column(std::uint8_t* dst, int count, bool last_column, Pixel pixel) {
    if (count == 8) {
        for (int k = 0; k < 7; ++k) put_pixel(dst + 3 * k, pixel(k), false);
        put_pixel(dst + 21, pixel(7), last_column);
    } else {
        for (int k = 0; k < count; ++k)
            put_pixel(dst + 3 * k, pixel(k), last_column && k == count - 1);
    }
}

// The colours a row is drawn with: the palette, changed row by row when the
// picture has a per-line palette.
struct row_colours {
    const line_palettes* lines;
    bool half_brite;
    palette_table regs;
    std::array<std::uint32_t, 256> packed;

    row_colours(const image_state& image, const render_extras& extras)
        : lines(extras.lines), half_brite(extras.half_brite), regs(image.palette) {
        pack();
    }
    void pack() {
        for (std::size_t i = 0; i < packed.size(); ++i)
            packed[i] = pack_bgr(clamp_component(regs[i].r), clamp_component(regs[i].g),
                                 clamp_component(regs[i].b));
    }
    // True when the colours may have changed for this row.
    bool start_row(std::int64_t y) {
        if (!lines) return false;
        apply_line_changes(*lines, static_cast<std::int32_t>(y), regs);
        if (half_brite) refresh_half_brite(regs);
        pack();
        return true;
    }
};

struct palette_emit {
    static constexpr bool holds_colour = false;
    row_colours& colours;
    std::int64_t row_bytes;
    int planes;
    void start_row(std::int64_t y) { colours.start_row(y); }
    void column(const std::uint8_t* src, std::uint8_t* dst, int count, bool last_column) const {
        const auto& packed = colours.packed;
        if (planes <= 8) {
            const std::uint64_t values = gather(src, row_bytes, 0, planes);
            put_column(dst, count, last_column,
                       [&](int k) { return packed[(values >> (8 * k)) & 0xFF]; });
            return;
        }
        const std::uint64_t values = gather(src, row_bytes, 0, 8);
        std::uint64_t high = 0; // a set bit from plane 8 up makes the value 256 or more
        for (int p = 8; p < planes; ++p) high |= spread[src[p * row_bytes]];
        put_column(dst, count, last_column, [&](int k) {
            const bool too_big = ((high >> (8 * k)) & 0xFF) != 0;
            return too_big ? 0u : packed[(values >> (8 * k)) & 0xFF];
        });
    }
};

// HAM as one table step a pixel: step[v] holds, in its high half, the bits of
// the colour that value v keeps from the pixel to its left and, in its low
// half, the bits it sets. The table follows the row's colours.
struct ham_emit {
    static constexpr bool holds_colour = true;
    row_colours& colours;
    std::int64_t row_bytes;
    int planes; // 6 or 8
    std::array<std::uint64_t, 256> step{};
    std::uint32_t held = 0; // blue, green, red of the pixel to the left

    ham_emit(row_colours& colours_, std::int64_t row_bytes_, int planes_)
        : colours(colours_), row_bytes(row_bytes_), planes(planes_) {
        make_steps();
    }
    void make_steps() {
        const int data_bits = planes - 2;
        const std::uint32_t data_mask = (1u << data_bits) - 1;
        for (std::uint32_t v = 0; v < step.size(); ++v) {
            const std::uint32_t d = v & data_mask;
            const std::uint32_t s = planes == ham6_planes ? d * 17 : d * 4;
            std::uint32_t keep = 0, set = 0;
            switch (v >> data_bits) {
            case 0:
                set = colours.packed[d];
                break;
            case 1:
                keep = pack_bgr(0xFF, 0xFF, 0), set = pack_bgr(0, 0, s);
                break;
            case 2:
                keep = pack_bgr(0, 0xFF, 0xFF), set = pack_bgr(s, 0, 0);
                break;
            default:
                keep = pack_bgr(0xFF, 0, 0xFF), set = pack_bgr(0, s, 0);
                break;
            }
            step[v] = (std::uint64_t{keep} << 32) | set;
        }
    }
    void start_row(std::int64_t y) {
        if (colours.start_row(y)) make_steps();
        held = 0;
    }
    // Carries on from a drawn pixel: the colour held is the colour shown.
    void resume(const std::uint8_t* left) { held = pack_bgr(left[2], left[1], left[0]); }
    void column(const std::uint8_t* src, std::uint8_t* dst, int count, bool last_column) {
        const std::uint64_t values = gather(src, row_bytes, 0, planes);
        put_column(dst, count, last_column, [&](int k) {
            const std::uint64_t e = step[(values >> (8 * k)) & 0xFF];
            held = (held & static_cast<std::uint32_t>(e >> 32)) | static_cast<std::uint32_t>(e);
            return held;
        });
    }
};

struct true_colour_emit {
    static constexpr bool holds_colour = false;
    std::int64_t row_bytes;
    void start_row(std::int64_t) {}
    void column(const std::uint8_t* src, std::uint8_t* dst, int count, bool last_column) const {
        const std::uint64_t red = gather(src, row_bytes, 0, 8);
        const std::uint64_t green = gather(src, row_bytes, 8, 16);
        const std::uint64_t blue = gather(src, row_bytes, 16, 24);
        put_column(dst, count, last_column, [&](int k) {
            const int shift = 8 * k;
            return pack_bgr(static_cast<std::uint32_t>(red >> shift),
                            static_cast<std::uint32_t>(green >> shift),
                            static_cast<std::uint32_t>(blue >> shift));
        });
    }
};

// Draws with the emitter of the display mode; `walk(emit)` visits the columns.
template <class Walk>
void draw_in_mode(const frame_geometry& g, const image_state& image, const render_extras& extras,
                  Walk walk) {
    const int planes = static_cast<int>(g.planes);
    if (planes >= true_colour_planes) {
        walk(true_colour_emit{g.row_bytes});
    } else if (image.ham && (planes == ham6_planes || planes == ham8_planes)) {
        row_colours colours(image, extras);
        walk(ham_emit{colours, g.row_bytes, planes});
    } else {
        row_colours colours(image, extras);
        walk(palette_emit{colours, g.row_bytes, planes});
    }
}

bool fits(bytes planar, bytes pixels, const frame_geometry& g) {
    return planar_size(g.width, g.height, g.planes) <= static_cast<std::int64_t>(planar.size()) &&
           g.stride * g.height <= static_cast<std::int64_t>(pixels.size());
}

} // namespace

bool cydraw(bytes planar, mutable_bytes pixels, std::int32_t width, std::int32_t height,
            std::int32_t planes, const image_state& image, const render_extras& extras) {
    if (width <= 0 || height <= 0 || planes < 0) return false;
    const frame_geometry g{width, height, planes, row_bytes(width), bmp_stride(width)};
    if (!fits(planar, pixels, g)) return false;
    draw_in_mode(g, image, extras, [&](auto emit) { for_each_column(planar, pixels, g, emit); });
    return true;
}

bool cydraw_changes(bytes planar, mutable_bytes shown, mutable_bytes pixels, std::int32_t width,
                    std::int32_t height, std::int32_t planes, const image_state& image) {
    if (width <= 0 || height <= 0 || planes < 0) return false;
    const frame_geometry g{width, height, planes, row_bytes(width), bmp_stride(width)};
    if (!fits(planar, pixels, g) || !fits(shown, pixels, g)) return false;
    draw_in_mode(g, image, render_extras{},
                 [&](auto emit) { for_each_changed_column(planar, shown, pixels, g, emit); });
    return true;
}

} // namespace celflip
