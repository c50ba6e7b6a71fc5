// SHAM, CTBL and PCHG: register changes from one picture row to the next.
//
// SHAM   UWORD version, then tables of 16 UWORDs 0x0RGB (registers 0-15).
// CTBL   one table of UWORDs 0x0RGB per row (normally 16).
// PCHG   20-byte header (Compression, Flags, StartLine, LineCount,
//        ChangedLines, MinReg, MaxReg, MaxChanges, TotalChanges); with
//        Compression 1 an 8-byte header (tree size, unpacked size), the
//        Huffman tree and the packed bits follow. The line data is a mask of
//        LineCount bits (ULONGs, most significant bit first, the first bit is
//        StartLine, which may be negative) and one record per set bit:
//          small: UBYTE n16, UBYTE n32, (n16 + n32) UWORDs rrrr:4 colour:12,
//                 register = rrrr for the first n16 and rrrr + 16 after;
//          big:   UWORD n, n times UWORD register, UBYTE alpha, red, blue, green.
// Colours of 12 bits widen to 8 bits a component by v * 17.
#include "decode/line_palettes.h"

#include <algorithm>
#include <cstddef>

#include "core/image.h"

namespace celflip {
namespace {

constexpr std::size_t sham_version_bytes = 2;
constexpr std::size_t table_colours = 16;
constexpr std::size_t table_bytes = 2 * table_colours;
constexpr std::size_t max_registers = 256;

constexpr std::size_t pchg_header_bytes = 20;
constexpr std::size_t pchg_comp_header_bytes = 8;
constexpr std::uint16_t pchg_compression_none = 0;
constexpr std::uint16_t pchg_compression_huffman = 1;
constexpr std::uint16_t pchg_flag_small = 0x1;
constexpr std::uint16_t pchg_flag_big = 0x2;
constexpr std::size_t pchg_big_change_bytes = 6;
constexpr std::uint32_t small_high_registers = 16;
constexpr std::int16_t huffman_left_leaf = 0x100;

// Appends changes row by row (rows never go back) and indexes the rows that
// have some.
struct change_builder {
    line_palettes& out;

    change_builder(line_palettes& lines, std::int32_t height) : out(lines) {
        out.height = height;
        out.changes.clear();
        out.rows.clear();
    }

    void add(std::int32_t row, std::uint32_t reg, rgb colour) {
        if (reg >= max_registers) return;
        if (out.rows.empty() || out.rows.back().row != row)
            out.rows.push_back({row, static_cast<std::uint32_t>(out.changes.size())});
        out.changes.push_back({static_cast<std::uint16_t>(reg), colour});
    }
};

rgb colour12(std::uint32_t word) {
    return {widen4(word >> 8), widen4(word >> 4), widen4(word)};
}

bool height_valid(std::int32_t height) {
    return height >= 0 && height <= max_picture_side;
}

// `tables` tables of `colours` words from `at`, table t for row t * step.
void add_tables(bytes data, std::size_t at, std::size_t tables, std::size_t colours,
                std::int32_t step, change_builder& b) {
    for (std::size_t t = 0; t < tables; ++t) {
        const std::int64_t row = static_cast<std::int64_t>(t) * step;
        if (row >= b.out.height) return;
        for (std::size_t r = 0; r < colours; ++r)
            b.add(static_cast<std::int32_t>(row), static_cast<std::uint32_t>(r),
                  colour12(be16_at(data, at + 2 * (t * colours + r))));
    }
}

// Reads the mask and records of unpacked PCHG line data.
decode_status read_pchg_lines(bytes lines, bool small, std::int32_t start_line,
                              std::uint32_t line_count, change_builder& b) {
    const std::size_t mask_bytes = (static_cast<std::size_t>(line_count) + 31) / 32 * 4;
    if (!has_bytes(lines, 0, mask_bytes)) return ended_early("PCHG line mask");
    std::size_t at = mask_bytes;
    for (std::uint32_t i = 0; i < line_count; ++i) {
        if (((u8_at(lines, i / 8) >> (7 - i % 8)) & 1u) == 0) continue;
        const std::int64_t line = std::int64_t{start_line} + i;
        if (line >= b.out.height) break;
        const std::int32_t row = line < 0 ? 0 : static_cast<std::int32_t>(line);
        if (small) {
            if (!has_bytes(lines, at, 2)) return ended_early("PCHG line record");
            const std::size_t low = u8_at(lines, at), high = u8_at(lines, at + 1);
            at += 2;
            if (!has_bytes(lines, at, 2 * (low + high))) return ended_early("PCHG line record");
            for (std::size_t k = 0; k < low + high; ++k, at += 2) {
                const std::uint32_t word = be16_at(lines, at);
                const std::uint32_t reg = (word >> 12) + (k < low ? 0 : small_high_registers);
                b.add(row, reg, colour12(word));
            }
        } else {
            if (!has_bytes(lines, at, 2)) return ended_early("PCHG line record");
            const std::size_t count = be16_at(lines, at);
            at += 2;
            if (!has_bytes(lines, at, pchg_big_change_bytes * count))
                return ended_early("PCHG line record");
            for (std::size_t k = 0; k < count; ++k, at += pchg_big_change_bytes) {
                // register, alpha, red, blue, green
                const rgb colour{u8_at(lines, at + 3), u8_at(lines, at + 5), u8_at(lines, at + 4)};
                b.add(row, be16_at(lines, at), colour);
            }
        }
    }
    return decode_ok;
}

} // namespace

decode_status parse_sham(bytes data, std::int32_t height, bool lace, line_palettes& out) {
    if (!height_valid(height)) return malformed("picture height out of range");
    change_builder b(out, height);
    if (!has_bytes(data, 0, sham_version_bytes + table_bytes))
        return ended_early("SHAM holds no table");
    const std::size_t tables = (data.size() - sham_version_bytes) / table_bytes;
    const auto rows = static_cast<std::size_t>(height);
    bool paired = lace;
    if (tables >= rows)
        paired = false;
    else if (tables == rows / 2)
        paired = true;
    add_tables(data, sham_version_bytes, tables, table_colours, paired ? 2 : 1, b);
    return decode_ok;
}

decode_status parse_ctbl(bytes data, std::int32_t height, line_palettes& out) {
    if (!height_valid(height)) return malformed("picture height out of range");
    change_builder b(out, height);
    if (height == 0) return decode_ok;
    const std::size_t per_row = data.size() / (2 * static_cast<std::size_t>(height));
    if (per_row >= table_colours) {
        add_tables(data, 0, static_cast<std::size_t>(height), per_row, 1, b);
        // Only the first 256 colours of a table reach a register.
        return decode_ok;
    }
    const std::size_t tables = data.size() / table_bytes;
    if (tables == 0) return ended_early("CTBL holds no table");
    add_tables(data, 0, tables, table_colours, 1, b);
    return ended_early("CTBL holds fewer tables than rows");
}

decode_status pchg_unpack(bytes tree, bytes packed, std::uint32_t size,
                          std::vector<std::uint8_t>& out) {
    out.clear();
    const std::size_t words = tree.size() / 2;
    if (words == 0 || tree.size() % 2 != 0) return malformed("PCHG Huffman tree size");
    std::vector<std::int16_t> t(words);
    for (std::size_t i = 0; i < words; ++i)
        t[i] = static_cast<std::int16_t>(as_signed16(be16_at(tree, 2 * i)));
    // Every output byte takes at least one bit.
    out.reserve(std::min<std::uint64_t>(size, std::uint64_t{packed.size()} * 8));
    const std::int64_t root = static_cast<std::int64_t>(words) - 1;
    std::int64_t p = root;
    const std::uint64_t bits = std::uint64_t{packed.size()} * 8;
    for (std::uint64_t i = 0; i < bits && out.size() < size; ++i) {
        const bool one = (u8_at(packed, i / 8) >> (7 - i % 8)) & 1u;
        if (one) {
            if (t[p] >= 0) {
                out.push_back(static_cast<std::uint8_t>(t[p] & 0xFF));
                p = root;
            } else {
                p += t[p] / 2;
                if (p < 0) return malformed("PCHG Huffman tree points outside itself");
            }
        } else {
            if (--p < 0) return malformed("PCHG Huffman tree points outside itself");
            if (t[p] > 0 && (t[p] & huffman_left_leaf) != 0) {
                out.push_back(static_cast<std::uint8_t>(t[p] & 0xFF));
                p = root;
            }
        }
    }
    if (out.size() < size) return ended_early("PCHG packed data");
    return decode_ok;
}

decode_status parse_pchg(bytes data, std::int32_t height, line_palettes& out) {
    if (!height_valid(height)) return malformed("picture height out of range");
    change_builder b(out, height);
    if (!has_bytes(data, 0, pchg_header_bytes)) return ended_early("PCHG header");
    const std::uint16_t compression = be16_at(data, 0);
    const std::uint16_t flags = be16_at(data, 2);
    const std::int32_t start_line = as_signed16(be16_at(data, 4));
    const std::uint32_t line_count = be16_at(data, 6);

    const bool small = (flags & pchg_flag_small) != 0, big = (flags & pchg_flag_big) != 0;
    if (small == big) return malformed("PCHG must name either small or big changes");

    if (compression == pchg_compression_none)
        return read_pchg_lines(data.subspan(pchg_header_bytes), small, start_line, line_count, b);
    if (compression != pchg_compression_huffman) return unsupported("PCHG compression");

    const std::size_t tree_at = pchg_header_bytes + pchg_comp_header_bytes;
    if (!has_bytes(data, 0, tree_at)) return ended_early("PCHG compression header");
    const std::uint32_t tree_size = be32_at(data, pchg_header_bytes);
    const std::uint32_t unpacked_size = be32_at(data, pchg_header_bytes + 4);
    if (!has_bytes(data, tree_at, tree_size)) return ended_early("PCHG Huffman tree");
    std::vector<std::uint8_t> lines;
    const decode_status unpacked = pchg_unpack(
        data.subspan(tree_at, tree_size), data.subspan(tree_at + tree_size), unpacked_size, lines);
    if (!unpacked.ok() && unpacked.fault != decode_fault::ended_early) return unpacked;
    // Short packed data: keep the records that did unpack.
    const decode_status read = read_pchg_lines(lines, small, start_line, line_count, b);
    return unpacked.ok() ? read : unpacked;
}

void apply_line_changes(const line_palettes& lines, std::int32_t y, palette_table& regs) {
    const auto at =
        std::lower_bound(lines.rows.begin(), lines.rows.end(), y,
                         [](const row_start& r, std::int32_t row) { return r.row < row; });
    if (at == lines.rows.end() || at->row != y) return;
    const std::size_t end = at + 1 == lines.rows.end()
                                ? lines.changes.size()
                                : std::min<std::size_t>((at + 1)->first, lines.changes.size());
    for (std::size_t i = at->first; i < end; ++i)
        regs[lines.changes[i].reg] = lines.changes[i].colour;
}

void refresh_half_brite(palette_table& regs) {
    constexpr std::size_t half_brite_first = 32;
    for (std::size_t i = 0; i < half_brite_first; ++i)
        regs[half_brite_first + i] = {regs[i].r / 2, regs[i].g / 2, regs[i].b / 2};
}

} // namespace celflip
