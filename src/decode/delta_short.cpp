// ANIM method 3, short delta.
//
// The data starts with 8 big-endian 32-bit offsets, one per plane (0: the
// plane is unchanged). A plane is addressed as one array of 16-bit words, its
// rows one after another: word i is bytes 2i and 2i + 1 of the plane, that is
// row 2i / row_bytes, byte 2i % row_bytes. At a plane's offset stand groups,
// each led by a signed 16-bit code, with a position that starts at word 0:
//   -1             end of the plane
//   0 or more      move that many words on; one word follows and goes there
//   -2 or less     move -(code + 2) words on; a 16-bit count and that many
//                  words follow, and each moves one word on before it goes in
// Words that fall past the end of the plane are dropped and the groups read
// on. A group that runs past the data, or a plane whose groups reach the end
// of the data without the end code, ends the plane before it writes and is
// reported; so are a plane offset past the data and data too short for the
// offsets of the planes the picture has.
#include <algorithm>
#include <cstddef>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::size_t plane_table_entries = 8;
constexpr std::size_t pointer_bytes = 4;
constexpr std::size_t word_bytes = 2;
constexpr std::uint16_t code_end = 0xFFFF;
constexpr std::uint16_t code_first_run = 0x8000; // codes from here on are negative
constexpr std::uint16_t run_skip_base = 0xFFFE;  // -(code + 2) for a negative code

struct plane_words {
    const delta_target& t;
    std::int64_t plane;
    std::int64_t count; // words in the plane

    // Writes the word at data[at] (known to be there) as word `pos`, if the plane has it.
    void put(std::int64_t pos, bytes data, std::size_t at) const {
        if (pos < 0 || pos >= count) return;
        const std::int64_t byte = pos * static_cast<std::int64_t>(word_bytes);
        const std::int64_t y = byte / t.row_bytes, column = byte % t.row_bytes;
        t.at(plane, y, column) = data[at];
        t.at(plane, y, column + 1) = data[at + 1];
    }
};

decode_status decode_plane(bytes data, std::size_t at, const plane_words& words) {
    std::int64_t pos = 0;
    for (;;) {
        if (!has_bytes(data, at, 2 * word_bytes)) // room for the end code only
            return has_bytes(data, at, word_bytes) && be16_at(data, at) == code_end
                       ? decode_ok
                       : ended_early(delta_runs_past);
        const std::uint16_t code = be16_at(data, at);
        if (code == code_end) return decode_ok;
        if (code < code_first_run) {
            pos += code;
            words.put(pos, data, at + word_bytes);
            at += 2 * word_bytes;
            continue;
        }
        const std::size_t count = be16_at(data, at + word_bytes);
        at += 2 * word_bytes;
        if (!has_bytes(data, at, count * word_bytes)) return ended_early(delta_runs_past);
        pos += run_skip_base - code;
        for (std::size_t i = 0; i < count; ++i) words.put(++pos, data, at + i * word_bytes);
        at += count * word_bytes;
    }
}

} // namespace

decode_status decode_delta_short(bytes data, mutable_bytes planar, const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const std::int64_t words_per_plane =
        t->height * t->row_bytes / static_cast<std::int64_t>(word_bytes);
    const std::size_t used = std::min(static_cast<std::size_t>(t->planes), plane_table_entries);
    decode_status status;
    for (std::size_t p = 0; p < used; ++p) {
        if (!has_bytes(data, p * pointer_bytes, pointer_bytes))
            return status.ok() ? ended_early(delta_short_table) : status;
        const std::uint32_t offset = be32_at(data, p * pointer_bytes);
        if (offset == 0) continue;
        const auto plane = static_cast<std::int64_t>(p);
        const decode_status s =
            offset >= data.size()
                ? ended_early(delta_points_past)
                : decode_plane(data, offset, plane_words{*t, plane, words_per_plane});
        if (status.ok() && !s.ok()) status = in_plane(s, plane);
    }
    return status;
}

} // namespace celflip
