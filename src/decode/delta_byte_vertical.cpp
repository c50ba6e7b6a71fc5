// ANIM method 5, byte vertical delta.
//
// The data starts with 16 big-endian 32-bit offsets, one per plane (0: the
// plane is unchanged). At a plane's offset stand the op lists of its byte
// columns, left to right, each list straight after the one before. A list is
// an op count and that many ops:
//   0, count, value   the value goes into `count` rows downwards
//   1..127            skip that many rows
//   128 + n, n bytes  the n bytes go into n rows downwards
// Each column starts at row 0 of its plane. A column that runs past the last
// row of its plane carries on in the same byte column of the next plane, from
// its row 0 (the plane-after-plane order in which the deltas were made); only
// the end of the last plane bounds it. An op that would read past the data or
// write past the last plane ends that plane's decoding before it changes
// anything. With the XOR bit the new bytes are combined by exclusive-or.
#include <cstddef>

#include "decode/delta.h"
#include "main/image_state.h"

namespace celflip {
namespace {

constexpr std::size_t plane_table_bytes = 64;
constexpr int plane_table_entries = 16;
constexpr std::uint8_t op_same = 0;
constexpr std::uint8_t op_uniq_base = 0x80;

// Write position of one column: a row counted over all planes one after another.
struct column_cursor {
    std::int64_t row;        // plane * height + row within the plane
    std::int64_t total_rows; // planes * height
};

struct target {
    mutable_bytes planar;
    std::int64_t height, planes, row_bytes;
    bool use_xor;

    void put(std::int64_t row, std::int64_t column, std::uint8_t v) const {
        const std::int64_t plane = row / height, y = row % height;
        std::uint8_t& dst =
            planar[static_cast<std::size_t>((y * planes + plane) * row_bytes + column)];
        dst = use_xor ? static_cast<std::uint8_t>(dst ^ v) : v;
    }
};

// Decodes the lists of one plane; stops at the first op that breaks a bound.
void decode_plane(bytes data, std::size_t at, std::int64_t plane, const target& t) {
    const std::int64_t total_rows = t.planes * t.height;
    for (std::int64_t column = 0; column < t.row_bytes; ++column) {
        if (at >= data.size()) return;
        int ops = data[at++];
        column_cursor cur{plane * t.height, total_rows};
        for (; ops > 0; --ops) {
            if (at >= data.size()) return;
            const std::uint8_t op = data[at];
            if (op == op_same) {
                if (!has_bytes(data, at, 3)) return;
                const std::int64_t count = data[at + 1];
                const std::uint8_t value = data[at + 2];
                if (count > 0 && cur.row + count > cur.total_rows) return;
                for (std::int64_t i = 0; i < count; ++i) t.put(cur.row + i, column, value);
                cur.row += count;
                at += 3;
            } else if (op < op_uniq_base) {
                cur.row += op;
                at += 1;
            } else {
                const std::size_t count = op - op_uniq_base;
                if (!has_bytes(data, at + 1, count)) return;
                if (count > 0 && cur.row + static_cast<std::int64_t>(count) > cur.total_rows)
                    return;
                for (std::size_t i = 0; i < count; ++i)
                    t.put(cur.row + static_cast<std::int64_t>(i), column, data[at + 1 + i]);
                cur.row += static_cast<std::int64_t>(count);
                at += 1 + count;
            }
        }
    }
}

} // namespace

void decode_delta_byte_vertical(bytes data, bool use_xor, mutable_bytes planar,
                                const planar_geometry& g) {
    if (data.size() < plane_table_bytes || g.height <= 0 || g.planes <= 0) return;
    const target t{planar, g.height, g.planes, row_bytes(g.width), use_xor};
    if (planar_size(g.width, g.height, g.planes) > static_cast<std::int64_t>(planar.size())) return;
    const std::int64_t used = g.planes < plane_table_entries ? g.planes : plane_table_entries;
    for (std::int64_t p = 0; p < used; ++p) {
        const std::uint32_t offset = be32_at(data, static_cast<std::size_t>(4 * p));
        if (offset == 0 || offset >= data.size()) continue;
        decode_plane(data, offset, p, t);
    }
}

} // namespace celflip
