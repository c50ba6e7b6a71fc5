// ANIM methods 7 and 8, vertical deltas on word or long columns.
//
// Both cut every plane row into columns of 16-bit words, or, with the
// long-data ANHD bit, of 32-bit longs; in long mode a row whose row_bytes is
// not a multiple of 4 ends in a half column, one word wide. Each column is
// decoded from row 0 downwards by an op count and that many ops:
//   0, count, item      the item goes into `count` rows downwards (same)
//   high bit + n        n items go into n rows downwards (uniq)
//   anything else       skip that many rows
// Writes past the last row are dropped and the ops read on, so the lists stay
// in step. An op whose fields or items run past the data ends the plane before
// it writes, and is reported, as are a plane offset past the data and data too
// short for the offsets of the planes the picture has.
//
// Method 7: 16 big-endian 32-bit offsets; 0-7 the op lists of planes 0-7,
// 8-15 their data lists (op or data offset 0: the plane is unchanged). The op
// count, the ops and the same counts are bytes in the op list; the items come
// in turn from the data list and are words or longs. A half column still takes
// long items, of which it writes the high word.
//
// Method 8: 16 offsets; 0-7 the data of planes 0-7, 8-15 unused. Per column
// the op count, ops, same counts and items follow each other, every field a
// word or a long. A half column is coded wholly in words.
#include <algorithm>
#include <cstddef>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::size_t plane_table_entries = 8;
constexpr std::size_t pointer_bytes = 4;
constexpr std::size_t data_table_first = 8; // method 7: entry of plane 0's data list
constexpr std::size_t word_bytes = 2;
constexpr std::size_t long_bytes = 4;
constexpr std::size_t list_field_bytes = 1; // method 7 op list fields
constexpr std::uint32_t op_same = 0;

struct reader {
    bytes data;
    std::size_t at;
};

// A big-endian unsigned field of 1, 2 or 4 bytes.
bool read_field(reader& r, std::size_t size, std::uint32_t& out) {
    if (!has_bytes(r.data, r.at, size)) return false;
    out = size == 1   ? u8_at(r.data, r.at)
          : size == 2 ? be16_at(r.data, r.at)
                      : be32_at(r.data, r.at);
    r.at += size;
    return true;
}

// Takes n items of `size` bytes; `first` is where the first one starts.
bool take_items(reader& r, std::uint32_t n, std::size_t size, std::size_t& first) {
    if (r.at > r.data.size() || n > (r.data.size() - r.at) / size) return false;
    first = r.at;
    r.at += static_cast<std::size_t>(n) * size;
    return true;
}

// How one column is coded, and where it lies.
struct column_format {
    std::size_t field; // bytes of the op count, the ops and the same counts
    std::size_t item;  // bytes of one item
    std::size_t width; // bytes of the column: the leading bytes of each item
};

struct column_place {
    const delta_target& t;
    std::int64_t plane;
    std::int64_t first_byte;

    void put(std::int64_t y, bytes data, std::size_t item, std::size_t width) const {
        for (std::size_t b = 0; b < width; ++b)
            t.at(plane, y, first_byte + static_cast<std::int64_t>(b)) = data[item + b];
    }
};

// Decodes one column; false when the data ran out. For method 8 `ops` and
// `items` are the same reader.
bool decode_column(reader& ops, reader& items, const column_format& f, const column_place& c) {
    const std::uint32_t uniq_bit = std::uint32_t{1} << (8 * f.field - 1);
    const std::int64_t height = c.t.height;
    std::uint32_t count = 0;
    if (!read_field(ops, f.field, count)) return false;
    std::int64_t row = 0;
    for (; count > 0; --count) {
        std::uint32_t op = 0;
        if (!read_field(ops, f.field, op)) return false;
        if (op == op_same) {
            std::uint32_t n = 0;
            std::size_t item = 0;
            if (!read_field(ops, f.field, n) || !take_items(items, 1, f.item, item)) return false;
            const std::int64_t end = std::min(row + n, height);
            for (; row < end; ++row) c.put(row, items.data, item, f.width);
        } else if ((op & uniq_bit) != 0) {
            const std::uint32_t n = op & ~uniq_bit;
            std::size_t first = 0;
            if (!take_items(items, n, f.item, first)) return false;
            const std::int64_t end = std::min(row + n, height);
            for (std::size_t i = 0; row < end; ++row, ++i)
                c.put(row, items.data, first + i * f.item, f.width);
        } else {
            row = std::min(row + op, height);
        }
    }
    return true;
}

struct plane_columns {
    std::int64_t count;
    std::size_t unit; // bytes of a full column
};

plane_columns columns_of(const delta_target& t, bool long_data) {
    const std::size_t unit = long_data ? long_bytes : word_bytes;
    const auto u = static_cast<std::int64_t>(unit);
    return {(t.row_bytes + u - 1) / u, unit};
}

// Bytes of column j: a full unit, or the word left at the end of the row.
std::size_t column_width(const delta_target& t, const plane_columns& cols, std::int64_t j) {
    const std::int64_t left = t.row_bytes - j * static_cast<std::int64_t>(cols.unit);
    return std::min(cols.unit, static_cast<std::size_t>(left));
}

std::uint32_t table_entry(bytes data, std::size_t entry) {
    return be32_at(data, entry * pointer_bytes);
}

// Whether the data holds the first `entries` table entries.
decode_status table_status(bytes data, std::size_t entries) {
    return data.size() < entries * pointer_bytes ? ended_early(delta_short_table) : decode_ok;
}

// Decodes the columns of one plane; `ops` and `items` are the same reader
// for method 8.
decode_status decode_plane(reader& ops, reader& items, bool inline_items, const plane_columns& cols,
                           const delta_target& t, std::int64_t plane) {
    for (std::int64_t j = 0; j < cols.count; ++j) {
        const std::size_t width = column_width(t, cols, j);
        const column_format f = inline_items ? column_format{width, width, width}
                                             : column_format{list_field_bytes, cols.unit, width};
        const column_place c{t, plane, j * static_cast<std::int64_t>(cols.unit)};
        if (!decode_column(ops, items, f, c)) return ended_early(delta_runs_past);
    }
    return decode_ok;
}

} // namespace

decode_status decode_delta_vertical_lists(bytes data, bool long_data, mutable_bytes planar,
                                          const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const plane_columns cols = columns_of(*t, long_data);
    const std::size_t used = std::min(static_cast<std::size_t>(t->planes), plane_table_entries);
    decode_status status = table_status(data, data_table_first + used);
    for (std::size_t p = 0; p < used; ++p) {
        const std::uint32_t op_at = table_entry(data, p);
        const std::uint32_t data_at = table_entry(data, data_table_first + p);
        // A data offset of 0 leaves the plane unchanged as well. One at the
        // very end is an empty data list, which serves ops that take no items.
        if (op_at == 0 || data_at == 0) continue;
        const auto plane = static_cast<std::int64_t>(p);
        decode_status s = ended_early(delta_points_past);
        if (op_at < data.size() && data_at <= data.size()) {
            reader ops{data, op_at}, items{data, data_at};
            s = decode_plane(ops, items, false, cols, *t, plane);
        }
        if (status.ok() && !s.ok()) status = in_plane(s, plane);
    }
    return status;
}

decode_status decode_delta_vertical_inline(bytes data, bool long_data, mutable_bytes planar,
                                           const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const plane_columns cols = columns_of(*t, long_data);
    const std::size_t used = std::min(static_cast<std::size_t>(t->planes), plane_table_entries);
    decode_status status = table_status(data, used);
    for (std::size_t p = 0; p < used; ++p) {
        const std::uint32_t at = table_entry(data, p);
        if (at == 0) continue;
        const auto plane = static_cast<std::int64_t>(p);
        decode_status s = ended_early(delta_points_past);
        if (at < data.size()) {
            reader stream{data, at};
            s = decode_plane(stream, stream, true, cols, *t, plane);
        }
        if (status.ok() && !s.ok()) status = in_plane(s, plane);
    }
    return status;
}

} // namespace celflip
