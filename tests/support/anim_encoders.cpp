/*
 * Builds ANIM delta data by comparing two interleaved planar frames and emitting only what
 * changed. Methods 3, 7, 8 and l start from a zeroed table of big-endian longs that
 * put_table_entry fills per plane, so unchanged planes and planes past the eighth keep zero
 * entries. Methods 7 and 8 share plan_column, which turns one column's per-row values into skip,
 * same and uniq ops within a method's limits. Method J scans the whole picture once and groups
 * rectangular blocks of changed bytes by shape.
 */
#include "support/anim_encoders.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fixture {
namespace {

// Where plane p, row y, byte c of an interleaved buffer lives.
struct layout {
    int width, height, planes, rb;

    std::size_t at(int p, int y, int c) const {
        // Example: with 3 planes and rb 40, plane 1, row 2, byte 5 is at (2*3+1)*40+5 = 285.
        return (static_cast<std::size_t>(y) * planes + p) * rb + c;
    }
};

layout layout_of(int width, int height, int planes) {
    return {width, height, planes, row_bytes(width)};
}

// Overwrites four existing bytes, most significant first, without growing out, so any table it
// patches must already be allocated.
void set_be32(byte_vec& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void put_field(byte_vec& out, std::uint32_t v, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ---- method 3 ----

constexpr int max_single_skip = 0x7FFF;
// These keep the codes apart: single skips stay below 0x8000 and run skip codes run from 0x8000 to
// 0xFFFE, so 0xFFFF stays the end marker.
constexpr int max_run_skip = 0x7FFE;
constexpr int max_run_words = 0xFFFF;

void encode_short_plane(planar_view before, planar_view after, const layout& l, int p,
                        byte_vec& out) {
    // Words run along the whole plane, word i at row 2i/rb, byte 2i%rb; every skip is measured
    // from pos, the last word written, which starts at 0.
    const int words = l.height * l.rb / 2;
    auto at = [&](int i) { return l.at(p, 2 * i / l.rb, 2 * i % l.rb); };
    auto changed = [&](int i) {
        return before[at(i)] != after[at(i)] || before[at(i) + 1] != after[at(i) + 1];
    };
    auto put_word = [&](int i) {
        out.push_back(after[at(i)]);
        out.push_back(after[at(i) + 1]);
    };
    int pos = 0;
    // Long gaps are bridged by writing an unchanged word again.
    auto bridge = [&](int target, int limit) {
        // Each step moves pos 0x7FFF words on and rewrites that word, which lies in the unchanged
        // gap, until the remaining skip fits the limit.
        while (target - pos > limit) {
            pos += max_single_skip;
            put_be16(out, max_single_skip);
            put_word(pos);
        }
    };
    for (int i = 0; i < words;) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        // A run takes consecutive changed words, at most 0xFFFF of them.
        int end = i;
        while (end < words && changed(end) && end - i < max_run_words) ++end;
        // A run at distance 0 would code as 0xFFFF, the end marker; this only happens at word 0,
        // which then goes out alone with skip 0.
        if (end - i == 1 || i == pos) { // a run cannot land on the start position
            bridge(i, max_single_skip);
            put_be16(out, static_cast<std::uint32_t>(i - pos));
            put_word(i);
            pos = i++;
            continue;
        }
        bridge(i - 1, max_run_skip);
        // A run's skip d = i - pos is coded 0xFFFE - (d - 1), read as signed -(d + 1); example:
        // pos 0 and a run at word 5 give 0xFFFA.
        put_be16(out, static_cast<std::uint32_t>(0xFFFE - (i - pos - 1)));
        put_be16(out, static_cast<std::uint32_t>(end - i));
        for (int k = i; k < end; ++k) put_word(k);
        pos = end - 1;
        i = end;
    }
    put_be16(out, 0xFFFF);
}

// Planes with no changed byte get no table entry and no data.
bool plane_changed(planar_view before, planar_view after, const layout& l, int p) {
    for (int y = 0; y < l.height; ++y)
        for (int c = 0; c < l.rb; ++c)
            if (before[l.at(p, y, c)] != after[l.at(p, y, c)]) return true;
    return false;
}

// ---- methods 7 and 8 ----

enum class op_kind { skip, uniq, same };

struct vertical_op {
    op_kind kind;
    int row;   // first row written (uniq, same)
    int count; // rows skipped or written
};

struct op_limits {
    int skip, uniq, same, ops;
};

// A column as numbers, one per row, for comparing units of 2 or 4 bytes.
struct column_values {
    std::vector<std::uint32_t> before, after;
};

// Packs width bytes from byte first of each row into one number, most significant first, so that a
// 2- or 4-byte unit compares in one step.
column_values column_of(planar_view before, planar_view after, const layout& l, int p, int first,
                        int width) {
    column_values v;
    for (int y = 0; y < l.height; ++y) {
        std::uint32_t b = 0, a = 0;
        for (int i = 0; i < width; ++i) {
            b = b << 8 | before[l.at(p, y, first + i)];
            a = a << 8 | after[l.at(p, y, first + i)];
        }
        v.before.push_back(b);
        v.after.push_back(a);
    }
    return v;
}

// Example: 300 rows with limit 127 give skips of 127, 127 and 46; a zero skip is never pushed.
void push_skips(std::vector<vertical_op>& ops, int rows, int limit) {
    for (; rows > 0; rows -= std::min(rows, limit))
        ops.push_back({op_kind::skip, 0, std::min(rows, limit)});
}

void push_uniqs(std::vector<vertical_op>& ops, int row, int rows, int limit) {
    for (; rows > 0;) {
        const int n = std::min(rows, limit);
        ops.push_back({op_kind::uniq, row, n});
        row += n;
        rows -= n;
    }
}

// Skips, same runs of three or more and uniq runs; when that needs too many
// ops, one skip to the first change and uniq runs down to the last.
std::vector<vertical_op> plan_column(const column_values& v, const op_limits& lim) {
    const int n = static_cast<int>(v.after.size());
    std::vector<vertical_op> ops;
    // same_run does not check whether rows changed, so a same op may rewrite unchanged rows with
    // their own value.
    auto same_run = [&](int y) {
        int s = 1;
        while (y + s < n && s < lim.same && v.after[y + s] == v.after[y]) ++s;
        return s;
    };
    for (int y = 0; y < n;) {
        if (v.before[y] == v.after[y]) {
            int run = 0;
            while (y + run < n && v.before[y + run] == v.after[y + run]) ++run;
            // Unchanged rows at the column's end need no op.
            if (y + run == n) break;
            push_skips(ops, run, lim.skip);
            y += run;
            continue;
        }
        // A same op costs one item however long, so it starts at three equal rows; two equal rows
        // go into a uniq run.
        if (const int s = same_run(y); s >= 3) {
            ops.push_back({op_kind::same, y, s});
            y += s;
            continue;
        }
        int len = 1;
        // The run stops before a row that starts a same run, leaving that row to the next pass.
        while (y + len < n && len < lim.uniq && v.before[y + len] != v.after[y + len] &&
               same_run(y + len) < 3)
            ++len;
        ops.push_back({op_kind::uniq, y, len});
        y += len;
    }
    // Fallback example with method 7 limits: 300 rows alternating changed and unchanged, with
    // distinct values, need about 300 ops; instead one skip reaches the first change and uniq runs
    // of up to 127 rows go down to the last, rewriting unchanged rows between. The search loops
    // always find a change, as an over-limit plan is never empty.
    if (static_cast<int>(ops.size()) <= lim.ops) return ops;
    int first = 0, last = n - 1;
    while (v.before[first] == v.after[first]) ++first;
    while (v.before[last] == v.after[last]) --last;
    ops.clear();
    push_skips(ops, first, lim.skip);
    push_uniqs(ops, first, last - first + 1, lim.uniq);
    if (static_cast<int>(ops.size()) > lim.ops)
        throw std::length_error("column needs too many ops");
    return ops;
}

// Columns of a plane row: width in bytes of each.
std::vector<int> column_widths(const layout& l, bool long_data) {
    const int unit = long_data ? 4 : 2;
    std::vector<int> widths;
    for (int c = 0; c < l.rb; c += unit) widths.push_back(std::min(unit, l.rb - c));
    return widths;
}

// An item of `size` bytes holding the column bytes of one row; bytes beyond
// the column are filled with a marker that must never reach the picture.
void put_item(byte_vec& out, planar_view after, const layout& l, int p, int y, int first, int width,
              int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(i < width ? after[l.at(p, y, first + i)]
                                : static_cast<std::uint8_t>(0xA5 ^ i));
}

// entry counts longs, so entry 8 + p lands 32 bytes into the table.
void put_table_entry(byte_vec& out, int entry, std::size_t value) {
    set_be32(out, 4 * static_cast<std::size_t>(entry), static_cast<std::uint32_t>(value));
}

} // namespace

byte_vec delta3(planar_view before, planar_view after, int width, int height, int planes) {
    const layout l = layout_of(width, height, planes);
    // Eight longs of byte offsets from the data's start, one per plane; planes past the eighth are
    // never encoded.
    byte_vec out(32, 0);
    for (int p = 0; p < planes && p < 8; ++p) {
        if (!plane_changed(before, after, l, p)) continue;
        put_table_entry(out, p, out.size());
        encode_short_plane(before, after, l, p, out);
    }
    return out;
}

byte_vec delta7(planar_view before, planar_view after, int width, int height, int planes,
                bool long_data) {
    const layout l = layout_of(width, height, planes);
    // Skip and uniq share one op byte, the high bit marking uniq, so both stop at 0x7F; skips are
    // never 0, which frees 0 to start a same op.
    const op_limits lim{0x7F, 0x7F, 0xFF, 0xFF};
    // Items are 2 or 4 bytes whatever the column's width, so a 2-byte last column in long mode is
    // padded.
    const int item = long_data ? 4 : 2;
    // Sixteen longs: entries 0 to 7 give each plane's op list, 8 to 15 its data list, as byte
    // offsets.
    byte_vec out(64, 0);
    for (int p = 0; p < planes && p < 8; ++p) {
        if (!plane_changed(before, after, l, p)) continue;
        byte_vec ops, items;
        int first = 0;
        for (int w : column_widths(l, long_data)) {
            const auto plan = plan_column(column_of(before, after, l, p, first, w), lim);
            ops.push_back(static_cast<std::uint8_t>(plan.size()));
            for (const auto& op : plan) {
                if (op.kind == op_kind::skip) {
                    ops.push_back(static_cast<std::uint8_t>(op.count));
                } else if (op.kind == op_kind::same) {
                    ops.push_back(0);
                    ops.push_back(static_cast<std::uint8_t>(op.count));
                    put_item(items, after, l, p, op.row, first, w, item);
                } else {
                    ops.push_back(static_cast<std::uint8_t>(0x80 | op.count));
                    for (int k = 0; k < op.count; ++k)
                        put_item(items, after, l, p, op.row + k, first, w, item);
                }
            }
            first += w;
        }
        // All columns' op lists come first, then the items they consume in the same order.
        put_table_entry(out, p, out.size());
        append(out, ops);
        put_table_entry(out, 8 + p, out.size());
        append(out, items);
    }
    return out;
}

byte_vec delta8(planar_view before, planar_view after, int width, int height, int planes,
                bool long_data) {
    const layout l = layout_of(width, height, planes);
    byte_vec out(64, 0);
    for (int p = 0; p < planes && p < 8; ++p) {
        if (!plane_changed(before, after, l, p)) continue;
        put_table_entry(out, p, out.size());
        int first = 0;
        for (int w : column_widths(l, long_data)) {
            const auto size = static_cast<std::size_t>(w);
            // Fields match the column width: a 2-byte last column in long mode uses word fields,
            // word limits and 2-byte items.
            const op_limits lim = w == 4 ? op_limits{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}
                                         : op_limits{0x7FFF, 0x7FFF, 0xFFFF, 0xFFFF};
            const auto plan = plan_column(column_of(before, after, l, p, first, w), lim);
            put_field(out, static_cast<std::uint32_t>(plan.size()), size);
            const std::uint32_t uniq_bit = w == 4 ? 0x80000000u : 0x8000u;
            for (const auto& op : plan) {
                const auto n = static_cast<std::uint32_t>(op.count);
                if (op.kind == op_kind::skip) {
                    put_field(out, n, size);
                } else if (op.kind == op_kind::same) {
                    put_field(out, 0, size);
                    put_field(out, n, size);
                    put_item(out, after, l, p, op.row, first, w, w);
                } else {
                    put_field(out, uniq_bit | n, size);
                    for (int k = 0; k < op.count; ++k)
                        put_item(out, after, l, p, op.row + k, first, w, w);
                }
            }
            first += w;
        }
    }
    return out;
}

byte_vec delta_j(planar_view before, planar_view after, int width, int height, int planes,
                 bool use_xor) {
    const layout l = layout_of(width, height, planes);
    // Offset rows as the decoder counts them.
    const bool narrow = width < 320;
    // Example: width 288 gives pitch 40 and margin 2, so byte 5 of row 3 is at offset 3*40 + 5 + 2
    // = 127; from 320 wide, margin is 0.
    const int pitch = narrow ? 40 : (width + 7) / 8;
    const int margin = narrow ? (320 - width) / 16 : 0;
    // A byte counts as changed in any plane, since each block carries every plane's bytes for its
    // rows and columns.
    auto changed = [&](int y, int c) {
        for (int p = 0; p < planes; ++p)
            if (before[l.at(p, y, c)] != after[l.at(p, y, c)]) return true;
        return false;
    };
    std::vector<std::vector<bool>> covered(height, std::vector<bool>(l.rb, false));
    auto open = [&](int y, int c) { return changed(y, c) && !covered[y][c]; };
    // Blocks grouped by (rows, bytes); each block is its offset and data.
    std::map<std::pair<int, int>, std::vector<byte_vec>> sections;
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < l.rb; ++c) {
            if (!open(y, c)) continue;
            int end = c;
            while (end < l.rb && open(y, end)) ++end;
            // A run may start only where an offset can point.
            const int start = std::min(c, pitch - margin - 1);
            const int bytes = end - start;
            // Rows are added while every byte from c to end stays open; the bytes before c added
            // by the cap are not checked.
            int rows = 1;
            while (y + rows < height) {
                bool all = true;
                for (int k = c; k < end; ++k) all = all && open(y + rows, k);
                if (!all) break;
                ++rows;
            }
            const int offset = y * pitch + start + margin;
            if (offset > 0xFFFF) throw std::length_error("offset beyond 16 bits");
            byte_vec block;
            put_be16(block, static_cast<std::uint32_t>(offset));
            for (int r = y; r < y + rows; ++r)
                for (int p = 0; p < planes; ++p)
                    for (int k = start; k < end; ++k) {
                        const std::size_t at = l.at(p, r, k);
                        // owned is read before this block marks its bytes covered; in XOR mode
                        // bytes not owned are written as 0, which leaves them as they are.
                        const bool owned = open(r, k);
                        block.push_back(!use_xor ? after[at]
                                        : owned  ? static_cast<std::uint8_t>(before[at] ^ after[at])
                                                 : 0);
                    }
            for (int r = y; r < y + rows; ++r)
                for (int k = start; k < end; ++k) covered[r][k] = true;
            // A zero byte pads odd data so each block keeps an even length.
            if ((block.size() - 2) % 2 == 1) block.push_back(0);
            // std::map orders sections by rows, then bytes, so the output order does not depend on
            // the scan.
            sections[{rows, bytes}].push_back(std::move(block));
            c = end - 1;
        }
    byte_vec out;
    for (const auto& [shape, blocks] : sections) {
        const auto [rows, bytes] = shape;
        // Each section holds a type (1 for one-byte blocks, which carry no width field, else 2),
        // the XOR flag, rows, width, block count, then the blocks; a zero word ends the list.
        put_be16(out, bytes == 1 ? 1 : 2);
        put_be16(out, use_xor ? 1 : 0);
        put_be16(out, static_cast<std::uint32_t>(rows));
        if (bytes != 1) put_be16(out, static_cast<std::uint32_t>(bytes));
        put_be16(out, static_cast<std::uint32_t>(blocks.size()));
        for (const auto& b : blocks) append(out, b);
    }
    put_be16(out, 0);
    return out;
}

byte_vec delta_l(planar_view before, planar_view after, int width, int height, int planes) {
    const layout l = layout_of(width, height, planes);
    const int words_per_row = l.rb / 2;
    // Sixteen longs in word units: entries 0 to 7 give each plane's data words, 8 to 15 its op
    // list.
    byte_vec out(64, 0);
    for (int p = 0; p < planes && p < 8; ++p) {
        if (!plane_changed(before, after, l, p)) continue;
        byte_vec words, ops;
        for (int c = 0; c < words_per_row; ++c) {
            const auto v = column_of(before, after, l, p, 2 * c, 2);
            for (int y = 0; y < height;) {
                if (v.before[y] == v.after[y]) {
                    ++y;
                    continue;
                }
                // Offsets count words through the plane row by row; 0xFFFF is the end marker,
                // hence the >= test.
                const int offset = y * words_per_row + c;
                if (offset >= 0xFFFF) throw std::length_error("offset beyond 16 bits");
                put_be16(ops, static_cast<std::uint32_t>(offset));
                int fill = 1;
                while (y + fill < height && fill < 0x8000 && v.after[y + fill] == v.after[y])
                    ++fill;
                // A fill writes one word over two or more rows, its count coded as 0x10000 - fill
                // (3 rows give 0xFFFD); it may cover rows that did not change.
                if (fill >= 2) {
                    put_be16(ops, static_cast<std::uint32_t>(0x10000 - fill));
                    put_be16(words, v.after[y]);
                    y += fill;
                    continue;
                }
                // A literal run stops before two equal rows, which will start a fill.
                int len = 1;
                while (y + len < height && len < 0x7FFF && v.before[y + len] != v.after[y + len] &&
                       !(y + len + 1 < height && v.after[y + len + 1] == v.after[y + len]))
                    ++len;
                put_be16(ops, static_cast<std::uint32_t>(len));
                for (int k = 0; k < len; ++k) put_be16(words, v.after[y + k]);
                y += len;
            }
        }
        put_be16(ops, 0xFFFF);
        put_table_entry(out, p, out.size() / 2);
        append(out, words);
        put_table_entry(out, 8 + p, out.size() / 2);
        append(out, ops);
    }
    return out;
}

} // namespace fixture
