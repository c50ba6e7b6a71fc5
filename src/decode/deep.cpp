// DEEP: chunky pixels described by chunks of their own.
//
// DGBL  UWORD width, UWORD height, UWORD compression, UBYTE xAspect, yAspect
// DPEL  ULONG n, then n times UWORD type, UWORD depth: the elements of a pixel
//       in storage order, packed most significant bit first; the pixel is
//       padded to a whole byte and rows are not padded
// DLOC  UWORD w, UWORD h, WORD x, WORD y: the rectangle of the DBODs after it
// TVDC  16 WORDs: the delta table of compression 5
// DBOD  the pixels of the rectangle, left to right, top to bottom:
//   0  plain
//   1  ByteRun1 over whole pixels: n = 0..127 copies n + 1 pixels, n = -1..-127
//      repeats the next pixel 1 - n times, -128 does nothing; runs cross rows
//   5  TVDC: per row, per element, a row of nibbles from a byte boundary; each
//      nibble adds its table entry to an 8-bit accumulator (from 0) and outputs
//      it; after an entry of 0 the next nibble repeats the value that many
//      more times
#include "decode/deep.h"

#include <algorithm>
#include <cstddef>

#include "core/image.h"

namespace celflip {
namespace {

constexpr std::size_t dgbl_bytes = 8;
constexpr std::size_t dpel_count_bytes = 4;
constexpr std::size_t dpel_element_bytes = 4;
constexpr std::size_t dloc_bytes = 8;
constexpr std::size_t tvdc_bytes = 32;
constexpr std::uint8_t runlength_nop = 0x80;
constexpr std::uint32_t tvdc_element_depth = 8;

// One component of the pixel that starts at `at`, as 8 bits.
std::uint8_t component(bytes data, std::size_t at, const deep_component& c) {
    if (c.depth == 0) return 0;
    const std::size_t byte = at + static_cast<std::size_t>(c.bit / 8);
    const unsigned shift = static_cast<unsigned>(c.bit % 8);
    const unsigned window = (unsigned{u8_at(data, byte)} << 8) | u8_at(data, byte + 1);
    if (c.depth >= 8) return static_cast<std::uint8_t>(window >> (8 - shift));
    const unsigned v = (window >> (16 - shift - c.depth)) & ((1u << c.depth) - 1);
    unsigned out = 0;
    for (int s = 8 - static_cast<int>(c.depth); s > -static_cast<int>(c.depth);
         s -= static_cast<int>(c.depth))
        out |= s >= 0 ? v << s : v >> -s;
    return static_cast<std::uint8_t>(out);
}

// Walks the rectangle's pixels in storage order and draws those on the
// display; the alpha is drawn only when the pixel has an alpha element.
struct rectangle_writer {
    const pixel_target& display;
    bool with_alpha;
    std::int64_t width, x0, y0;
    std::int64_t x = 0, y = 0; // position in the rectangle

    bool visible() const {
        const std::int64_t dx = x0 + x, dy = y0 + y;
        return dx >= 0 && dx < display.width && dy >= 0 && dy < display.height;
    }
    void put(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        if (visible()) {
            display.put(x0 + x, y0 + y, r, g, b);
            if (with_alpha) display.put_alpha(x0 + x, y0 + y, a);
        }
        if (++x == width) {
            x = 0;
            ++y;
        }
    }
};

void put_from(bytes data, std::size_t at, const deep_state& s, rectangle_writer& out) {
    out.put(component(data, at, s.rgb[0]), component(data, at, s.rgb[1]),
            component(data, at, s.rgb[2]), component(data, at, s.alpha));
}

decode_status decode_plain(bytes data, const deep_state& s, std::uint64_t total,
                           rectangle_writer& out) {
    const std::size_t pb = static_cast<std::size_t>(s.pixel_bytes);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < total; ++i, at += pb) {
        if (!has_bytes(data, at, pb)) return ended_early("DBOD");
        put_from(data, at, s, out);
    }
    return decode_ok;
}

decode_status decode_runlength(bytes data, const deep_state& s, std::uint64_t total,
                               rectangle_writer& out) {
    const std::size_t pb = static_cast<std::size_t>(s.pixel_bytes);
    std::uint64_t done = 0;
    std::size_t at = 0;
    while (done < total) {
        if (!has_bytes(data, at, 1)) return ended_early("DBOD");
        const std::uint8_t n = u8_at(data, at++);
        if (n < runlength_nop) {
            for (unsigned i = 0; i <= n && done < total; ++i, ++done, at += pb) {
                if (!has_bytes(data, at, pb)) return ended_early("DBOD");
                put_from(data, at, s, out);
            }
        } else if (n > runlength_nop) {
            if (!has_bytes(data, at, pb)) return ended_early("DBOD");
            for (unsigned i = 0; i < 257u - n && done < total; ++i, ++done)
                put_from(data, at, s, out);
            at += pb;
        }
    }
    return decode_ok;
}

// Decodes one element-row of `count` values from byte `at`, handing value i
// to put(i, v), and moves `at` to the next byte boundary. False when the data
// ends before the row is complete.
template <class Put>
bool tvdc_row(bytes data, std::size_t& at, std::int64_t count,
              const std::array<std::int16_t, 16>& table, Put put) {
    std::uint64_t nibble = std::uint64_t{at} * 2;
    const std::uint64_t end = std::uint64_t{data.size()} * 2;
    auto next = [&]() -> unsigned {
        const std::uint8_t byte = u8_at(data, static_cast<std::size_t>(nibble / 2));
        return (nibble++ % 2 == 0) ? byte >> 4 : byte & 0xFu;
    };
    unsigned v = 0;
    std::int64_t done = 0;
    bool complete = true;
    while (done < count) {
        if (nibble >= end) {
            complete = false;
            break;
        }
        const std::int16_t step = table[next()];
        v = (v + static_cast<std::uint16_t>(step)) & 0xFFu;
        put(done++, static_cast<std::uint8_t>(v));
        if (step != 0) continue;
        if (nibble >= end) { // a run code whose count the data lacks
            complete = done == count;
            break;
        }
        const std::int64_t repeat = std::min<std::int64_t>(next(), count - done);
        for (std::int64_t i = 0; i < repeat; ++i) put(done++, static_cast<std::uint8_t>(v));
    }
    at = static_cast<std::size_t>((nibble + 1) / 2);
    return complete;
}

decode_status decode_tvdc(bytes data, const deep_state& s, std::int64_t width, std::int64_t height,
                          rectangle_writer& out) {
    // Which component (0 red, 1 green, 2 blue, 3 alpha) each element gives, -1 for none.
    std::vector<int> colour_of(s.elements.size(), -1);
    if (s.alpha.depth != 0)
        colour_of[static_cast<std::size_t>(s.alpha.bit / tvdc_element_depth)] = alpha_channel;
    for (int c = 2; c >= 0; --c)
        if (s.rgb[static_cast<std::size_t>(c)].depth != 0)
            colour_of[static_cast<std::size_t>(s.rgb[static_cast<std::size_t>(c)].bit /
                                               tvdc_element_depth)] = c;
    std::size_t at = 0;
    for (out.y = 0; out.y < height; ++out.y) {
        const std::int64_t dy = out.y0 + out.y;
        const bool row_visible = dy >= 0 && dy < out.display.height;
        auto visible = [&](std::int64_t px) {
            return row_visible && out.x0 + px >= 0 && out.x0 + px < out.display.width;
        };
        for (std::int64_t px = 0; px < width; ++px)
            if (visible(px)) {
                out.display.put(out.x0 + px, dy, 0, 0, 0);
                if (out.with_alpha) out.display.put_alpha(out.x0 + px, dy, 0);
            }
        for (const int colour : colour_of) {
            const bool ok = tvdc_row(data, at, width, s.tvdc, [&](std::int64_t px, std::uint8_t v) {
                if (colour < 0 || !visible(px)) return;
                out.display.put_channel(out.x0 + px, dy, colour, v);
            });
            if (!ok) return ended_early("DBOD");
        }
    }
    return decode_ok;
}

} // namespace

decode_status read_dgbl(bytes data, deep_state& state) {
    if (!has_bytes(data, 0, dgbl_bytes)) return ended_early("DGBL");
    state.display_width = be16_at(data, 0);
    state.display_height = be16_at(data, 2);
    state.compression = be16_at(data, 4);
    state.have_globals = true;
    return decode_ok;
}

decode_status read_dpel(bytes data, deep_state& state) {
    if (!has_bytes(data, 0, dpel_count_bytes)) return ended_early("DPEL");
    const std::uint32_t count = be32_at(data, 0);
    if (count > (data.size() - dpel_count_bytes) / dpel_element_bytes) return ended_early("DPEL");
    std::vector<deep_element> elements(count);
    std::array<deep_component, 3> rgb{};
    deep_component alpha{};
    std::uint64_t bit = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = dpel_count_bytes + dpel_element_bytes * i;
        elements[i] = {be16_at(data, at), be16_at(data, at + 2)};
        const std::uint16_t type = elements[i].type;
        if (type >= deep_element_red && type <= deep_element_blue) {
            deep_component& c = rgb[type - deep_element_red];
            if (c.depth == 0) c = {bit, elements[i].depth};
        }
        if (type == deep_element_alpha && alpha.depth == 0) alpha = {bit, elements[i].depth};
        bit += elements[i].depth;
    }
    if (bit == 0) return malformed("DPEL describes a pixel of no bits");
    state.elements = std::move(elements);
    state.rgb = rgb;
    state.alpha = alpha;
    state.pixel_bytes = (bit + 7) / 8;
    state.have_elements = true;
    return decode_ok;
}

decode_status read_dloc(bytes data, deep_state& state) {
    if (!has_bytes(data, 0, dloc_bytes)) return ended_early("DLOC");
    state.body_width = be16_at(data, 0);
    state.body_height = be16_at(data, 2);
    state.body_x = as_signed16(be16_at(data, 4));
    state.body_y = as_signed16(be16_at(data, 6));
    state.have_location = true;
    return decode_ok;
}

decode_status read_tvdc(bytes data, deep_state& state) {
    if (!has_bytes(data, 0, tvdc_bytes)) return ended_early("TVDC");
    for (std::size_t i = 0; i < state.tvdc.size(); ++i)
        state.tvdc[i] = static_cast<std::int16_t>(as_signed16(be16_at(data, 2 * i)));
    state.have_tvdc = true;
    return decode_ok;
}

decode_status decode_dbod(bytes data, const deep_state& s, const pixel_target& display) {
    if (!s.have_globals || !s.have_elements) return malformed("DBOD before DGBL and DPEL");
    switch (s.compression) {
    case deep_compression_none:
    case deep_compression_runlength:
        break;
    case deep_compression_tvdc:
        if (!s.have_tvdc) return malformed("TVDC compression without a TVDC chunk");
        for (const deep_element& e : s.elements)
            if (e.depth != tvdc_element_depth)
                return unsupported("TVDC compression of elements other than 8 bits");
        break;
    default:
        return unsupported("DEEP compression");
    }
    const std::int64_t width = s.have_location ? s.body_width : display.width;
    const std::int64_t height = s.have_location ? s.body_height : display.height;
    const std::int64_t x0 = s.have_location ? s.body_x : 0;
    const std::int64_t y0 = s.have_location ? s.body_y : 0;
    if (width == 0 || height == 0) return decode_ok;
    // Every pixel (every element-row with TVDC) takes at least this much data.
    if (s.pixel_bytes > data.size()) return ended_early("DBOD");
    rectangle_writer out{display, s.alpha.depth != 0, width, x0, y0};
    const auto total = static_cast<std::uint64_t>(width * height);
    switch (s.compression) {
    case deep_compression_none:
        return decode_plain(data, s, total, out);
    case deep_compression_runlength:
        return decode_runlength(data, s, total, out);
    default:
        return decode_tvdc(data, s, width, height, out);
    }
}

} // namespace celflip
