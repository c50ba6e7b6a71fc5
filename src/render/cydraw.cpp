// Bitplane renderer. A pixel's value has one bit from each plane (plane 0 the
// least significant). The display mode follows from the plane count and HAM:
//   24 planes or more    true colour: red from planes 0-7, green 8-15, blue
//                        16-23; with 48 to 64 planes 16 planes a component
//                        (red 0-15, green 16-31, blue 32-47), of which the
//                        first 8 hold the high byte, the one drawn
//   HAM with 5 or 6      Hold-And-Modify, 4 data bits (widened as d * 17)
//   HAM with 7 or 8      Hold-And-Modify, 6 data bits (widened as d * 4)
//   anything else        palette entry of the value (black for values over 255)
// In HAM the two bits above the data bits choose: 00 palette entry, 01 modify
// blue, 10 modify red, 11 modify green; the other components are held from
// the pixel to the left. With 5 or 7 planes the top bit is always 0, so a
// pixel is a palette entry or a blue modify. When the first pixel of a row
// modifies, it modifies the border colour, palette entry 0 (Commodore's ILBM
// documentation): every row starts from entry 0 as the row's palette has it.
// A per-line palette (SHAM, CTBL, PCHG) changes palette entries before the
// row it belongs to is drawn.
//
// The work goes by byte column: the byte of each plane is spread over the
// eight pixels of the column at once through a table, one byte lane per
// pixel, and the eight pixels are stored in the target's layout. Colours are
// packed as they are stored (core/pixels.h), so a palette or HAM table costs
// the layout once per row at most, never per pixel.
#include "render/cydraw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace celflip {
namespace {

constexpr int ham5_planes = 5, ham6_planes = 6;
constexpr int ham7_planes = 7, ham8_planes = 8;
constexpr int ham6_data_bits = 4, ham8_data_bits = 6;
constexpr int wide_true_colour_planes = 48, max_wide_true_colour_planes = 64;
constexpr int alpha_planes_32 = 32, alpha_first_32 = 24;
constexpr int alpha_planes_64 = 64, alpha_first_64 = 48;
constexpr std::uint32_t colour_bits = 0x00FFFFFFu;

// Bytes a pixel of the layout, as a constant of the code drawn for it.
template <pixel_format F> constexpr int pixels_of = static_cast<int>(bytes_a_pixel(F));

// spread[b] holds bit 7 - k of b in bit 0 of byte lane k.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            if (b & (0x80 >> k)) t[static_cast<std::size_t>(b)] |= std::uint64_t{1} << (8 * k);
    return t;
}
constexpr auto spread = make_spread();

// Spreads planes [first, first + count) of one column into byte lanes, plane
// first at bit 0.
inline std::uint64_t gather(const std::uint8_t* column, std::int64_t row_bytes, int first,
                            int count) {
    std::uint64_t acc = 0;
    for (int p = 0; p < count; ++p)
        acc |= spread[column[static_cast<std::int64_t>(first + p) * row_bytes]] << p;
    return acc;
}

// Stores one pixel of N bytes. A 3-byte pixel that is not the last of its
// run stores four bytes, the fourth being overwritten by the next pixel, so
// that the bytes after the run (row padding, the next column) stay as they are.
template <int N> inline void store(std::uint8_t* dst, std::uint32_t v, bool last) {
    if constexpr (N == 1) {
        *dst = static_cast<std::uint8_t>(v);
    } else if (N == 4 || !last) {
        std::memcpy(dst, &v, 4); // little-endian: the bytes in memory order
    } else {
        dst[0] = static_cast<std::uint8_t>(v);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v >> 16);
    }
}

// The alpha lanes of a column from the mask byte: 0xFF where the bit is set.
inline std::uint64_t mask_lanes(const std::uint8_t* mask) {
    return mask ? spread[*mask] * 0xFF : 0;
}

// Stores the pixels of one column, pixel(k) giving pixel k (called in
// order); with a mask row, its bits replace the alpha. A whole column is
// unrolled, its first seven pixels storing four bytes each.
template <int N, bool Masked, class Pixel>
inline void put_pixels(std::uint8_t* dst, int count, bool last_column, std::uint64_t alpha,
                       Pixel pixel) {
    const auto at = [&](int k) {
        const std::uint32_t v = pixel(k);
        if constexpr (!Masked) return v;
        return (v & colour_bits) | static_cast<std::uint32_t>(alpha >> (8 * k)) << 24;
    };
    if (count == 8) {
        for (int k = 0; k < 7; ++k) store<N>(dst + N * k, at(k), false);
        store<N>(dst + N * 7, at(7), last_column);
        return;
    }
    for (int k = 0; k < count; ++k) store<N>(dst + N * k, at(k), last_column && k == count - 1);
}

template <int N, class Pixel>
inline void put_column(std::uint8_t* dst, int count, bool last_column, const std::uint8_t* mask,
                       Pixel pixel) {
    if (mask)
        put_pixels<N, true>(dst, count, last_column, mask_lanes(mask), pixel);
    else
        put_pixels<N, false>(dst, count, last_column, 0, pixel);
}

struct walk_geometry {
    std::int64_t width, height, planes, row_bytes;
    std::int64_t columns() const { return (width + 7) / 8; }
    int count_of(std::int64_t c) const {
        return static_cast<int>(std::min<std::int64_t>(width - 8 * c, 8));
    }
};

// The planes, mask and output of one row.
struct row_parts {
    const std::uint8_t* planes; // byte column 0 of plane 0
    const std::uint8_t* mask;   // byte column 0 of the mask row, or null
    std::uint8_t* out;
};

template <pixel_format F, class Emit>
void for_each_column(bytes planar, bytes mask, const pixel_target& t, const walk_geometry& g,
                     Emit& emit) {
    constexpr int N = pixels_of<F>;
    const std::int64_t columns = g.columns();
    for (std::int64_t y = 0; y < g.height; ++y) {
        // With no planes the buffer is empty and no plane byte is read.
        const std::uint8_t* planes =
            g.planes > 0 ? planar.data() + y * g.planes * g.row_bytes : planar.data();
        const std::uint8_t* mask_row = mask.empty() ? nullptr : mask.data() + y * g.row_bytes;
        std::uint8_t* out = t.row(y);
        emit.start_row(y);
        for (std::int64_t c = 0; c < columns; ++c)
            emit.template column<F>(g.planes > 0 ? planes + c : planes,
                                    mask_row ? mask_row + c : nullptr, out + 8 * N * c,
                                    g.count_of(c), c == columns - 1);
    }
}

// Draws again what differs between `planar` and `shown`, whose drawing the
// target holds, and copies the differing rows into `shown`. Rows that are the
// same are skipped whole. In a row that differs, only the byte columns that
// differ are drawn, each ending with a short store so that the column to its
// right stays as it is; when every pixel depends on those to its left
// (Emit::holds_colour, HAM) the row is drawn from the first such column to its
// end. Only for pictures whose colours are the same on every row.
template <pixel_format F, class Emit>
void for_each_changed_column(bytes planar, mutable_bytes shown, bytes mask, const pixel_target& t,
                             const walk_geometry& g, Emit& emit) {
    constexpr int N = pixels_of<F>;
    const std::int64_t columns = g.columns();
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
        const std::uint8_t* mask_row = mask.empty() ? nullptr : mask.data() + y * g.row_bytes;
        std::uint8_t* out = t.row(y);
        emit.start_row(y);
        if constexpr (Emit::holds_colour) {
            // Pixel 8 * first - 1, the last one left as it is, lies inside the row.
            if (first > 0) emit.resume(out + N * (8 * first - 1));
            for (std::int64_t c = first; c < columns; ++c)
                emit.template column<F>(row + c, mask_row ? mask_row + c : nullptr, out + 8 * N * c,
                                        g.count_of(c), c == columns - 1);
        } else {
            for (std::int64_t c = first; c < columns; ++c)
                if (changed[static_cast<std::size_t>(c)] != 0)
                    emit.template column<F>(row + c, mask_row ? mask_row + c : nullptr,
                                            out + 8 * N * c, g.count_of(c), true);
        }
    }
}

// The colours a row is drawn with, packed for the target: the palette,
// changed row by row when the picture has a per-line palette.
struct row_colours {
    const line_palettes* lines;
    bool half_brite;
    colour_packing packing;
    std::int32_t transparent; // the entry packed with alpha 0, or -1
    palette_table regs;
    std::array<std::uint32_t, 256> packed;

    row_colours(const image_state& image, const render_extras& extras, pixel_format format)
        : lines(extras.lines), half_brite(extras.half_brite), packing(packing_of(format)),
          transparent(format == pixel_format::rgba && extras.mask.empty() ? extras.transparent_index
                                                                          : -1),
          regs(image.palette) {
        pack();
    }
    void pack() {
        for (std::size_t i = 0; i < packed.size(); ++i)
            packed[i] = packing.pack(clamp_component(regs[i].r), clamp_component(regs[i].g),
                                     clamp_component(regs[i].b));
        if (transparent >= 0 && transparent < static_cast<std::int32_t>(packed.size()))
            packed[static_cast<std::size_t>(transparent)] &= colour_bits;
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

// Palette mode: the entry of each value; an indexes target takes the values.
struct palette_emit {
    static constexpr bool holds_colour = false;
    row_colours& colours;
    std::int64_t row_bytes;
    int planes;
    void start_row(std::int64_t y) { colours.start_row(y); }
    template <pixel_format F>
    void column(const std::uint8_t* src, const std::uint8_t* mask, std::uint8_t* dst, int count,
                bool last_column) const {
        constexpr int N = pixels_of<F>;
        if constexpr (N == 1) {
            const std::uint64_t values = gather(src, row_bytes, 0, planes);
            if (count == 8)
                std::memcpy(dst, &values, 8); // little-endian: lane k is pixel k
            else
                for (int k = 0; k < count; ++k)
                    dst[k] = static_cast<std::uint8_t>(values >> (8 * k));
            return;
        }
        if (planes > max_palette_planes)
            return column_over_256<F>(src, mask, dst, count, last_column);
        const auto& packed = colours.packed;
        const std::uint64_t values = gather(src, row_bytes, 0, planes);
        put_column<N>(dst, count, last_column, mask,
                      [&](int k) { return packed[(values >> (8 * k)) & 0xFF]; });
    }
    // More than 8 planes: values of 256 and over are black. Rare, and kept
    // out of the common path so that it stays small enough to inline.
    template <pixel_format F>
    [[gnu::noinline]] void column_over_256(const std::uint8_t* src, const std::uint8_t* mask,
                                           std::uint8_t* dst, int count, bool last_column) const {
        constexpr int N = pixels_of<F>;
        const auto& packed = colours.packed;
        const std::uint64_t values = gather(src, row_bytes, 0, max_palette_planes);
        std::uint64_t high = 0; // a set bit from plane 8 up makes the value 256 or more
        for (int p = max_palette_planes; p < planes; ++p) high |= spread[src[p * row_bytes]];
        const std::uint32_t black = colours.packing.pack(0, 0, 0);
        put_column<N>(dst, count, last_column, mask, [&](int k) {
            const bool too_big = ((high >> (8 * k)) & 0xFF) != 0;
            return too_big ? black : packed[(values >> (8 * k)) & 0xFF];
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
    int planes;    // 5 to 8
    int data_bits; // 4 or 6
    std::array<std::uint64_t, 256> step{};
    std::uint32_t held = 0; // the colour of the pixel to the left, packed

    ham_emit(row_colours& colours_, std::int64_t row_bytes_, int planes_, int data_bits_)
        : colours(colours_), row_bytes(row_bytes_), planes(planes_), data_bits(data_bits_) {
        make_steps();
    }
    void make_steps() {
        const std::uint32_t data_mask = (1u << data_bits) - 1;
        colour_packing p = colours.packing;
        p.opaque = 0;
        for (std::uint32_t v = 0; v < step.size(); ++v) {
            const std::uint32_t d = v & data_mask;
            const std::uint32_t s = data_bits == ham6_data_bits ? d * 17 : d * 4;
            std::uint32_t keep = 0, set = 0;
            switch ((v >> data_bits) & 3) {
            case 0:
                set = colours.packed[d] & colour_bits;
                break;
            case 1:
                keep = p.pack(0xFF, 0xFF, 0), set = p.pack(0, 0, s);
                break;
            case 2:
                keep = p.pack(0, 0xFF, 0xFF), set = p.pack(s, 0, 0);
                break;
            default:
                keep = p.pack(0xFF, 0, 0xFF), set = p.pack(0, s, 0);
                break;
            }
            step[v] = (std::uint64_t{keep} << 32) | set;
        }
    }
    void start_row(std::int64_t y) {
        if (colours.start_row(y)) make_steps();
        held = colours.packed[0] & colour_bits;
    }
    // Carries on from a drawn pixel: the colour held is the colour shown.
    void resume(const std::uint8_t* left) {
        held = std::uint32_t{left[0]} | std::uint32_t{left[1]} << 8 | std::uint32_t{left[2]} << 16;
    }
    template <pixel_format F>
    void column(const std::uint8_t* src, const std::uint8_t* mask, std::uint8_t* dst, int count,
                bool last_column) {
        constexpr int N = pixels_of<F>;
        const std::uint64_t values = gather(src, row_bytes, 0, planes);
        constexpr std::uint32_t opaque = packing_of(F).opaque;
        put_column<N>(dst, count, last_column, mask, [&](int k) {
            const std::uint64_t e = step[(values >> (8 * k)) & 0xFF];
            held = (held & static_cast<std::uint32_t>(e >> 32)) | static_cast<std::uint32_t>(e);
            return held | opaque;
        });
    }
};

// True colour: 8 planes a component, or 16 of which the first 8 are drawn;
// alpha from the alpha planes when the target keeps it and no mask gives it.
struct true_colour_emit {
    static constexpr bool holds_colour = false;
    std::int64_t row_bytes;
    int group;       // planes a component
    int alpha_first; // the first alpha plane, or -1
    void start_row(std::int64_t) {}
    template <pixel_format F>
    void column(const std::uint8_t* src, const std::uint8_t* mask, std::uint8_t* dst, int count,
                bool last_column) const {
        constexpr int N = pixels_of<F>;
        const std::uint64_t red = gather(src, row_bytes, 0, 8);
        const std::uint64_t green = gather(src, row_bytes, group, 8);
        const std::uint64_t blue = gather(src, row_bytes, 2 * group, 8);
        // Alpha planes replace the packed alpha bits; without them the
        // packing's own (opaque or none) stay.
        const bool has_alpha = alpha_first >= 0;
        const std::uint64_t alpha = has_alpha ? gather(src, row_bytes, alpha_first, 8) : 0;
        const std::uint32_t keep = has_alpha ? colour_bits : ~std::uint32_t{0};
        put_column<N>(dst, count, last_column, mask, [&](int k) {
            const int shift = 8 * k;
            constexpr colour_packing packing = packing_of(F);
            const std::uint32_t v = packing.pack(static_cast<std::uint32_t>(red >> shift),
                                                 static_cast<std::uint32_t>(green >> shift),
                                                 static_cast<std::uint32_t>(blue >> shift));
            return (v & keep) | (static_cast<std::uint32_t>(alpha >> shift) & 0xFF) << 24;
        });
    }
};

// Draws with the emitter of the display mode, stored in layout F (each
// layout its own code, so that packing and pixel size are constants);
// `walk(emit)` visits the columns.
template <pixel_format F, class Walk>
bool draw_stored(const walk_geometry& g, const image_state& image, const render_extras& extras,
                 Walk walk) {
    constexpr pixel_format format = F;
    constexpr int N = pixels_of<F>;
    const int planes = static_cast<int>(g.planes);
    switch (planar_mode_of(image.ham, planes)) {
    case planar_mode::true_colour: {
        if constexpr (N == 1) return false;
        const bool wide =
            planes >= wide_true_colour_planes && planes <= max_wide_true_colour_planes;
        const int alpha_first = format != pixel_format::rgba || !extras.mask.empty() ? -1
                                : planes == alpha_planes_32 ? alpha_first_32
                                : planes == alpha_planes_64 ? alpha_first_64
                                                            : -1;
        true_colour_emit emit{g.row_bytes, wide ? 16 : 8, alpha_first};
        walk.template operator()<F>(emit);
        return true;
    }
    case planar_mode::ham6:
    case planar_mode::ham8: {
        if constexpr (N == 1) return false;
        row_colours colours(image, extras, format);
        const int data_bits = planar_mode_of(image.ham, planes) == planar_mode::ham6
                                  ? ham6_data_bits
                                  : ham8_data_bits;
        ham_emit emit{colours, g.row_bytes, planes, data_bits};
        walk.template operator()<F>(emit);
        return true;
    }
    case planar_mode::palette:
        break;
    }
    if (N == 1 && planes > max_palette_planes) return false;
    row_colours colours(image, extras, format);
    palette_emit emit{colours, g.row_bytes, planes};
    walk.template operator()<F>(emit);
    return true;
}

template <class Walk>
bool draw_in_layout(const walk_geometry& g, const image_state& image, const render_extras& extras,
                    pixel_format format, Walk walk) {
    switch (format) {
    case pixel_format::bgr:
        return draw_stored<pixel_format::bgr>(g, image, extras, walk);
    case pixel_format::rgb:
        return draw_stored<pixel_format::rgb>(g, image, extras, walk);
    case pixel_format::rgba:
        return draw_stored<pixel_format::rgba>(g, image, extras, walk);
    case pixel_format::indexes:
        break;
    }
    return draw_stored<pixel_format::indexes>(g, image, extras, walk);
}

// Whether the buffers hold the picture: the planes, the mask rows, and a
// target of its size. Only an rgba target reads the mask.
bool usable(bytes planar, const picture_geometry& g, const render_extras& extras,
            const pixel_target& target) {
    return !g.empty() && target.width == g.width && target.height == g.height &&
           g.holds_planes(planar.size()) &&
           (extras.mask.empty() ||
            static_cast<std::uint64_t>(g.row_bytes * g.height) <= extras.mask.size());
}

bytes mask_for(const render_extras& extras, const pixel_target& target) {
    return target.format == pixel_format::rgba ? extras.mask : bytes{};
}

} // namespace

planar_mode planar_mode_of(bool ham, std::int32_t planes) {
    if (planes >= true_colour_min_planes) return planar_mode::true_colour;
    if (ham && (planes == ham5_planes || planes == ham6_planes)) return planar_mode::ham6;
    if (ham && (planes == ham7_planes || planes == ham8_planes)) return planar_mode::ham8;
    return planar_mode::palette;
}

bool has_alpha_planes(std::int32_t planes) {
    return planes == alpha_planes_32 || planes == alpha_planes_64;
}

bool cydraw(bytes planar, const picture_geometry& geometry, const image_state& image,
            const render_extras& extras, const pixel_target& target) {
    if (!usable(planar, geometry, extras, target)) return false;
    const walk_geometry g{geometry.width, geometry.height, geometry.planes, geometry.row_bytes};
    const bytes mask = mask_for(extras, target);
    return draw_in_layout(g, image, extras, target.format, [&]<pixel_format F>(auto& emit) {
        for_each_column<F>(planar, mask, target, g, emit);
    });
}

bool cydraw_changes(bytes planar, mutable_bytes shown, const picture_geometry& geometry,
                    const image_state& image, const render_extras& extras,
                    const pixel_target& target) {
    if (!usable(planar, geometry, extras, target) || !geometry.holds_planes(shown.size()))
        return false;
    const walk_geometry g{geometry.width, geometry.height, geometry.planes, geometry.row_bytes};
    const bytes mask = mask_for(extras, target);
    render_extras same_rows = extras;
    same_rows.lines = nullptr;
    return draw_in_layout(g, image, same_rows, target.format, [&]<pixel_format F>(auto& emit) {
        for_each_changed_column<F>(planar, shown, mask, target, g, emit);
    });
}

} // namespace celflip
