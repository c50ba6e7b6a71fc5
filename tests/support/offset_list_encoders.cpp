// Methods d and e for the fixtures (declared in anim_encoders.h).
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "support/anim_encoders.h"

namespace fixture {
namespace {

// Where plane p, row y, byte c of an interleaved buffer lives.
struct layout {
    int planes, rb;
    // The rows of all planes are interleaved: with 3 planes and rb 4, plane 1, row 2, byte 3 is at
    // (2*3+1)*4+3 = 31.
    std::size_t at(int p, int y, int c) const {
        return (static_cast<std::size_t>(y) * planes + p) * rb + c;
    }
};

// A column of values: its first byte in the row, and the first byte it owns
// (the bytes before that belong to the column before it).
struct value_column {
    int first, owned_from;
};

// Splits a row into columns of size bytes. A shorter tail gets a column shifted back to end at the
// row's end, and it owns only the tail: rb 6 with size 4 gives {0,0} and {2,4}.
std::vector<value_column> value_columns(int rb, int size) {
    std::vector<value_column> out;
    int c = 0;
    for (; c + size <= rb; c += size) out.push_back({c, c});
    if (c < rb) out.push_back({std::max(0, rb - size), c});
    return out;
}

void put_field(byte_vec& out, std::uint64_t v, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

// The output starts with one 4-byte big-endian offset per plane, 0 when the plane has no change.
// Each changed plane then has a count and its entries, each an op, a 4-byte offset and values. Op
// n >= 2 fills n rows with one value, and op 2^(8*field) - n writes n values, one per row.
byte_vec delta_offset_lists(planar_view before, planar_view after, int width, int height,
                            int planes, bool long_values, bool use_xor) {
    const layout l{planes, row_bytes(width)};
    const int size = long_values ? 4 : 2;
    const std::size_t field = long_values ? 4 : 2; // entry count and op
    const int pitch = (width + 7) / 8;
    const std::int64_t max_fill = long_values ? 0x7FFFFFFF : 0x7FFF;
    // For 2-byte ops a fill holds at most 0x7FFF rows but a run 0x8000, because a run of 0x8000 is
    // written as 0x10000 - 0x8000 = 0x8000, a value no fill count reaches.
    const std::int64_t max_run = long_values ? 0x7FFFFFFF : 0x8000;
    byte_vec out(static_cast<std::size_t>(planes) * 4, 0);
    for (int p = 0; p < planes; ++p) {
        byte_vec entries;
        std::uint64_t count = 0;
        for (const value_column& col : value_columns(l.rb, size)) {
            // The value of each row, and whether the row needs writing.
            std::vector<byte_vec> value(static_cast<std::size_t>(height));
            std::vector<bool> needed(static_cast<std::size_t>(height), false);
            for (int y = 0; y < height; ++y)
                for (int k = 0; k < size; ++k) {
                    const int c = col.first + k;
                    if (c >= l.rb) {
                        // When rb is narrower than size, the column sticks out past the row; those
                        // bytes are made up and never make a row needed.
                        value[y].push_back(static_cast<std::uint8_t>(0xA5 ^ k)); // dropped
                        continue;
                    }
                    const std::uint8_t b = before[l.at(p, y, c)], a = after[l.at(p, y, c)];
                    // Bytes before owned_from belong to the previous column, so they never make a
                    // row needed, and under XOR they are 0, so applying the value leaves them
                    // unchanged.
                    const bool owned = c >= col.owned_from;
                    if (owned && a != b) needed[y] = true;
                    value[y].push_back(!use_xor ? a : owned ? static_cast<std::uint8_t>(a ^ b) : 0);
                }
            // A row that is not needed ends a fill, so unchanged rows are skipped and not
            // rewritten.
            auto fill_at = [&](int y) { // rows from y that take the same value
                int n = 1;
                while (y + n < height && n < max_fill && needed[y + n] && value[y + n] == value[y])
                    ++n;
                return n;
            };
            for (int y = 0; y < height;) {
                if (!needed[y]) {
                    ++y;
                    continue;
                }
                const auto offset = static_cast<std::uint64_t>(y) * pitch + col.first;
                if (offset > 0xFFFFFFFFu) throw std::length_error("offset beyond 32 bits");
                byte_vec entry;
                if (const int rows = fill_at(y); rows >= 2) {
                    put_field(entry, static_cast<std::uint64_t>(rows), field);
                    put_field(entry, offset, 4);
                    append(entry, value[y]);
                    y += rows;
                } else {
                    // A run takes rows up to the next one that starts a fill of 2 or more; with
                    // 2-byte fields a run of 3 has op 0xFFFD.
                    int n = 1;
                    while (y + n < height && n < max_run && needed[y + n] && fill_at(y + n) < 2)
                        ++n;
                    put_field(entry,
                              (std::uint64_t{1} << (8 * field)) - static_cast<std::uint64_t>(n),
                              field);
                    put_field(entry, offset, 4);
                    for (int k = 0; k < n; ++k) append(entry, value[y + k]);
                    y += n;
                }
                append(entries, entry);
                ++count;
            }
        }
        if (count == 0) continue;
        if (!long_values && count > 0xFFFF)
            throw std::length_error("more entries than a count holds");
        // The plane's header slot gets the big-endian position of its list, counted from the start
        // of the output.
        const std::size_t list_at = out.size();
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(p) * 4 + i] =
                static_cast<std::uint8_t>(list_at >> (24 - 8 * i));
        put_field(out, count, field);
        append(out, entries);
    }
    return out;
}

} // namespace fixture
