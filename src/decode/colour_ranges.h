#pragma once
// Colour ranges: the chunks that make a picture's colours cycle while its
// pixels stay put. All numbers big-endian.
//
//   CRNG (Deluxe Paint, 8 bytes): pad (UWORD, never checked: garbage occurs),
//     rate (UWORD: 16384 is one step a tick of a 60 Hz clock), flags (bit 0
//     active, bit 1 reverse), low and high register (UBYTE).
//   CCRT (Graphicraft, 14 bytes): direction (WORD: 1, -1, or 0 for none),
//     start and end register (UBYTE), seconds and microseconds between steps
//     (LONG each), pad.
//   DRNG (DPaint IV): min and max cell (UBYTE), rate and flags (as CRNG, bit
//     0 only), ntrue and nregs (UBYTE), then ntrue DColor records (cell, r,
//     g, b: a fixed colour in a cell) and nregs DIndex records (cell,
//     register: a register in a cell); longer chunks occur, the rest is
//     ignored.
//
// Each range ends active (it cycles), inactive (it says it does not: nothing
// to report) or ignored (damaged or unusable, with a fixed reason). The
// checks and their order are made for what real files hold: uninitialised
// CRNGs with random flags and rates, DPaint's rate 36 ("no rate") on unused
// ranges, PyDPainter's rate 0 with the active bit set, and PC DPaint's PBM
// files, which leave the active bit clear on ranges that do cycle.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/exact_time.h"
#include "core/fourcc.h"
#include "core/image.h"

namespace celflip {

// Flags of CRNG (both bits) and DRNG (bit 0 only), and of GrafX2's crNg.
inline constexpr std::uint16_t range_flag_active = 0x1;
inline constexpr std::uint16_t range_flag_reverse = 0x2;

// Rates: 16384 is one step a tick, more is out of range; 36 and below is
// DPaint's "no rate" (RNG_NORATE).
inline constexpr std::uint32_t rate_step_a_tick = 16384;
inline constexpr std::uint32_t rate_no_rate = 36;

// The clock that rates count ticks of: 60 Hz as DPaint's manual says
// (NTSC's vertical blank); 50 Hz (PAL) is offered as an option, as
// SuperCycler says DPaint ticks at the vertical blank. Not verified
// against DPaint itself, so 60 stays the default.
inline constexpr std::int32_t ntsc_cycle_clock = 60;
inline constexpr std::int32_t pal_cycle_clock = 50;

// At most this many range chunks are read from a picture: every later one
// is counted and left out. Real files hold 6 (Amiga DPaint, PyDPainter) or
// 16 (PC DPaint); the cap keeps the cost of every frame of a loop bounded
// (each frame applies every range) whatever a file holds.
inline constexpr std::size_t max_colour_ranges = 64;

// Why a range is ignored: fixed texts.
inline constexpr const char* range_short_chunk = "short chunk";
inline constexpr const char* range_reserved_flags = "reserved flag bits";
inline constexpr const char* range_rate_out_of_range = "rate out of range";
inline constexpr const char* range_low_above_high = "low above high";
inline constexpr const char* range_past_palette = "registers past the palette";
inline constexpr const char* range_bad_direction = "direction out of range";
inline constexpr const char* range_negative_time = "negative time";
inline constexpr const char* range_min_above_max = "min above max";
inline constexpr const char* range_cell_outside = "cell outside min..max";
inline constexpr const char* range_cell_twice = "cell twice";

enum class range_kind : std::uint8_t { crng, ccrt, drng };
enum class range_state : std::uint8_t { active, inactive, ignored };

// How colours move at each step. Up: every colour moves to the next higher
// register and high's wraps to low (CRNG without the reverse bit, CCRT
// direction -1). Down: the opposite (CRNG reverse, CCRT direction 1: one
// register then shows the colours of the registers after it in turn, the
// Graphicraft manual's "forward (1,2,3)"; readers that first took it the
// other way turned it after real pictures; medium-high confidence, no CCRT
// file was at hand). Cells: DRNG, in rising cell number.
enum class range_turn : std::uint8_t { up, down, cells };

// A DRNG cell that holds a record.
struct range_cell {
    std::uint8_t number = 0;              // min..max
    bool fixed = false;                   // a DColor (`colour`), else a DIndex (`reg`)
    std::uint8_t reg = 0;                 // DIndex: the register in the cell
    std::array<std::uint8_t, 3> colour{}; // DColor: red, green, blue
};

struct colour_range {
    range_kind kind = range_kind::crng;
    range_state state = range_state::inactive;
    const char* why_ignored = ""; // one of the texts above when ignored
    // The fields as stored: CRNG and DRNG rate and flags; CCRT direction,
    // seconds and microseconds; CRNG and CCRT low and high register, DRNG
    // min and max cell.
    std::uint16_t rate = 0, flags = 0;
    std::int32_t direction = 0;
    std::int64_t seconds = 0, microseconds = 0;
    std::int32_t low = 0, high = 0;
    range_turn turn = range_turn::up;
    // Seconds a step: 16384 / (clock x rate), or (s x 10^6 + us) / 10^6.
    // 0 for a range that never steps (rate 0, a zero or negative time).
    fraction step{};
    // DRNG: the cells that hold a record, in rising cell number; read when
    // the chunk passes the cell checks, empty when it does not.
    std::vector<range_cell> cells;
};

// A set of colour registers 0 to 255.
struct register_set {
    std::array<std::uint64_t, 4> words{};

    void add(std::uint32_t r) {
        if (r < 256) words[r >> 6] |= std::uint64_t{1} << (r & 63);
    }
    bool has(std::uint32_t r) const { return r < 256 && ((words[r >> 6] >> (r & 63)) & 1) != 0; }
    bool meets(const register_set& other) const {
        for (std::size_t i = 0; i < words.size(); ++i)
            if ((words[i] & other.words[i]) != 0) return true;
        return false;
    }
    bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};

// What reading a range needs from its picture.
struct range_context {
    std::int32_t registers = 0; // colour_registers() of the picture
    bool pbm = false;           // FORM PBM: the active bit is not read
    std::int32_t clock_hz = ntsc_cycle_clock;
    // Every step time multiplied by this: 1 / the speed a player asks for.
    // A step that does not fit 64 bits so scaled becomes 0 (never steps).
    fraction time_scale{1, 1};
};

// The colour registers a range may name: 2^planes for 1 to 8 planes, 32 for
// Extra-Half-Brite (6 planes), 16 for HAM6, 64 for HAM8, 0 for true colour.
// `ham` and `half_brite` count only where the renderer draws them (HAM at 6
// and 8 planes, Extra-Half-Brite at 6 planes without HAM).
std::int32_t colour_registers(std::int32_t planes, bool ham, bool half_brite);

// The kind of a range chunk, or none for any other ID.
std::optional<range_kind> colour_range_kind(const fourcc& id);

// Reads and judges the range in a chunk's data (as much of it as the input
// holds).
colour_range read_colour_range(range_kind kind, bytes data, const range_context& context);

// The range chunks of a picture, gathered as the chunk walk meets them and
// read once the picture's header chunks are all known (CAMG, which decides
// the register count, may come after the ranges). The spans point into the
// input. At most max_colour_ranges are held; `left_out` counts the others.
struct range_chunks {
    std::vector<std::pair<range_kind, bytes>> held;
    std::uint32_t left_out = 0;

    void add(range_kind kind, bytes data);
};

// read_colour_range for every held chunk, in file order.
std::vector<colour_range> read_colour_ranges(const range_chunks& chunks,
                                             const range_context& context);

// The steps of one whole cycle: high - low + 1, or the DRNG's cells.
std::uint32_t cycle_positions(const colour_range& range);

// The registers a range writes: low..high, or the DRNG's DIndex registers.
register_set range_registers(const colour_range& range);

} // namespace celflip
