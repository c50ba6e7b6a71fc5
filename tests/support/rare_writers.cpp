/*
 * Builds compression-2 BODY data and cut-short FORMs for tests. Each plane's words are read down
 * the columns into one stream, and encode_plane splits that stream into stretches of equal words
 * and of unequal ones. vdat_parts turns those stretches into command bytes and a data area in the
 * chosen style, and vdat wraps them in a VDAT chunk led by its command count. sizes_never_filled
 * walks a finished FORM's chunks to cut it and zero its sizes.
 */
#include "support/rare_writers.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace fixture {
namespace {

constexpr std::size_t max_single_words = 128;  // command -128
constexpr std::size_t max_single_repeat = 127; // command 127
constexpr std::size_t max_counted = 0xFFFF;
// The count field holds commands.size() + 2, so at most 0xFFFD commands fit.
constexpr std::size_t max_commands = 0xFFFF - 2; // the count field counts itself

// Commands and data of one VDAT, as they are made.
struct vdat_parts {
    byte_vec commands, data;

    // A single stretch gets command 0x100 - k, so 1 to 128 words give 0xFF down to 0x80. A counted
    // one gets command 0 and a 16-bit count in the data before the words, so in mixed style 200
    // words take one counted command.
    void words(const std::vector<std::uint16_t>& s, std::size_t from, std::size_t n,
               vdat_commands style) {
        while (n > 0) {
            const bool single = style == vdat_commands::single ||
                                (style == vdat_commands::mixed && n <= max_single_words);
            const std::size_t k = std::min(n, single ? max_single_words : max_counted);
            if (single) {
                commands.push_back(static_cast<std::uint8_t>(0x100 - k));
            } else {
                commands.push_back(0);
                put_be16(data, static_cast<std::uint32_t>(k));
            }
            for (std::size_t i = 0; i < k; ++i) put_be16(data, s[from + i]);
            from += k;
            n -= k;
        }
    }

    void repeat(std::uint16_t word, std::size_t n, vdat_commands style) {
        while (n > 0) {
            // A lone word is stored as a one-word literal; one is left over when mixed style
            // splits 0x10000 repeats into 0xFFFF and 1.
            if (n == 1 && style != vdat_commands::counted) { // no single repeat of 1
                commands.push_back(0xFF);
                put_be16(data, word);
                return;
            }
            const bool single = style == vdat_commands::single ||
                                (style == vdat_commands::mixed && n <= max_single_repeat);
            std::size_t k = std::min(n, single ? max_single_repeat : max_counted);
            // In single style 128 repeats would leave 1 after 127, so it writes 126 and then 2.
            if (single && n - k == 1) --k; // leave two, not one
            if (single) {
                commands.push_back(static_cast<std::uint8_t>(k));
            } else {
                commands.push_back(1);
                put_be16(data, static_cast<std::uint32_t>(k));
            }
            put_be16(data, word);
            n -= k;
        }
    }
};

// The words of one plane in the order a VDAT fills them: down each column.
std::vector<std::uint16_t> column_words(std::span<const std::uint8_t> buffer, std::size_t first,
                                        std::size_t stride, int height, int rb) {
    // Word column c/2 at row y lands at index (c/2) * height + y.
    std::vector<std::uint16_t> s;
    for (int c = 0; c < rb; c += 2)
        for (int y = 0; y < height; ++y) {
            const std::size_t at = first + static_cast<std::size_t>(y) * stride + c;
            s.push_back(static_cast<std::uint16_t>(buffer[at] << 8 | buffer[at + 1]));
        }
    return s;
}

// Two or more equal neighbours become a repeat. Otherwise the literal stretch grows until the next
// word starts an equal pair, so 5 6 6 gives a literal 5 and a repeat of two 6s.
byte_vec encode_plane(const std::vector<std::uint16_t>& s, const vdat_options& o) {
    vdat_parts v;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t same = 1;
        while (i + same < s.size() && s[i + same] == s[i]) ++same;
        if (same >= 2) {
            v.repeat(s[i], same, o.commands);
            i += same;
            continue;
        }
        std::size_t n = 1; // words up to the next pair of equal ones
        while (i + n < s.size() && !(i + n + 1 < s.size() && s[i + n + 1] == s[i + n])) ++n;
        v.words(s, i, n, o.commands);
        i += n;
    }
    if (o.even && v.commands.size() % 2 == 1) v.commands.push_back(2);
    if (v.commands.size() > max_commands) throw std::length_error("plane needs too many commands");
    return vdat(v.commands, v.data);
}

} // namespace

// The count includes its own two bytes: three commands write 5.
byte_vec vdat(std::span<const std::uint8_t> commands, std::span<const std::uint8_t> data) {
    byte_vec inner;
    put_be16(inner, static_cast<std::uint32_t>(commands.size() + 2));
    append(inner, commands);
    append(inner, data);
    return chunk("VDAT", inner);
}

byte_vec vdat_body(std::span<const std::uint8_t> planar, int width, int height, int planes,
                   std::span<const std::uint8_t> mask, const vdat_options& options) {
    const int rb = row_bytes(width);
    // Plane p's rows start at p * rb and lie stride apart; the mask has its own buffer of rb bytes
    // a row.
    const auto stride = static_cast<std::size_t>(rb) * planes;
    byte_vec out;
    for (int p = 0; p < planes; ++p)
        append(out, encode_plane(
                        column_words(planar, static_cast<std::size_t>(p) * rb, stride, height, rb),
                        options));
    if (!mask.empty())
        append(out, encode_plane(column_words(mask, 0, static_cast<std::size_t>(rb), height, rb),
                                 options));
    return out;
}

// Chunks are walked from byte 12, past the FORM ID, size and type. Each step is the 8-byte header,
// the size and a pad byte for odd sizes, and last ends as the final header that fits. The copy
// ends at the end of the BODY's data, so a 5-byte BODY at 40 ends at byte 53 and loses its pad.
byte_vec sizes_never_filled(const byte_vec& form) {
    auto be32 = [&](std::size_t at) {
        return std::uint32_t{form.at(at)} << 24 | std::uint32_t{form.at(at + 1)} << 16 |
               std::uint32_t{form.at(at + 2)} << 8 | form.at(at + 3);
    };
    std::size_t last = 0;
    for (std::size_t at = 12; at + 8 <= form.size();) {
        last = at;
        const std::uint32_t size = be32(at + 4);
        at += 8 + size + size % 2;
    }
    // last stays 0 when no chunk header follows the FORM type.
    if (last == 0 || !std::equal(form.begin() + static_cast<std::ptrdiff_t>(last),
                                 form.begin() + static_cast<std::ptrdiff_t>(last) + 4, "BODY"))
        throw std::invalid_argument("the last chunk is not a BODY");
    byte_vec out(form.begin(),
                 form.begin() + static_cast<std::ptrdiff_t>(last + 8 + be32(last + 4)));
    std::fill_n(out.begin() + 4, 4, 0);
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(last) + 4, 4, 0);
    return out;
}

} // namespace fixture
