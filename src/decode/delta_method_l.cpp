// ANIM method l (108).
//
// The data starts with 16 big-endian 32-bit offsets counted in 16-bit words
// from the start of the data: 0-7 the data lists of planes 0-7, 8-15 their op
// lists (data offset 0: the plane is unchanged). An op list holds pairs of
// 16-bit fields up to an offset of 0xFFFF:
//   offset   word index in the plane, in rows of row_bytes / 2 words:
//            row offset / (row_bytes / 2), word column offset % (row_bytes / 2)
//   count    signed; below 0: the next data word goes into -count rows
//            downwards; 0 or more: the next count data words go one per row
//            downwards
// The data words are taken in turn from the plane's data list. Words below the
// last row are dropped. The ANHD bits play no part (in particular bit 0 does
// not turn the steps sideways). An op whose data runs past the data list ends
// the plane's list before that op, and is reported, as are an op list that
// reaches the end of the data without its end mark, a list offset past the
// data and data too short for the offsets of the planes the picture has. An
// op or data offset of 0 leaves the plane unchanged; a data offset at the very
// end is an empty data list.
//
// Offsets are absolute, so the same rows may be written many times over. The
// ops are therefore gathered first and applied last to first, each word only
// where no later op has written: per word column a next-unwritten-row map
// (with path halving) jumps over the rows already done. The last write to a
// word wins as in playback, and the work stays linear in the op list plus the
// plane, however often a long fill is repeated.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::size_t plane_table_entries = 8;
constexpr std::size_t op_table_first = 8; // entry of plane 0's op list
constexpr std::size_t pointer_bytes = 4;
constexpr std::size_t word_bytes = 2;
constexpr std::size_t op_bytes = 4; // offset and count
constexpr std::uint16_t offset_end = 0xFFFF;
constexpr std::uint16_t count_first_fill = 0x8000; // counts from here on are negative
constexpr std::uint32_t count_modulus = 0x10000;

// One op: `count` rows of one word column from `row` down, taking words from
// `data_at` on (or, for a fill, only the word at `data_at`).
struct op_run {
    std::int64_t row, column, count;
    std::size_t data_at;
    bool fill;
};

// The ops of a plane up to the end mark, or up to the first op that breaks off.
decode_status gather_ops(bytes data, std::size_t ops_at, std::size_t words_at,
                         std::int64_t words_per_row, std::vector<op_run>& out) {
    out.clear();
    for (;;) {
        if (!has_bytes(data, ops_at, op_bytes)) // room for the end mark only
            return has_bytes(data, ops_at, word_bytes) && be16_at(data, ops_at) == offset_end
                       ? decode_ok
                       : ended_early(delta_runs_past);
        const std::uint16_t offset = be16_at(data, ops_at);
        if (offset == offset_end) return decode_ok;
        const std::uint16_t count = be16_at(data, ops_at + word_bytes);
        ops_at += op_bytes;
        const bool fill = count >= count_first_fill;
        const std::uint32_t n = fill ? count_modulus - count : count;
        const std::size_t taken = fill ? word_bytes : n * word_bytes;
        if (!has_bytes(data, words_at, taken)) return ended_early(delta_runs_past);
        out.push_back({offset / words_per_row, offset % words_per_row, n, words_at, fill});
        words_at += taken;
    }
}

// The first unwritten row at or below y in one column's map (height: none).
std::size_t next_free(std::vector<std::size_t>& next, std::size_t base, std::size_t y) {
    while (next[base + y] != y) {
        next[base + y] = next[base + next[base + y]];
        y = next[base + y];
    }
    return y;
}

void apply_ops(bytes data, const std::vector<op_run>& ops, std::int64_t plane,
               const delta_target& t, std::vector<std::size_t>& next) {
    const auto height = static_cast<std::size_t>(t.height);
    const std::size_t stride = height + 1; // one map per word column, with a stop row
    const auto columns = static_cast<std::size_t>(t.row_bytes) / word_bytes;
    next.resize(columns * stride);
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t y = 0; y <= height; ++y) next[c * stride + y] = y;
    for (auto op = ops.rbegin(); op != ops.rend(); ++op) {
        if (op->row >= t.height) continue;
        const std::size_t base = static_cast<std::size_t>(op->column) * stride;
        const auto top = static_cast<std::size_t>(op->row);
        const std::size_t end = std::min(top + static_cast<std::size_t>(op->count), height);
        for (std::size_t y = next_free(next, base, top); y < end; y = next_free(next, base, y)) {
            const std::size_t from = op->fill ? op->data_at : op->data_at + (y - top) * word_bytes;
            const auto byte = op->column * static_cast<std::int64_t>(word_bytes);
            t.at(plane, static_cast<std::int64_t>(y), byte) = data[from];
            t.at(plane, static_cast<std::int64_t>(y), byte + 1) = data[from + 1];
            next[base + y] = y + 1;
        }
    }
}

std::uint64_t table_byte_offset(bytes data, std::size_t entry) {
    return std::uint64_t{be32_at(data, entry * pointer_bytes)} * word_bytes;
}

} // namespace

decode_status decode_delta_method_l(bytes data, mutable_bytes planar, const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const std::int64_t words_per_row = t->row_bytes / static_cast<std::int64_t>(word_bytes);
    const std::size_t used = std::min(static_cast<std::size_t>(t->planes), plane_table_entries);
    decode_status status = data.size() < (op_table_first + used) * pointer_bytes
                               ? ended_early(delta_short_table)
                               : decode_ok;
    std::vector<op_run> ops;
    std::vector<std::size_t> next;
    for (std::size_t p = 0; p < used; ++p) {
        const std::uint64_t words_at = table_byte_offset(data, p);
        const std::uint64_t ops_at = table_byte_offset(data, op_table_first + p);
        if (words_at == 0 || ops_at == 0) continue;
        const auto plane = static_cast<std::int64_t>(p);
        decode_status s = ended_early(delta_points_past);
        if (words_at <= data.size() && ops_at < data.size()) {
            s = gather_ops(data, static_cast<std::size_t>(ops_at),
                           static_cast<std::size_t>(words_at), words_per_row, ops);
            if (!ops.empty()) apply_ops(data, ops, plane, *t, next);
        }
        if (status.ok() && !s.ok()) status = in_plane(s, plane);
    }
    return status;
}

} // namespace celflip
