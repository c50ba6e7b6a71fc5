// ILBM BODY of BMHD compression 2, as Atari ST paint programs (Deluxe Paint
// ST among them) wrote it: vertical runs of 16-bit words.
//
// The BODY holds one sub-chunk a plane, in plane order, each with the ID VDAT,
// a 32-bit size and a pad byte after an odd size; with a mask plane (BMHD
// masking 1) one more VDAT follows for it. A VDAT fills its plane down columns
// of words: the word at bytes 0-1 of rows 0, 1, ... to the last row, then
// bytes 2-3 of each row, and so on over row_bytes (the padded row). It holds
//   count      16-bit: the number of command bytes + 2 (it counts itself)
//   commands   count - 2 signed bytes
//   data       the rest of the VDAT: counts and words, taken in turn
// and each command c takes from the data
//   0          a 16-bit count n and n words, written one after another
//   1          a 16-bit count n and one word, written n times
//   2..127     one word, written c times
//   -1..-128   -c words, written one after another
// Runs go on from one column into the next. A plane ends when its last column
// is full (further commands and data are ignored) or its commands run out
// (the rest keeps its value); runs never carry over into the next plane.
//
// A VDAT that is missing (the BODY ends, or holds another ID), whose size
// runs past the BODY, whose count is below 2 or runs past the VDAT, or whose
// commands run past its data is reported; what could be read is written. A
// missing VDAT ends the BODY: the planes after it are not looked for.
#include "decode/body_vertical.h"

#include <algorithm>
#include <cstddef>

#include "core/image.h"
#include "iff/chunk.h"
#include "iff/chunk_ids.h"

namespace celflip {
namespace {

constexpr std::size_t count_bytes = 2;
constexpr std::size_t word_bytes = 2;
constexpr std::int32_t command_words_counted = 0; // a count, then that many words
constexpr std::int32_t command_run_counted = 1;   // a count, then one word

std::int32_t as_signed8(std::uint8_t v) {
    return v < 0x80 ? std::int32_t{v} : std::int32_t{v} - 0x100;
}

// Where the words of one plane go, column after column, each from the top.
struct plane_writer {
    mutable_bytes buffer;
    std::size_t first;  // byte 0 of row 0
    std::size_t stride; // from one row of the plane to the next
    std::size_t height;
    std::size_t columns; // word columns
    std::size_t row = 0, column = 0;

    bool full() const { return column >= columns; }
    void put(std::uint8_t high, std::uint8_t low) {
        const std::size_t at = first + row * stride + column * word_bytes;
        buffer[at] = high;
        buffer[at + 1] = low;
        if (++row == height) {
            row = 0;
            ++column;
        }
    }
};

// The data of one VDAT, read in turn.
struct data_reader {
    bytes data;
    std::size_t at = 0;

    bool word(std::uint16_t& out) {
        if (!has_bytes(data, at, word_bytes)) return false;
        out = be16_at(data, at);
        at += word_bytes;
        return true;
    }
};

// Runs the commands of one VDAT (its bytes after the header) into a plane.
decode_status fill_plane(bytes vdat, plane_writer& w) {
    if (!has_bytes(vdat, 0, count_bytes)) return ended_early(vdat_data_past);
    const std::uint16_t count = be16_at(vdat, 0);
    if (count < count_bytes) return malformed(vdat_count_too_small);
    decode_status status = decode_ok;
    std::size_t commands = count - count_bytes;
    if (commands > vdat.size() - count_bytes) {
        commands = vdat.size() - count_bytes;
        status = ended_early(vdat_commands_past);
    }
    data_reader data{vdat.subspan(count_bytes + commands)};
    // The first fault is the one named.
    const decode_status data_past = status.ok() ? ended_early(vdat_data_past) : status;
    for (std::size_t i = 0; i < commands && !w.full(); ++i) {
        const std::int32_t c = as_signed8(vdat[count_bytes + i]);
        std::uint16_t n = 0, value = 0;
        if (c == command_words_counted || c < 0) {
            std::uint32_t words = static_cast<std::uint32_t>(-c);
            if (c == command_words_counted) {
                if (!data.word(n)) return data_past;
                words = n;
            }
            for (; words > 0 && !w.full(); --words) {
                if (!data.word(value)) return data_past;
                w.put(static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
            }
            continue;
        }
        std::uint32_t times = static_cast<std::uint32_t>(c);
        if (c == command_run_counted) {
            if (!data.word(n)) return data_past;
            times = n;
        }
        if (!data.word(value)) return data_past;
        for (; times > 0 && !w.full(); --times)
            w.put(static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value));
    }
    return status;
}

} // namespace

vertical_body_result decode_body_vertical(bytes data, mutable_bytes planar, mutable_bytes mask,
                                          const vertical_body_geometry& g) {
    vertical_body_result result;
    const auto checked = make_geometry(g.width, g.height, g.planes);
    if (checked && checked->height == 0) return result;
    if (!checked || !checked->holds_planes(planar.size())) {
        result.status = malformed(vdat_small_buffer);
        return result;
    }
    const auto rb = static_cast<std::size_t>(checked->row_bytes);
    const auto height = static_cast<std::size_t>(g.height);
    const auto planes = static_cast<std::size_t>(g.planes);
    const bool mask_kept = g.mask && height <= mask.size() / rb;
    const std::size_t vdats = planes + (g.mask ? 1 : 0);
    std::size_t at = 0;
    for (std::size_t p = 0; p < vdats; ++p) {
        const auto fault = [&](decode_status s) {
            if (result.status.ok()) result.status = in_plane(s, static_cast<std::int64_t>(p));
        };
        if (!has_bytes(data, at, chunk_header_bytes)) {
            fault(ended_early(vdat_missing));
            break;
        }
        if (!same_id(fourcc_at(data, at), id_vdat)) {
            fault(malformed(vdat_missing));
            break;
        }
        const std::uint32_t size = be32_at(data, at + 4);
        at += chunk_header_bytes;
        std::size_t held = data.size() - at;
        if (size > held) {
            fault(ended_early(vdat_past_body));
        } else {
            held = size;
        }
        const bytes vdat = data.subspan(at, held);
        at += held + (held & 1);
        at = std::min(at, data.size());
        ++result.vdats;
        const bool is_mask = p == planes;
        if (is_mask && !mask_kept) continue;
        plane_writer w = is_mask
                             ? plane_writer{mask, 0, rb, height, rb / word_bytes}
                             : plane_writer{planar, p * rb, planes * rb, height, rb / word_bytes};
        const decode_status s = fill_plane(vdat, w);
        if (!s.ok()) fault(s);
    }
    return result;
}

} // namespace celflip
