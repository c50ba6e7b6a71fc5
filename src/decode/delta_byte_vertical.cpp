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
// anything, and is reported, as is a plane whose lists stop before its last
// column, a plane offset past the data and data shorter than the offsets.
// With the XOR bit the new bytes are combined by exclusive-or.
#include <algorithm>
#include <cstddef>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::size_t plane_table_bytes = 64;
constexpr int plane_table_entries = 16;
constexpr std::uint8_t op_same = 0;
constexpr std::uint8_t op_uniq_base = 0x80;

struct target {
    mutable_bytes planar;
    std::int64_t height, planes, row_bytes;
};

// Write position of one column: plane and row within the plane, kept so that
// row < height whenever something is written (plane * height + row counts the
// rows over all planes one after another).
template <bool use_xor> class column_cursor {
  public:
    column_cursor(const target& t, std::int64_t column, std::int64_t plane)
        : base_(t.planar.data() + column), height_(t.height), planes_(t.planes),
          row_bytes_(t.row_bytes), stride_(t.planes * t.row_bytes), plane_(plane) {}

    // Rows left from the cursor to the end of the last plane (negative when
    // skips went past it).
    std::int64_t rows_left() const { return (planes_ - plane_) * height_ - row_; }

    void skip(std::int64_t rows) { row_ += rows; }

    // Puts `count` bytes downwards (value() gives each in turn); the caller has
    // checked that they fit in rows_left().
    template <class Value> void put(std::int64_t count, Value value) {
        while (count > 0) {
            normalise();
            const std::int64_t here = std::min(count, height_ - row_);
            std::uint8_t* dst = base_ + (row_ * planes_ + plane_) * row_bytes_;
            for (std::int64_t i = 0; i < here; ++i, dst += stride_) {
                const std::uint8_t v = value();
                *dst = use_xor ? static_cast<std::uint8_t>(*dst ^ v) : v;
            }
            row_ += here;
            count -= here;
        }
    }

  private:
    void normalise() {
        if (row_ >= height_) {
            plane_ += row_ / height_;
            row_ %= height_;
        }
    }

    std::uint8_t* base_;
    std::int64_t height_, planes_, row_bytes_, stride_, plane_, row_ = 0;
};

// Decodes the lists of one plane; stops at the first op that breaks a bound.
template <bool use_xor>
decode_status decode_plane(bytes data, std::size_t at, std::int64_t plane, const target& t) {
    const std::uint8_t* const d = data.data();
    for (std::int64_t column = 0; column < t.row_bytes; ++column) {
        if (at >= data.size()) return ended_early(delta_runs_past);
        int ops = d[at++];
        column_cursor<use_xor> cur{t, column, plane};
        for (; ops > 0; --ops) {
            if (at >= data.size()) return ended_early(delta_runs_past);
            const std::uint8_t op = d[at];
            if (op == op_same) {
                if (!has_bytes(data, at, 3)) return ended_early(delta_runs_past);
                const std::int64_t count = d[at + 1];
                const std::uint8_t value = d[at + 2];
                if (count > 0 && count > cur.rows_left()) return malformed(delta_writes_past);
                cur.put(count, [value] { return value; });
                at += 3;
            } else if (op < op_uniq_base) {
                cur.skip(op);
                at += 1;
            } else {
                const std::size_t count = op - op_uniq_base;
                if (!has_bytes(data, at + 1, count)) return ended_early(delta_runs_past);
                if (count > 0 && static_cast<std::int64_t>(count) > cur.rows_left())
                    return malformed(delta_writes_past);
                const std::uint8_t* src = d + at + 1;
                cur.put(static_cast<std::int64_t>(count), [&src] { return *src++; });
                at += 1 + count;
            }
        }
    }
    return decode_ok;
}

} // namespace

decode_status decode_delta_byte_vertical(bytes data, bool use_xor, mutable_bytes planar,
                                         const planar_geometry& g) {
    const auto checked = make_delta_target(planar, g);
    if (!checked) return no_target_status(g);
    const target t{planar, g.height, g.planes, checked->row_bytes};
    if (data.size() < plane_table_bytes) return ended_early(delta_short_table);
    const std::int64_t used = g.planes < plane_table_entries ? g.planes : plane_table_entries;
    decode_status status;
    for (std::int64_t p = 0; p < used; ++p) {
        const std::uint32_t offset = be32_at(data, static_cast<std::size_t>(4 * p));
        if (offset == 0) continue;
        const decode_status plane = offset >= data.size() ? ended_early(delta_points_past)
                                    : use_xor             ? decode_plane<true>(data, offset, p, t)
                                                          : decode_plane<false>(data, offset, p, t);
        if (status.ok() && !plane.ok()) status = in_plane(plane, p);
    }
    return status;
}

} // namespace celflip
