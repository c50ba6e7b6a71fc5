#pragma once
// Per-line palettes: the SHAM, CTBL and PCHG chunks of an ILBM, which change
// colour registers from one picture row to the next.
//
// Each parser turns its chunk into a line_palettes record: the register
// changes of the whole picture in row order, with an index of where each
// row's changes start. The renderer keeps one running register set, starting
// from the CMAP palette (registers it does not cover black), and before
// drawing row y (from 0 down) calls apply_line_changes(lines, y, regs); that
// row is then drawn with regs exactly as a picture without per-line palette is
// drawn with its palette:
//   indexed: value v shows regs[v];
//   Extra Half-Brite: also call refresh_half_brite(regs) after each row's
//     changes, so that values 32-63 show the halves of the current 0-31;
//   HAM: control-0 pixels take regs[data], and the held colour at the start of
//     the row is regs[0] of that row.
// The record holds at most the changes that the chunk stores (changes to rows
// at or below the picture's height, and to registers above 255, are dropped
// when parsing), plus one index entry for each row that has changes, so a
// chunk costs work and memory in proportion to its own data, never to the
// picture's height.
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/image.h"
#include "core/status.h"

namespace celflip {

struct palette_change {
    std::uint16_t reg = 0; // 0..255
    rgb colour;            // components 0..255
};

// Where the changes of one row start.
struct row_start {
    std::int32_t row = 0;
    std::uint32_t first = 0; // index into changes
    bool operator==(const row_start&) const = default;
};

struct line_palettes {
    std::int32_t height = 0;
    // All changes, in the order they apply.
    std::vector<palette_change> changes;
    // The rows that have changes, in ascending order: the changes of rows[i]
    // are changes[rows[i].first .. rows[i + 1].first), the last row's run to
    // the end. Row 0's changes include those of PCHG lines above the picture, first.
    std::vector<row_start> rows;
};

// Every parser replaces `out`. On a fault `out` is still a valid record holding
// the changes of the rows decoded before the fault (possibly none), so a
// caller may either drop the chunk or draw with what was read.

// SHAM: a version word (ignored), then tables of 16 0x0RGB words. One table
// per row when there are at least `height` tables; one per pair of rows when
// there are exactly height / 2; otherwise per pair when `lace` (CAMG LACE) is
// set, else per row. Rows past the last table keep it.
decode_status parse_sham(bytes data, std::int32_t height, bool lace, line_palettes& out);

// CTBL: one table of 0x0RGB words per row. A table has size / (2 * height)
// colours when the chunk holds at least 16 for every row (at most 256 are
// used); a shorter chunk is read as 16-colour tables, rows past the last one
// keeping it (reported as ended_early).
decode_status parse_ctbl(bytes data, std::int32_t height, line_palettes& out);

// PCHG, plain or Huffman-compressed, with small (12-bit) or big (24-bit plus
// alpha, alpha ignored) changes. The line mask decides which lines carry a
// record; ChangedLines and the other counts of the header are not used.
decode_status parse_pchg(bytes data, std::int32_t height, line_palettes& out);

// Unpacks PCHG line data: `tree` is the Huffman tree (big-endian words, root
// last), `packed` the bit stream (most significant bit first), `size` the
// length of the unpacked data. `out` gets at most `size` bytes and never more
// than eight per packed byte.
decode_status pchg_unpack(bytes tree, bytes packed, std::uint32_t size,
                          std::vector<std::uint8_t>& out);

// Applies the changes of row y (0 <= y < height) to regs; other rows change nothing.
void apply_line_changes(const line_palettes& lines, std::int32_t y, palette_table& regs);

// Sets registers 32-63 to registers 0-31 at half brightness.
void refresh_half_brite(palette_table& regs);

} // namespace celflip
