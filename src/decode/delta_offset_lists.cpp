// ANIM methods d (100) and e (101): lists of absolute offsets, each with a
// long (d) or a word (e) value written down a column of the plane.
//
// The data starts with one big-endian 32-bit offset per plane of the picture
// (as many as it has planes, not a fixed 8 or 16), counted in bytes from the
// start of the data; 0 leaves the plane unchanged. A plane's list is an entry
// count (32-bit for d, 16-bit for e) and that many entries:
//   op       signed, 32-bit (d) or 16-bit (e)
//   offset   32-bit byte position in the plane, counted in rows of
//            (width + 7) / 8 bytes, not the padded row_bytes:
//            row offset / that, byte offset % that
//   values   op >= 0: one value, written into op rows downwards from there;
//            op < 0: -op values, one a row downwards
// A value is 4 (d) or 2 (e) bytes, high byte first, and covers as many bytes
// of its row from the byte the offset names; bytes past row_bytes and rows
// below the last are dropped. With the ANHD XOR bit the values are XORed into
// the plane instead of stored. An entry whose fields or values run past the
// data ends the plane's list before it writes, and is reported, as are a list
// offset past the data and data too short for the offsets of the planes the
// picture has.
//
// Offsets are absolute, so the same bytes may be written many times over, and
// an entry a few bytes long may fill a whole column. Stored values are
// therefore applied last entry first, each byte only where no later entry has
// written: per byte column a next-unwritten-row map (with path halving) jumps
// over the rows already done. XORed values do not depend on their order: the
// runs of one value are marked at their ends and XORed in by one pass down
// each column. Either way the work stays linear in the list plus the plane.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::size_t pointer_bytes = 4;
constexpr std::size_t offset_bytes = 4;
constexpr std::int64_t pixels_per_byte = 8;

// Field sizes of the two methods.
struct list_format {
    std::size_t count; // the entry count
    std::size_t op;
    std::size_t value;
};
constexpr list_format long_format{4, 4, 4};  // d
constexpr list_format short_format{2, 2, 2}; // e

// One entry, read from the data.
struct entry {
    std::int64_t row, column;
    std::int64_t rows;  // rows written from `row` down, before clipping
    std::size_t values; // where its first value starts
    bool fill;          // one value for every row
    std::size_t next;   // where the next entry starts
};

std::uint32_t field_at(bytes data, std::size_t at, std::size_t size) {
    return size == 2 ? be16_at(data, at) : be32_at(data, at);
}

std::int64_t signed_field_at(bytes data, std::size_t at, std::size_t size) {
    return size == 2 ? as_signed16(be16_at(data, at)) : as_signed32(be32_at(data, at));
}

// Reads the entry at `at`; false when it runs past the data.
bool read_entry(bytes data, std::size_t at, const list_format& f, std::int64_t pitch, entry& e) {
    if (!has_bytes(data, at, f.op + offset_bytes)) return false;
    const std::int64_t op = signed_field_at(data, at, f.op);
    const std::uint32_t offset = be32_at(data, at + f.op);
    e.values = at + f.op + offset_bytes;
    e.fill = op >= 0;
    e.rows = e.fill ? op : -op;
    // At most 2^31 values of 4 bytes: no overflow in 64 bits.
    const std::uint64_t taken = e.fill ? f.value : static_cast<std::uint64_t>(e.rows) * f.value;
    if (taken > data.size() - e.values) return false;
    e.row = offset / pitch;
    e.column = offset % pitch;
    e.next = e.values + static_cast<std::size_t>(taken);
    return true;
}

// The starts of a plane's entries, up to the first that breaks off.
decode_status gather_entries(bytes data, std::size_t list_at, const list_format& f,
                             std::int64_t pitch, std::vector<std::size_t>& starts) {
    starts.clear();
    if (!has_bytes(data, list_at, f.count)) return ended_early(delta_runs_past);
    std::uint32_t count = field_at(data, list_at, f.count);
    std::size_t at = list_at + f.count;
    for (entry e{}; count > 0; --count, at = e.next) {
        if (!read_entry(data, at, f, pitch, e)) return ended_early(delta_runs_past);
        starts.push_back(at);
    }
    return decode_ok;
}

// The byte of value `k` of the entry (k from 0 down its rows) in byte `b`.
std::size_t value_byte(const entry& e, const list_format& f, std::int64_t k, std::size_t b) {
    return e.values + (e.fill ? 0 : static_cast<std::size_t>(k) * f.value) + b;
}

// The first unwritten row at or below y in one column's map (height: none).
std::size_t next_free(std::vector<std::uint32_t>& next, std::size_t base, std::size_t y) {
    while (next[base + y] != y) {
        next[base + y] = next[base + next[base + y]];
        y = next[base + y];
    }
    return y;
}

// Stored values: last entry first, each byte only where no later entry wrote.
void store_entries(bytes data, const std::vector<std::size_t>& starts, const list_format& f,
                   std::int64_t pitch, std::int64_t plane, const delta_target& t,
                   std::vector<std::uint32_t>& next) {
    const auto height = static_cast<std::size_t>(t.height);
    const std::size_t stride = height + 1; // one map per byte column, with a stop row
    next.resize(static_cast<std::size_t>(t.row_bytes) * stride);
    for (std::size_t c = 0; c < static_cast<std::size_t>(t.row_bytes); ++c)
        for (std::size_t y = 0; y <= height; ++y)
            next[c * stride + y] = static_cast<std::uint32_t>(y);
    for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
        entry e{};
        read_entry(data, *s, f, pitch, e);
        if (e.row >= t.height) continue;
        const auto top = static_cast<std::size_t>(e.row);
        const std::size_t end = top + static_cast<std::size_t>(std::min(e.rows, t.height - e.row));
        for (std::size_t b = 0;
             b < f.value && e.column + static_cast<std::int64_t>(b) < t.row_bytes; ++b) {
            const std::int64_t column = e.column + static_cast<std::int64_t>(b);
            const std::size_t base = static_cast<std::size_t>(column) * stride;
            for (std::size_t y = next_free(next, base, top); y < end;
                 y = next_free(next, base, y)) {
                t.at(plane, static_cast<std::int64_t>(y), column) =
                    data[value_byte(e, f, static_cast<std::int64_t>(y - top), b)];
                next[base + y] = static_cast<std::uint32_t>(y + 1);
            }
        }
    }
}

// XORed values: runs of one value marked at their first row and past their
// last in `marks` (one column of height + 1 a byte column), then folded down.
void xor_entries(bytes data, const std::vector<std::size_t>& starts, const list_format& f,
                 std::int64_t pitch, std::int64_t plane, const delta_target& t,
                 std::vector<std::uint8_t>& marks) {
    const std::size_t stride = static_cast<std::size_t>(t.height) + 1;
    marks.assign(static_cast<std::size_t>(t.row_bytes) * stride, 0);
    bool marked = false;
    for (const std::size_t s : starts) {
        entry e{};
        read_entry(data, s, f, pitch, e);
        if (e.row >= t.height) continue;
        const std::int64_t rows = std::min(e.rows, t.height - e.row);
        for (std::size_t b = 0;
             b < f.value && e.column + static_cast<std::int64_t>(b) < t.row_bytes; ++b) {
            const std::int64_t column = e.column + static_cast<std::int64_t>(b);
            if (e.fill) {
                const std::size_t base = static_cast<std::size_t>(column) * stride;
                const std::uint8_t v = data[value_byte(e, f, 0, b)];
                marks[base + static_cast<std::size_t>(e.row)] ^= v;
                marks[base + static_cast<std::size_t>(e.row + rows)] ^= v;
                marked = true;
                continue;
            }
            for (std::int64_t k = 0; k < rows; ++k)
                t.at(plane, e.row + k, column) ^= data[value_byte(e, f, k, b)];
        }
    }
    if (!marked) return;
    for (std::int64_t column = 0; column < t.row_bytes; ++column) {
        std::uint8_t run = 0;
        const std::size_t base = static_cast<std::size_t>(column) * stride;
        for (std::int64_t y = 0; y < t.height; ++y) {
            run ^= marks[base + static_cast<std::size_t>(y)];
            t.at(plane, y, column) ^= run;
        }
    }
}

} // namespace

decode_status decode_delta_offset_lists(bytes data, bool long_values, bool use_xor,
                                        mutable_bytes planar, const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const list_format& f = long_values ? long_format : short_format;
    const std::int64_t pitch =
        std::max<std::int64_t>(1, (t->width + pixels_per_byte - 1) / pixels_per_byte);
    const auto planes = static_cast<std::size_t>(t->planes);
    decode_status status =
        data.size() < planes * pointer_bytes ? ended_early(delta_short_table) : decode_ok;
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> next;
    std::vector<std::uint8_t> marks;
    for (std::size_t p = 0; p < planes; ++p) {
        const std::uint32_t list_at = be32_at(data, p * pointer_bytes);
        if (list_at == 0) continue;
        const auto plane = static_cast<std::int64_t>(p);
        decode_status s = ended_early(delta_points_past);
        if (list_at < data.size()) {
            s = gather_entries(data, list_at, f, pitch, starts);
            if (!starts.empty()) {
                if (use_xor)
                    xor_entries(data, starts, f, pitch, plane, *t, marks);
                else
                    store_entries(data, starts, f, pitch, plane, *t, next);
            }
        }
        if (status.ok() && !s.ok()) status = in_plane(s, plane);
    }
    return status;
}

} // namespace celflip
