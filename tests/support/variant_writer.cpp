/*
 * Writes the byte layouts of the ILBM variant chunks for tests, big-endian through put_be16 and
 * put_be32. pchg_data lays out the line mask and records with pchg_line_data and, when asked,
 * packs them with pchg_huffman, which builds a Huffman tree, serialises it with put_tree and codes
 * each byte with the codes collect_codes finds. The DEEP, ABIT, PBM and true-colour helpers
 * reshape a pixel buffer given in one layout into the layout a chunk or body needs.
 */
#include "support/variant_writer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <queue>
#include <stdexcept>

namespace fixture {

// The version word comes first, followed by exactly the words ctbl_data writes, so the two differ
// only by those two leading bytes.
byte_vec sham_data(const std::vector<std::vector<std::uint16_t>>& tables, std::uint16_t version) {
    byte_vec out;
    put_be16(out, version);
    append(out, ctbl_data(tables));
    return out;
}

byte_vec ctbl_data(const std::vector<std::vector<std::uint16_t>>& tables) {
    byte_vec out;
    for (const auto& t : tables)
        for (std::uint16_t w : t) put_be16(out, w);
    return out;
}

namespace {

// The mask has one bit per line from start_line, most significant bit first, rounded up to whole
// 32-bit words; the records follow in the order the lines are given. Example: line_count 40 gives
// (40+31)/32*4 = 8 mask bytes, and line start_line+9 sets 0x40 in byte 1.
byte_vec pchg_line_data(pchg_kind kind, int start_line, int line_count,
                        const std::vector<pchg_line>& lines) {
    byte_vec mask(static_cast<std::size_t>((line_count + 31) / 32 * 4), 0);
    byte_vec records;
    for (const auto& l : lines) {
        const int bit = l.line - start_line;
        mask[static_cast<std::size_t>(bit / 8)] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        // Small record: the count of changes to registers 0-15, the count for 16-31, then each
        // group's changes as words with the register's low 4 bits above a 12-bit colour. Example:
        // register 17, value 0xABC goes in the second group as 0x1ABC.
        if (kind == pchg_kind::small) {
            std::vector<pchg_change> low, high;
            for (const auto& c : l.changes) (c.reg < 16 ? low : high).push_back(c);
            records.push_back(static_cast<std::uint8_t>(low.size()));
            records.push_back(static_cast<std::uint8_t>(high.size()));
            for (const auto* part : {&low, &high})
                for (const auto& c : *part)
                    put_be16(records,
                             static_cast<std::uint32_t>((c.reg & 15) << 12) | (c.value & 0xFFF));
        } else {
            // Big record: a word count, then per change the register word and four colour bytes.
            put_be16(records, static_cast<std::uint32_t>(l.changes.size()));
            for (const auto& c : l.changes) {
                put_be16(records, c.reg);
                records.push_back(static_cast<std::uint8_t>(c.value >> 24)); // alpha
                records.push_back(static_cast<std::uint8_t>(c.value >> 16)); // red
                records.push_back(static_cast<std::uint8_t>(c.value));       // blue
                records.push_back(static_cast<std::uint8_t>(c.value >> 8));  // green
            }
        }
    }
    append(mask, records);
    return mask;
}

struct huffman_node {
    int symbol = -1; // leaf byte, or -1
    std::unique_ptr<huffman_node> left, right;
};

// Appends the words describing `n` (an internal node) and returns the
// position of its own word.
std::size_t put_tree(const huffman_node& n, std::vector<std::int16_t>& words) {
    // The right subtree is written first, so its word's position is known when this node's word
    // needs it; a leaf on the right needs no position.
    std::size_t right_at = 0;
    if (n.right->symbol < 0) right_at = put_tree(*n.right, words);
    // Whatever the left child is, its word ends up just before this node's word: a leaf as a word
    // with 0x100 set, an internal node as the last word its own put_tree call appends.
    if (n.left->symbol >= 0)
        words.push_back(static_cast<std::int16_t>(0x100 | n.left->symbol));
    else
        put_tree(*n.left, words);
    const std::size_t at = words.size();
    // A right leaf is stored as the bare symbol in this node's word; an internal right child as
    // twice the distance back to its word, always negative. Example: right child at word 2, this
    // node at word 5, gives 2*(2-5) = -6.
    if (n.right->symbol >= 0)
        words.push_back(static_cast<std::int16_t>(n.right->symbol));
    else
        words.push_back(static_cast<std::int16_t>(
            2 * (static_cast<std::int64_t>(right_at) - static_cast<std::int64_t>(at))));
    return at;
}

// Depth-first walk with left as 0 and right as 1; path returns to its entry length on each return,
// so each leaf's code is its exact path from the root.
void collect_codes(const huffman_node& n, std::vector<bool>& path,
                   std::map<int, std::vector<bool>>& codes) {
    if (n.symbol >= 0) {
        codes[n.symbol] = path;
        return;
    }
    path.push_back(false);
    collect_codes(*n.left, path, codes);
    path.back() = true;
    collect_codes(*n.right, path, codes);
    path.pop_back();
}

} // namespace

// The codes are collected from the same tree whose words are written, so the tree and the bit
// stream always agree.
huffman_packed pchg_huffman(std::span<const std::uint8_t> data) {
    std::map<int, std::size_t> counts;
    // After counting, zero-weight leaves are added until there are two: empty data gets symbols 0
    // and 1, data of only byte 0 gets 1 beside it, any other single byte gets 0.
    for (auto b : data) ++counts[b];
    while (counts.size() < 2) counts[counts.count(0) ? 1 : 0] += 0; // a root needs two leaves
    using item = std::pair<std::size_t, int>;                       // weight, node index
    std::vector<std::unique_ptr<huffman_node>> nodes;
    std::priority_queue<item, std::vector<item>, std::greater<>> queue;
    for (auto [symbol, count] : counts) {
        nodes.push_back(std::make_unique<huffman_node>());
        nodes.back()->symbol = symbol;
        queue.push({count, static_cast<int>(nodes.size() - 1)});
    }
    // std::greater makes the queue a min-heap, so each pass merges the two lightest nodes, the
    // first popped becoming the left child; equal weights are ordered by node index.
    while (queue.size() > 1) {
        auto [wa, a] = queue.top();
        queue.pop();
        auto [wb, b] = queue.top();
        queue.pop();
        auto parent = std::make_unique<huffman_node>();
        parent->left = std::move(nodes[static_cast<std::size_t>(a)]);
        parent->right = std::move(nodes[static_cast<std::size_t>(b)]);
        nodes.push_back(std::move(parent));
        queue.push({wa + wb, static_cast<int>(nodes.size() - 1)});
    }
    const huffman_node& root = *nodes[static_cast<std::size_t>(queue.top().second)];

    huffman_packed out;
    std::vector<std::int16_t> words;
    put_tree(root, words);
    for (auto w : words) put_be16(out.tree, static_cast<std::uint16_t>(w));

    std::map<int, std::vector<bool>> codes;
    std::vector<bool> path;
    collect_codes(root, path, codes);
    // Bits are packed most significant first, a new byte begun every 8 bits. Example: codes 1 then
    // 01 give bits 101, the byte 0xA0.
    std::size_t bit = 0;
    for (auto b : data)
        for (bool one : codes[b]) {
            if (bit % 8 == 0) out.bits.push_back(0);
            if (one) out.bits.back() |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            ++bit;
        }
    while (out.bits.size() % 4 != 0) out.bits.push_back(0);
    return out;
}

// The header counts come from the lines: total changes, the most on one line, and the lowest and
// highest register; the line count goes in as lines.size().
byte_vec pchg_data(pchg_kind kind, int start_line, int line_count,
                   const std::vector<pchg_line>& lines, bool huffman) {
    const byte_vec line_data = pchg_line_data(kind, start_line, line_count, lines);
    // min_reg starts at 0xFFFF so any register lowers it; with no changes it is written as 0
    // instead and max_reg stays 0.
    std::uint32_t total = 0, most = 0, min_reg = 0xFFFF, max_reg = 0;
    for (const auto& l : lines) {
        total += static_cast<std::uint32_t>(l.changes.size());
        most = std::max(most, static_cast<std::uint32_t>(l.changes.size()));
        for (const auto& c : l.changes) {
            min_reg = std::min<std::uint32_t>(min_reg, c.reg);
            max_reg = std::max<std::uint32_t>(max_reg, c.reg);
        }
    }
    byte_vec out;
    put_be16(out, huffman ? 1 : 0);
    put_be16(out, kind == pchg_kind::small ? 1 : 2);
    // start_line goes through uint16, so a negative line is written as its two's-complement word.
    put_be16(out, static_cast<std::uint16_t>(start_line));
    put_be16(out, static_cast<std::uint32_t>(line_count));
    put_be16(out, static_cast<std::uint32_t>(lines.size()));
    put_be16(out, total ? min_reg : 0);
    put_be16(out, max_reg);
    put_be16(out, most);
    put_be32(out, total);
    if (!huffman) {
        append(out, line_data);
        return out;
    }
    const huffman_packed packed = pchg_huffman(line_data);
    put_be32(out, static_cast<std::uint32_t>(packed.tree.size()));
    put_be32(out, static_cast<std::uint32_t>(line_data.size()));
    append(out, packed.tree);
    append(out, packed.bits);
    return out;
}

namespace {

// Extra count bytes after an item: none when the count fits the item's own field, one byte for
// 1-255, otherwise a 0 byte and a word. Example with field_max 7: count 5 adds nothing, 40 adds
// 0x28, 300 adds 00 01 2C; a count of 0 takes the 3-byte form.
void put_count(byte_vec& out, std::uint32_t count, std::uint32_t field_max) {
    if (count >= 1 && count <= field_max) return; // in the item itself
    if (count >= 1 && count <= 255) {
        out.push_back(static_cast<std::uint8_t>(count));
        return;
    }
    out.push_back(0);
    put_be16(out, count);
}

} // namespace

byte_vec rgbn_item(std::uint16_t rgb12, std::uint32_t count, bool genlock) {
    byte_vec out;
    // The field holds counts 1-7 itself and 0 when put_count writes the count after. Example:
    // rgb12 0x123, count 3, no genlock gives the word 0x1233.
    const std::uint32_t field = count >= 1 && count <= 7 ? count : 0;
    put_be16(out, static_cast<std::uint32_t>((rgb12 & 0xFFF) << 4) | (genlock ? 8u : 0u) | field);
    put_count(out, count, 7);
    return out;
}

byte_vec rgb8_item(colour c, std::uint32_t count, bool genlock) {
    byte_vec out{c.r, c.g, c.b};
    const std::uint32_t field = count >= 1 && count <= 127 ? count : 0;
    out.push_back(static_cast<std::uint8_t>((genlock ? 0x80u : 0u) | field));
    put_count(out, count, 127);
    return out;
}

byte_vec dgbl_data(int width, int height, int compression) {
    byte_vec out;
    put_be16(out, static_cast<std::uint32_t>(width));
    put_be16(out, static_cast<std::uint32_t>(height));
    put_be16(out, static_cast<std::uint32_t>(compression));
    out.push_back(1);
    out.push_back(1);
    return out;
}

byte_vec dpel_data(const std::vector<std::array<std::uint16_t, 2>>& elements) {
    byte_vec out;
    put_be32(out, static_cast<std::uint32_t>(elements.size()));
    for (const auto& e : elements) {
        put_be16(out, e[0]);
        put_be16(out, e[1]);
    }
    return out;
}

byte_vec dloc_data(int width, int height, int x, int y) {
    byte_vec out;
    put_be16(out, static_cast<std::uint32_t>(width));
    put_be16(out, static_cast<std::uint32_t>(height));
    put_be16(out, static_cast<std::uint16_t>(x));
    put_be16(out, static_cast<std::uint16_t>(y));
    return out;
}

byte_vec tvdc_data(const std::array<std::int16_t, 16>& table) {
    byte_vec out;
    for (auto v : table) put_be16(out, static_cast<std::uint16_t>(v));
    return out;
}

// Runs of 2 to 128 equal pixels go out as the byte 257 - run and one pixel; other pixels as len -
// 1 and 1 to 128 literal pixels. Example: pixels A A A B C give 0xFE A, then 0x01 B C. Bytes after
// the last whole pixel are dropped.
byte_vec deep_runlength(std::span<const std::uint8_t> pixels, std::size_t pb) {
    const std::size_t n = pixels.size() / pb;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(pixels.begin() + static_cast<std::ptrdiff_t>(a * pb),
                          pixels.begin() + static_cast<std::ptrdiff_t>((a + 1) * pb),
                          pixels.begin() + static_cast<std::ptrdiff_t>(b * pb));
    };
    auto pixel = [&](std::size_t i) { return pixels.subspan(i * pb, pb); };
    byte_vec out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            append(out, pixel(i));
            i += run;
            continue;
        }
        std::size_t len = 0;
        const std::size_t start = i;
        // A literal ends before a pixel equal to the one after it, leaving that pair to begin a
        // run on the next pass.
        while (i < n && len < 128 && !(i + 1 < n && same(i, i + 1))) {
            ++i;
            ++len;
        }
        out.push_back(static_cast<std::uint8_t>(len - 1));
        for (std::size_t k = start; k < start + len; ++k) append(out, pixel(k));
    }
    return out;
}

// Each row starts from 0 and becomes nibbles: the first table index whose low byte equals the step
// from the previous value, or for a step of 0 the index of the table's 0 entry and then how many
// more equal values follow (0-15). Rows pad to a whole byte, high nibble first. Example: table[0]
// = 0, table[3] = 5, row 5 5 5 gives nibbles 3, 0, 1, 0, bytes 0x30 0x10.
byte_vec tvdc_encode(const std::vector<std::vector<std::uint8_t>>& element_rows,
                     const std::array<std::int16_t, 16>& table) {
    byte_vec out;
    for (const auto& row : element_rows) {
        std::vector<std::uint8_t> nibbles;
        std::uint8_t v = 0;
        std::size_t i = 0;
        while (i < row.size()) {
            // Steps wrap modulo 256, so an entry of -3 (low byte 253) codes a fall of 3, e.g. from
            // 10 to 7.
            const auto step = static_cast<std::uint8_t>(row[i] - v);
            int code = -1;
            for (int k = 0; k < 16 && code < 0; ++k)
                if (table[static_cast<std::size_t>(k)] != 0 &&
                    static_cast<std::uint8_t>(table[static_cast<std::size_t>(k)]) == step)
                    code = k;
            if (step == 0) {
                auto run = std::find(table.begin(), table.end(), std::int16_t{0});
                if (run == table.end()) throw std::invalid_argument("no run code in table");
                std::size_t more = 0;
                while (i + 1 + more < row.size() && row[i + 1 + more] == v && more < 15) ++more;
                nibbles.push_back(static_cast<std::uint8_t>(run - table.begin()));
                nibbles.push_back(static_cast<std::uint8_t>(more));
                i += 1 + more;
                continue;
            }
            if (code < 0) throw std::invalid_argument("step not in table");
            nibbles.push_back(static_cast<std::uint8_t>(code));
            v = row[i++];
        }
        if (nibbles.size() % 2 != 0) nibbles.push_back(0);
        for (std::size_t k = 0; k < nibbles.size(); k += 2)
            out.push_back(static_cast<std::uint8_t>((nibbles[k] << 4) | nibbles[k + 1]));
    }
    return out;
}

// The input holds, for each picture row, one row per plane, plane p's row y at (y * planes + p) *
// rb; the output is all rows of plane 0, then all of plane 1, and so on.
byte_vec abit_from_planar(std::span<const std::uint8_t> planar, int width, int height, int planes) {
    const auto rb = static_cast<std::size_t>(row_bytes(width));
    const auto h = static_cast<std::size_t>(height), n = static_cast<std::size_t>(planes);
    byte_vec out;
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t y = 0; y < h; ++y) append(out, planar.subspan((y * n + p) * rb, rb));
    return out;
}

// Rows of width indexes are taken in turn; odd widths gain one 0 byte when padded, and with
// compression 1 each row is ByteRun1-packed on its own, so no run crosses rows. Example: width 5
// rows become 6 bytes before packing.
byte_vec pbm_body(const std::vector<std::uint8_t>& indexes, int width, int height, int compression,
                  bool padded) {
    const auto w = static_cast<std::size_t>(width);
    byte_vec out;
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        byte_vec row(indexes.begin() + static_cast<std::ptrdiff_t>(y * w),
                     indexes.begin() + static_cast<std::ptrdiff_t>((y + 1) * w));
        if (padded && w % 2 != 0) row.push_back(0);
        append(out, compression == 1 ? byterun1(row) : row);
    }
    return out;
}

// Starts from an all-zero interleaved buffer and sets each pixel's bit in each plane: plane p
// takes bit p % per of a byte from component p / per.
byte_vec true_colour_planar(int width, int height, int planes,
                            const std::vector<std::array<std::uint16_t, 4>>& pixels) {
    const int per = planes >= 48 ? 16 : 8;
    const auto rb = static_cast<std::size_t>(row_bytes(width));
    const auto n = static_cast<std::size_t>(planes);
    byte_vec out(rb * n * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto& px = pixels[static_cast<std::size_t>(y * width + x)];
            for (int p = 0; p < planes; ++p) {
                // Groups past the fourth (alpha) are skipped, so with 8 planes a component planes
                // from 32 on stay zero.
                const int group = p / per, bit = p % per;
                if (group > 3) continue;
                const std::uint16_t v = px[static_cast<std::size_t>(group)];
                // With 16 planes a component the first 8 take the high byte and the next 8 the low
                // byte. Example: plane 26 is group 1 (green), bit 10, so bit 2 of green's low
                // byte.
                const unsigned byte = per == 16 && bit >= 8 ? (v & 0xFFu) : (v >> 8);
                if ((byte >> (bit % 8)) & 1u)
                    out[(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(p)) * rb +
                        static_cast<std::size_t>(x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    return out;
}

} // namespace fixture
