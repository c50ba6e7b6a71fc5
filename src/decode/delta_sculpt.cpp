// ANIM method J (74), the blocks of Sculpt-Animate.
//
// No offset table: the data is a sequence of sections, each led by a 16-bit
// type, until type 0 (or a type not known here). All fields are big-endian
// 16-bit words.
//   type 1 (walls)   flag, rows, groups                 blocks one byte wide
//   type 2 (piles)   flag, rows, bytes, groups          blocks `bytes` wide
// A flag of 0 stores the bytes, any other value XORs them in. Each group is an
// offset followed by the block's bytes: for each of its rows from the top, for
// each plane from 0, its bytes from left to right; then a pad byte when that
// data is odd in length. The block lies at the same place in every plane.
//
// The offset counts bytes along one plane in rows of (width + 7) / 8 bytes.
// Pictures narrower than 320 pixels were shown centred on a 320-pixel screen
// and their offsets address that screen: rows of 40 bytes, with the picture's
// byte 0 at (320 - width) / 16 bytes in. Block bytes that fall outside the
// picture's rows (left of byte 0, from row_bytes on, or below the last row) are
// dropped. A section or group that runs past the data, or data that ends
// without type 0, ends the delta before it writes and is reported; a type not
// known here ends it quietly.
#include <algorithm>
#include <cstddef>

#include "decode/delta.h"
#include "decode/delta_target.h"

namespace celflip {
namespace {

constexpr std::uint16_t type_walls = 1;
constexpr std::uint16_t type_piles = 2;
constexpr std::int64_t walls_bytes = 1; // width of a wall block
constexpr std::size_t field_bytes = 2;
constexpr std::size_t walls_header_fields = 3; // flag, rows, groups
constexpr std::size_t piles_header_fields = 4; // flag, rows, bytes, groups
constexpr std::int64_t screen_width = 320;
constexpr std::int64_t screen_row_bytes = 40;
constexpr std::int64_t pixels_per_byte = 8;

// How offsets map onto the picture's rows.
struct offset_rows {
    std::int64_t pitch;  // bytes per offset row
    std::int64_t margin; // bytes before the picture's byte 0 in each offset row
};

offset_rows offset_rows_for(std::int64_t width) {
    if (width < screen_width)
        return {screen_row_bytes, (screen_width - width) / (2 * pixels_per_byte)};
    return {std::max<std::int64_t>(1, (width + pixels_per_byte - 1) / pixels_per_byte), 0};
}

struct block {
    std::int64_t rows, bytes;
    bool use_xor;
};

// Writes one block whose data (rows * planes * bytes, all present) starts at `at`.
void apply_block(bytes data, std::size_t at, std::uint16_t offset, const block& b,
                 const offset_rows& o, const delta_target& t) {
    const std::int64_t top = offset / o.pitch, left = offset % o.pitch - o.margin;
    for (std::int64_t r = 0; r < b.rows; ++r) {
        const std::int64_t y = top + r;
        for (std::int64_t p = 0; p < t.planes; ++p)
            for (std::int64_t i = 0; i < b.bytes; ++i, ++at) {
                const std::int64_t column = left + i;
                if (y >= t.height || column < 0 || column >= t.row_bytes) continue;
                std::uint8_t& dst = t.at(p, y, column);
                dst = b.use_xor ? static_cast<std::uint8_t>(dst ^ data[at]) : data[at];
            }
    }
}

} // namespace

decode_status decode_delta_sculpt(bytes data, mutable_bytes planar, const planar_geometry& g) {
    const auto t = make_delta_target(planar, g);
    if (!t) return no_target_status(g);
    const offset_rows o = offset_rows_for(t->width);
    std::size_t at = 0;
    for (;;) {
        if (!has_bytes(data, at, field_bytes)) return ended_early(delta_runs_past);
        const std::uint16_t type = be16_at(data, at);
        at += field_bytes;
        if (type != type_walls && type != type_piles) return decode_ok;
        const std::size_t fields = type == type_walls ? walls_header_fields : piles_header_fields;
        if (!has_bytes(data, at, fields * field_bytes)) return ended_early(delta_runs_past);
        const block b{be16_at(data, at + field_bytes),
                      type == type_walls ? walls_bytes : be16_at(data, at + 2 * field_bytes),
                      be16_at(data, at) != 0};
        const std::uint16_t groups = be16_at(data, at + (fields - 1) * field_bytes);
        at += fields * field_bytes;
        // At most 65535 * 65535 * planes, which fits easily in 64 bits.
        const std::uint64_t length = static_cast<std::uint64_t>(b.rows) *
                                     static_cast<std::uint64_t>(t->planes) *
                                     static_cast<std::uint64_t>(b.bytes);
        for (std::uint16_t n = 0; n < groups; ++n) {
            if (!has_bytes(data, at, field_bytes)) return ended_early(delta_runs_past);
            const std::uint16_t offset = be16_at(data, at);
            at += field_bytes;
            if (length > data.size() - at) return ended_early(delta_runs_past);
            apply_block(data, at, offset, b, o, *t);
            at += static_cast<std::size_t>(length + length % 2);
        }
    }
}

} // namespace celflip
