// Colour cycling: reading and judging CRNG, CCRT and DRNG chunks, the
// palette at a time, the loop of a cycling picture, its APNG delays and
// GrafX2's crNg records. Fixtures are range chunks built in code; the real
// pictures of ../shared/corpus are checked against their known loops (and
// skipped when the folder is absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/exact_time.h"
#include "core/image.h"
#include "decode/body.h"
#include "decode/colour_cycle.h"
#include "decode/colour_ranges.h"
#include "decode/grafx2_ranges.h"
#include "iff/chunk.h"
#include "iff/chunk_ids.h"
#include "iff/formats.h"
#include "iff/group.h"
#include "render/cydraw.h"
#include "support/cycle_writers.h"
#include "support/file_bytes.h"

namespace {

using namespace celflip;
using fixture::byte_vec;
using fixture::ccrt_data;
using fixture::crng_data;
using fixture::drng_data;

// Drives the colour-range reader, the palette and register-map functions, the loop planner, the
// APNG delay writer, the exact fraction arithmetic and the GrafX2 range writer through
// table-driven gtest cases. Ranges are first built from raw chunk bytes by read_colour_range and
// then passed as a vector in file order to palette_at, register_map_at and plan_cycle_loop. The
// planned cycle_loop in turn feeds apng_delays, cut_report_line and moving_registers. Times are
// exact fractions, so most expected times are compared with EXPECT_EQ rather than a tolerance. The
// corpus test decodes each picture's BODY through cydraw to learn which registers are shown before
// it plans that picture's loop. on is the active flag alone, and down adds the reverse flag.
constexpr std::uint16_t on = range_flag_active, down = range_flag_active | range_flag_reverse;

// Reads one chunk of any kind at the NTSC cycle clock. By default the range is judged against
// registers 0-31, the count that colour_registers gives for five planes. pbm selects the PBM rule,
// under which a clear active bit still cycles when the rate is nonzero.
colour_range read(range_kind kind, const byte_vec& data, std::int32_t registers = 32,
                  bool pbm = false) {
    return read_colour_range(kind, data, {registers, pbm, ntsc_cycle_clock});
}
// Builds and reads a CRNG chunk against 256 registers by default, so the register limit only
// rejects a range when a caller passes a smaller count.
colour_range crng(std::uint16_t rate, std::uint16_t flags, int low, int high,
                  std::int32_t registers = 256) {
    return read(range_kind::crng, crng_data(rate, flags, low, high), registers);
}
// Builds and reads a CCRT chunk from direction, low and high and a step of s seconds plus us
// microseconds, always against 256 registers.
colour_range ccrt(int direction, int low, int high, std::int32_t s, std::int32_t us) {
    return read(range_kind::ccrt, ccrt_data(direction, low, high, s, us), 256);
}

// Register r holds {r, 0, 0}: the red component names the register whose
// CMAP colour a register shows.
palette_table numbered_palette() {
    palette_table p{};
    for (int r = 0; r < 256; ++r) p[static_cast<std::size_t>(r)] = {r, 0, 0};
    return p;
}

// Both ends are inclusive: registers(31, 31) is the single register 31, and registers(0, 255) is
// the whole 8-bit palette.
register_set registers(int low, int high) {
    register_set s;
    for (int r = low; r <= high; ++r) s.add(static_cast<std::uint32_t>(r));
    return s;
}

// Collects the red channel of registers low..high inclusive. With numbered_palette as the CMAP,
// this is the list of source registers, for example {7, 4, 5, 6} after one upward step of 4-7.
std::vector<int> sources(const palette_table& p, int low, int high) {
    std::vector<int> out;
    for (int r = low; r <= high; ++r) out.push_back(p[static_cast<std::size_t>(r)].r);
    return out;
}

// Shorthand for make_fraction, which reduces its result. f(94260, 3992625) equals f(6284, 266175),
// so expected values may be written in either form.
fraction f(std::uint64_t num, std::uint64_t den) {
    return make_fraction(num, den);
}

// |a - b| <= limit.
bool within(const fraction& a, const fraction& b, const fraction& limit) {
    // subtract yields no value when the result would be negative, so the larger operand goes
    // first. If the subtraction still fails, within returns false instead of passing.
    const auto d = compare(a, b) >= 0 ? subtract(a, b) : subtract(b, a);
    return d && compare(*d, limit) <= 0;
}

// ---- reading and judging ----------------------------------------------------

struct judge_case {
    const char* name;
    range_kind kind;
    byte_vec data;
    std::int32_t registers;
    bool pbm;
    // The verdict expected from read_colour_range. why holds the exact why_ignored text, or the
    // empty string for active and inactive ranges, since the loop compares the two as std::string.
    range_state state;
    const char* why; // when ignored
};

// Short names that keep each table row on one line.
constexpr auto crng_kind = range_kind::crng, ccrt_kind = range_kind::ccrt,
               drng_kind = range_kind::drng;
constexpr auto active = range_state::active, inactive = range_state::inactive,
               ignored = range_state::ignored;

// Truncates a built chunk to n bytes to trigger the short-chunk check. data is taken by value, so
// the caller's bytes stay whole.
byte_vec cut(byte_vec data, std::size_t n) {
    data.resize(n);
    return data;
}

// The DRNG note's own example: DIndex (cell 0, register 1), (3, register 2);
// DColor orange in 1, blue in 2, green in 4, yellow in 5.
constexpr fixture::colour orange{255, 128, 0}, blue{0, 0, 255}, green{0, 255, 0},
    yellow{255, 255, 0};
// Builds the example DRNG. Rate, flags and the min..max cell span can each be changed, so one
// fixture can break a single check at a time. The defaults give cells 0-5 and a step of 8/75 s at
// the NTSC clock.
byte_vec drng_example(std::uint16_t rate = 2560, std::uint16_t flags = on, int min = 0,
                      int max = 5) {
    return drng_data(min, max, rate, flags, {{1, orange}, {2, blue}, {4, green}, {5, yellow}},
                     {{0, 1}, {3, 2}});
}

// Each row pins one check of read_colour_range. Rows that put two faults in one chunk also pin
// which check runs first: reserved flag bits come before the rate, the rate comes before the
// active bit, and the active bit comes before low above high and before registers past the
// palette. Rates 0 and 36 read as inactive, 37 and 16384 as active, and 16385 as ignored. Under
// PBM a clear bit 0 still counts as active when the rate is nonzero.
TEST(ColourRanges, EachChunkIsJudgedByItsChecksInOrder) {
    const std::vector<judge_case> cases = {
        // CRNG
        {"crng up", crng_kind, crng_data(2560, on, 3, 7), 32, false, active, ""},
        {"crng down", crng_kind, crng_data(2560, down, 3, 7), 32, false, active, ""},
        {"crng garbage pad alone", crng_kind, crng_data(2560, on, 3, 7, 25088), 32, false, active,
         ""},
        {"crng short", crng_kind, cut(crng_data(2560, on, 3, 7), 7), 32, false, ignored,
         "short chunk"},
        {"crng uninitialised", crng_kind, crng_data(192, 0x17F1, 0, 0, 25088), 32, false, ignored,
         "reserved flag bits"},
        {"crng reserved bits before the rate", crng_kind, crng_data(60000, 0xFFFD, 3, 7), 32, false,
         ignored, "reserved flag bits"},
        {"crng rate past a step a tick", crng_kind, crng_data(16385, on, 3, 7), 32, false, ignored,
         "rate out of range"},
        {"crng rate checked before the active bit", crng_kind, crng_data(16385, 0, 3, 7), 32, false,
         ignored, "rate out of range"},
        {"crng a step a tick", crng_kind, crng_data(16384, on, 3, 7), 32, false, active, ""},
        {"crng bit 0 clear", crng_kind, crng_data(2560, 0, 3, 7), 32, false, inactive, ""},
        {"crng bit 0 clear before low above high", crng_kind, crng_data(2560, 0, 7, 3), 32, false,
         inactive, ""},
        {"crng no rate (36)", crng_kind, crng_data(36, on, 3, 7), 32, false, inactive, ""},
        {"crng rate 37", crng_kind, crng_data(37, on, 3, 7), 32, false, active, ""},
        {"crng rate 0, bit set", crng_kind, crng_data(0, on, 17, 31), 32, false, inactive, ""},
        {"crng low = high", crng_kind, crng_data(2560, on, 0, 0), 32, false, inactive, ""},
        {"crng low above high", crng_kind, crng_data(2560, on, 7, 3), 32, false, ignored,
         "low above high"},
        {"crng DPaint's default in 16 colours", crng_kind, crng_data(5120, on, 20, 31), 16, false,
         ignored, "registers past the palette"},
        {"crng high the last register", crng_kind, crng_data(5120, on, 20, 31), 32, false, active,
         ""},
        {"crng true colour", crng_kind, crng_data(2560, on, 1, 5), 0, false, ignored,
         "registers past the palette"},
        {"pbm bit 0 clear", crng_kind, crng_data(2000, 0, 16, 31), 256, true, active, ""},
        {"pbm rate 0", crng_kind, crng_data(0, 0, 16, 31), 256, true, inactive, ""},
        // CCRT
        {"ccrt forwards", ccrt_kind, ccrt_data(1, 3, 7, 0, 100000), 32, false, active, ""},
        {"ccrt backwards", ccrt_kind, ccrt_data(-1, 3, 7, 2, 500000), 32, false, active, ""},
        {"ccrt short", ccrt_kind, cut(ccrt_data(1, 3, 7, 1, 0), 13), 32, false, ignored,
         "short chunk"},
        {"ccrt direction 2", ccrt_kind, ccrt_data(2, 3, 7, 1, 0), 32, false, ignored,
         "direction out of range"},
        {"ccrt negative seconds", ccrt_kind, ccrt_data(1, 3, 7, -1, 0), 32, false, ignored,
         "negative time"},
        {"ccrt negative microseconds", ccrt_kind, ccrt_data(1, 3, 7, 0, -5), 32, false, ignored,
         "negative time"},
        {"ccrt direction 0", ccrt_kind, ccrt_data(0, 3, 7, 1, 0), 32, false, inactive, ""},
        {"ccrt zero time", ccrt_kind, ccrt_data(1, 3, 7, 0, 0), 32, false, inactive, ""},
        {"ccrt low above high", ccrt_kind, ccrt_data(1, 7, 3, 1, 0), 32, false, ignored,
         "low above high"},
        {"ccrt past the palette", ccrt_kind, ccrt_data(1, 3, 32, 1, 0), 32, false, ignored,
         "registers past the palette"},
        // DRNG
        {"drng example", drng_kind, drng_example(), 32, false, active, ""},
        {"drng longer than its records", drng_kind,
         [] {
             // Adds six trailing 0xAA bytes after the last DIndex record. Bytes past the records
             // are allowed, so the range stays active.
             byte_vec d = drng_example();
             d.insert(d.end(), 6, 0xAA);
             return d;
         }(),
         32, false, active, ""},
        {"drng short of its records", drng_kind, cut(drng_example(), 8 + 4 * 4 + 2 * 2 - 1), 32,
         false, ignored, "short chunk"},
        {"drng short of its head", drng_kind, cut(drng_example(), 7), 32, false, ignored,
         "short chunk"},
        {"drng reverse bit is reserved", drng_kind, drng_example(2560, down), 32, false, ignored,
         "reserved flag bits"},
        {"drng DP reserved bit", drng_kind, drng_example(2560, on | 4), 32, false, ignored,
         "reserved flag bits"},
        {"drng rate past a step a tick", drng_kind, drng_example(20000), 32, false, ignored,
         "rate out of range"},
        {"drng min above max", drng_kind, drng_example(2560, on, 6, 5), 32, false, ignored,
         "min above max"},
        {"drng cell past max", drng_kind, drng_example(2560, on, 0, 4), 32, false, ignored,
         "cell outside min..max"},
        {"drng cell below min", drng_kind, drng_example(2560, on, 1, 5), 32, false, ignored,
         "cell outside min..max"},
        {"drng cell twice", drng_kind, drng_data(0, 5, 2560, on, {{3, blue}}, {{0, 1}, {3, 2}}), 32,
         false, ignored, "cell twice"},
        {"drng bit 0 clear", drng_kind, drng_example(2560, 0), 32, false, inactive, ""},
        {"drng no rate", drng_kind, drng_example(36), 32, false, inactive, ""},
        {"drng no DIndex", drng_kind, drng_data(0, 5, 2560, on, {{0, blue}, {1, green}}, {}), 32,
         false, inactive, ""},
        {"drng one record", drng_kind, drng_data(0, 5, 2560, on, {}, {{0, 1}}), 32, false, inactive,
         ""},
        {"drng register past the palette", drng_kind,
         drng_data(0, 5, 2560, on, {}, {{0, 1}, {3, 40}}), 32, false, ignored,
         "registers past the palette"},
        {"drng the inactive check comes first", drng_kind,
         drng_data(0, 5, 2560, 0, {}, {{0, 1}, {3, 40}}), 32, false, inactive, ""},
    };
    // Every row also checks that kind is passed through unchanged, even for ignored chunks.
    for (const judge_case& c : cases) {
        SCOPED_TRACE(c.name);
        const colour_range r = read(c.kind, c.data, c.registers, c.pbm);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(std::string(r.why_ignored), c.why);
    }
}

// A CRNG step is 16384 / (rate × 60) seconds at the NTSC clock: 5120 gives 16384 / 307200 = 4/75,
// and 37 gives 4096/555. A CCRT step is its seconds plus its microseconds, with microseconds past
// a million carried over: 1 s + 1500000 µs = 5/2. A CCRT direction of 1 turns down and -1 turns
// up. Rate 0 keeps a zero step, so that range never advances.
TEST(ColourRanges, FieldsDirectionAndExactStep) {
    struct field_case {
        const char* name;
        colour_range range;
        range_turn turn;
        int low, high;
        fraction step;
    };
    const std::vector<field_case> cases = {
        {"60 Hz a tick", crng(16384, on, 3, 7), range_turn::up, 3, 7, f(1, 60)},
        {"5120", crng(5120, on, 20, 31), range_turn::up, 20, 31, f(4, 75)},
        {"3584", crng(3584, down, 1, 2), range_turn::down, 1, 2, f(8, 105)},
        {"2730", crng(2730, on, 3, 7), range_turn::up, 3, 7, f(2048, 20475)},
        {"2560", crng(2560, on, 3, 7), range_turn::up, 3, 7, f(8, 75)},
        {"37", crng(37, on, 3, 7), range_turn::up, 3, 7, f(4096, 555)},
        {"rate 0 never steps", crng(0, on, 3, 7), range_turn::up, 3, 7, f(0, 1)},
        {"ccrt 1 turns down", ccrt(1, 2, 9, 0, 100000), range_turn::down, 2, 9, f(1, 10)},
        {"ccrt -1 turns up", ccrt(-1, 2, 9, 2, 500000), range_turn::up, 2, 9, f(5, 2)},
        {"ccrt microseconds past a second add", ccrt(-1, 2, 9, 1, 1500000), range_turn::up, 2, 9,
         f(5, 2)},
        {"drng min and max", read(range_kind::drng, drng_example()), range_turn::cells, 0, 5,
         f(8, 75)},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range.turn, c.turn);
        EXPECT_EQ(c.range.low, c.low);
        EXPECT_EQ(c.range.high, c.high);
        EXPECT_EQ(c.range.step, c.step);
    }
    // At 50 Hz (PAL) a rate of 16384 is a step each 1/50 s; at twice the
    // speed every step takes half its time, at half the speed twice.
    EXPECT_EQ(read_colour_range(range_kind::crng, crng_data(16384, on, 3, 7),
                                {32, false, pal_cycle_clock})
                  .step,
              f(1, 50));
    // The fourth option multiplies every step: 1/2 turns the 4/75 s of rate 5120 into 2/75 s, and
    // 2 turns a CCRT's 1/10 s into 1/5 s.
    EXPECT_EQ(read_colour_range(range_kind::crng, crng_data(5120, on, 3, 7),
                                {32, false, ntsc_cycle_clock, f(1, 2)})
                  .step,
              f(2, 75));
    EXPECT_EQ(read_colour_range(range_kind::ccrt, ccrt_data(1, 3, 7, 0, 100000),
                                {32, false, ntsc_cycle_clock, f(2, 1)})
                  .step,
              f(1, 5));
    // DRNG cells in rising cell number, whatever the order of the records.
    const colour_range d = read(range_kind::drng, drng_example());
    // There is a cell for every number from min to max with none missing: the DIndex records give
    // cells 0 and 3, and the DColor records give 1, 2, 4 and 5.
    ASSERT_EQ(d.cells.size(), 6u);
    for (std::size_t p = 0; p < d.cells.size(); ++p) EXPECT_EQ(d.cells[p].number, p);
    EXPECT_FALSE(d.cells[0].fixed);
    EXPECT_EQ(d.cells[0].reg, 1);
    EXPECT_TRUE(d.cells[5].fixed);
    EXPECT_EQ(d.cells[5].colour, (std::array<std::uint8_t, 3>{255, 255, 0}));
    // cycle_positions counts the slots a range rotates through: the cells min..max for a DRNG, and
    // high - low + 1 registers for a CRNG, so 3..7 gives 5.
    EXPECT_EQ(cycle_positions(d), 6u);
    EXPECT_EQ(cycle_positions(crng(2560, on, 3, 7)), 5u);
}

// colour_registers gives 2^planes for a plain palette, 32 for half-brite, 2^(planes - 2) for HAM6
// and HAM8, and 0 for 24 planes or none. Seven-plane HAM keeps all 128 registers.
TEST(ColourRanges, RegisterCountFollowsTheDisplayMode) {
    struct mode_case {
        std::int32_t planes;
        bool ham, half_brite;
        std::int32_t registers;
    };
    for (const mode_case& c : std::vector<mode_case>{{1, false, false, 2},
                                                     {4, false, false, 16},
                                                     {5, false, false, 32},
                                                     {8, false, false, 256},
                                                     {6, false, false, 64},
                                                     {6, false, true, 32},
                                                     {6, true, false, 16},
                                                     {8, true, false, 64},
                                                     {7, true, false, 128}, // drawn as palette
                                                     {5, false, true, 32},
                                                     {24, false, false, 0},
                                                     {0, false, false, 0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.planes << " planes, ham " << c.ham << ", ehb " << c.half_brite);
        EXPECT_EQ(colour_registers(c.planes, c.ham, c.half_brite), c.registers);
    }
}

// Feeds more chunks than the cap. The first max_colour_ranges are held in arrival order, and the
// six beyond that are only counted in left_out. read_colour_ranges then yields one range per held
// chunk in the same order, all of them active against 32 registers.
TEST(ColourRanges, ChunksKeepFileOrderAndAreCappedAndCounted) {
    const byte_vec a = crng_data(2560, on, 3, 7), b = ccrt_data(1, 8, 9, 1, 0), c = drng_example();
    range_chunks chunks;
    // Cycles through CRNG, CCRT and DRNG by i % 3, so each range's kind in the result can be
    // checked against its index.
    for (std::size_t i = 0; i < max_colour_ranges + 6; ++i) {
        const std::size_t k = i % 3;
        chunks.add(k == 0   ? range_kind::crng
                   : k == 1 ? range_kind::ccrt
                            : range_kind::drng,
                   k == 0   ? a
                   : k == 1 ? b
                            : c);
    }
    EXPECT_EQ(chunks.held.size(), max_colour_ranges);
    EXPECT_EQ(chunks.left_out, 6u);
    const auto ranges = read_colour_ranges(chunks, {32, false, ntsc_cycle_clock});
    ASSERT_EQ(ranges.size(), max_colour_ranges);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].kind, i % 3 == 0   ? range_kind::crng
                                  : i % 3 == 1 ? range_kind::ccrt
                                               : range_kind::drng);
        EXPECT_EQ(ranges[i].state, range_state::active);
    }
    // colour_range_kind maps the three range chunk ids to their kinds and gives no value for any
    // other id, such as CMAP. read_picture relies on this to pick out the range chunks.
    EXPECT_EQ(colour_range_kind(id_crng), range_kind::crng);
    EXPECT_EQ(colour_range_kind(id_drng), range_kind::drng);
    EXPECT_EQ(colour_range_kind(id_ccrt), range_kind::ccrt);
    EXPECT_EQ(colour_range_kind(id_cmap), std::nullopt);
}

// ---- the palette at a time ---------------------------------------------------

TEST(ColourCycle, CrngAndCcrtTurnTheirRegistersByTheirStepCount) {
    // Registers 4-7 hold A B C D (= 4 5 6 7); a step each 1/30 s.
    struct step_case {
        const char* name;
        colour_range range;
        fraction t;
        std::vector<int> shown; // the source register of 4, 5, 6, 7
    };
    // Rate 8192 gives 16384 / (8192 × 60) = 1/30 s a step. The step count at time t is floor(t /
    // step), so 599/18000 s, just under 600/18000 = 1/30, is still step 0. 5/30 s is one step past
    // a whole cycle of four.
    const colour_range up = crng(8192, on, 4, 7), turned_down = crng(8192, down, 4, 7);
    const std::vector<step_case> cases = {
        {"at 0", up, f(0, 1), {4, 5, 6, 7}},
        {"just before the first step", up, f(599, 18000), {4, 5, 6, 7}},
        {"1 up, at the step's instant", up, f(1, 30), {7, 4, 5, 6}},
        {"2 up", up, f(2, 30), {6, 7, 4, 5}},
        {"a whole cycle", up, f(4, 30), {4, 5, 6, 7}},
        {"a cycle and one", up, f(5, 30), {7, 4, 5, 6}},
        {"1 down", turned_down, f(1, 30), {5, 6, 7, 4}},
        {"3 down", turned_down, f(3, 30), {7, 4, 5, 6}},
        // CCRT direction 1: register 4 shows the colours of 4, 5, 6 ... in turn.
        {"ccrt 1, one step", ccrt(1, 4, 7, 0, 500000), f(1, 2), {5, 6, 7, 4}},
        {"ccrt 1, two steps", ccrt(1, 4, 7, 0, 500000), f(1, 1), {6, 7, 4, 5}},
        {"ccrt -1, one step", ccrt(-1, 4, 7, 0, 500000), f(1, 2), {7, 4, 5, 6}},
        {"inactive stays", crng(8192, 0, 4, 7), f(1, 30), {4, 5, 6, 7}},
        {"ignored stays", crng(8192, on | 8, 4, 7), f(1, 30), {4, 5, 6, 7}},
    };
    // Registers outside the range must keep their own colour, which is checked below for 0-3 and
    // 8.
    const palette_table cmap = numbered_palette();
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<colour_range> ranges{c.range};
        // palette_at gives the colours at time t. register_map_at gives the CMAP index each
        // register shows. Both must name the same source registers.
        const palette_table p = palette_at(ranges, cmap, false, c.t);
        EXPECT_EQ(sources(p, 4, 7), c.shown);
        EXPECT_EQ(sources(p, 0, 3), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(p[8].r, 8);
        const register_map map = register_map_at(ranges, false, c.t);
        for (int r = 4; r <= 7; ++r) EXPECT_EQ(map[r], c.shown[static_cast<std::size_t>(r - 4)]);
    }
    // steps_at for 7/60 s at 1/30 s a step is floor(3.5) = 3. An inactive range takes no steps at
    // all.
    EXPECT_EQ(steps_at(crng(8192, on, 4, 7), f(7, 60)), 3u);
    EXPECT_EQ(steps_at(crng(8192, 0, 4, 7), f(7, 60)), 0u);
}

// At rate 8192 each step is 1/30 s, and the six cells rotate up by one each step: after k steps,
// cell c holds what cell (c - k) mod 6 held. Register 1 is cell 0 and register 2 is cell 3. After
// one step they show cell 5's yellow and cell 2's blue. After three steps they show each other's
// original colours, and after six they are back at the start.
TEST(ColourCycle, DrngCellsFollowTheWorkedExample) {
    // The DRNG note's table: the colours of registers 1 and 2 after each step.
    const std::vector<colour_range> ranges{read(range_kind::drng, drng_example(8192))};
    palette_table cmap = numbered_palette();
    // old1 and old2 are the CMAP colours that the two DIndex registers bring into the rotation.
    // They reappear in the table at steps 3 and 6.
    const rgb old1 = cmap[1], old2 = cmap[2];
    const auto c = [](fixture::colour x) { return rgb{x.r, x.g, x.b}; };
    const std::vector<std::pair<rgb, rgb>> table = {{c(yellow), c(blue)},  {c(green), c(orange)},
                                                    {old2, old1},          {c(blue), c(yellow)},
                                                    {c(orange), c(green)}, {old1, old2}};
    for (std::size_t step = 1; step <= table.size(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        // step / 30 falls exactly on the instant of each step, which already counts as taken.
        const palette_table p = palette_at(ranges, cmap, false, f(step, 30));
        const auto [reg1, reg2] = table[step - 1];
        EXPECT_EQ(std::tie(p[1].r, p[1].g, p[1].b), std::tie(reg1.r, reg1.g, reg1.b));
        EXPECT_EQ(std::tie(p[2].r, p[2].g, p[2].b), std::tie(reg2.r, reg2.g, reg2.b));
    }
    // DColor cells carry colours of their own rather than CMAP entries, so has_fixed_colours is
    // true here. The case below, which has none, can be checked through register_map_at as well.
    EXPECT_TRUE(has_fixed_colours(ranges));

    // Without DColor cells the map describes it; a register in several cells
    // takes its highest cell's value (a real file has registers 0,1,1,1,0,0).
    const std::vector<colour_range> regs_only{
        read(range_kind::drng,
             drng_data(0, 5, 8192, on, {}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}))};
    EXPECT_FALSE(has_fixed_colours(regs_only));
    // After one step the cells hold 0,0,1,1,1,0: register 0 gets cell 5's
    // value (0), register 1 cell 3's (1). After two: 0,0,0,1,1,1 -> 1 and 1.
    // After three: 1,0,0,0,1,1 -> register 0 shows 1, register 1 shows 0.
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 1}, {1, 0}};
    // With the numbered CMAP, the red channel from palette_at must equal the register that the map
    // names at the same time.
    for (std::size_t step = 1; step <= expected.size(); ++step) {
        const register_map map = register_map_at(regs_only, false, f(step, 30));
        EXPECT_EQ(map[0], expected[step - 1].first) << step;
        EXPECT_EQ(map[1], expected[step - 1].second) << step;
        const palette_table p = palette_at(regs_only, cmap, false, f(step, 30));
        EXPECT_EQ(p[0].r, expected[step - 1].first) << step;
        EXPECT_EQ(p[1].r, expected[step - 1].second) << step;
    }
}

// Each range turns the palette as the ranges before it left it. A register in two ranges, 15 here,
// carries the first range's result into the second, so swapping the two ranges changes the
// outcome.
TEST(ColourCycle, OverlappingRangesTurnInFileOrder) {
    // skywave4.iff's overlap: 8-15 up, then 15-18 down, one step each.
    const colour_range a = crng(8192, on, 8, 15), b = crng(8192, down, 15, 18);
    const palette_table cmap = numbered_palette();
    // One step of each range, since both step every 1/30 s.
    const fraction t = f(1, 30);
    // 8-15 up: 8 <- 15, 9 <- 8, ..., 15 <- 14; then 15-18 down on that:
    // 15 <- 16, 16 <- 17, 17 <- 18, 18 <- (new 15) = 14.
    EXPECT_EQ(sources(palette_at(std::vector{a, b}, cmap, false, t), 8, 18),
              (std::vector<int>{15, 8, 9, 10, 11, 12, 13, 16, 17, 18, 14}));
    // The other order: 15 <- 16, ..., 18 <- 15 first; then 8-15 up: 8 <- 16.
    EXPECT_EQ(sources(palette_at(std::vector{b, a}, cmap, false, t), 8, 18),
              (std::vector<int>{16, 8, 9, 10, 11, 12, 13, 14, 17, 18, 15}));
}

// In half-brite mode, registers 32-63 are halves of 0-31 taken after cycling, so each half follows
// its turned base register. halves is the picture's own 64-entry palette with its halves
// untouched, and the map indexes into it.
TEST(ColourCycle, HalfBriteHalvesFollowTheirTurnedRegisters) {
    palette_table cmap{};
    for (int r = 0; r < 32; ++r) cmap[static_cast<std::size_t>(r)] = {8 * r, 255 - 8 * r, 100};
    // The CRNG steps every 1/30 s and the CCRT every 50000 µs = 1/20 s. The chosen times fall on
    // steps of both, between steps, and well after them.
    const std::vector<colour_range> ranges{crng(8192, on, 1, 3, 32), ccrt(1, 10, 12, 0, 50000)};
    for (const fraction t : {f(0, 1), f(1, 30), f(1, 20), f(7, 60), f(1, 1)}) {
        SCOPED_TRACE(testing::Message() << t.num << "/" << t.den);
        const palette_table p = palette_at(ranges, cmap, true, t);
        const register_map map = register_map_at(ranges, true, t);
        palette_table halves = cmap;
        for (int r = 0; r < 32; ++r)
            halves[static_cast<std::size_t>(32 + r)] = {cmap[static_cast<std::size_t>(r)].r / 2,
                                                        cmap[static_cast<std::size_t>(r)].g / 2,
                                                        cmap[static_cast<std::size_t>(r)].b / 2};
        for (std::size_t r = 0; r < 32; ++r) {
            // Integer division truncates, so a half is the base channel halved and rounded down.
            EXPECT_EQ(p[32 + r].r, p[r].r / 2);
            EXPECT_EQ(p[32 + r].g, p[r].g / 2);
            // Drawn through the picture's own palette, the map shows the same colours.
            for (const std::size_t v : {r, 32 + r}) {
                EXPECT_EQ(halves[map[v]].r, p[v].r);
                EXPECT_EQ(halves[map[v]].g, p[v].g);
            }
        }
    }
    // After one step of 1-3 up, register 1 shows register 3, so its half, register 33, maps to 35,
    // the half of 3.
    EXPECT_EQ(register_map_at(ranges, true, f(1, 30))[33], 32 + 3);
}

// ---- the loop ------------------------------------------------------------------

TEST(ColourCycle, LoopKeepsOnlyRangesThatCanChangeAShownPixel) {
    // Registers 40-47 all hold one colour, so a range lying entirely within them changes nothing
    // on screen.
    palette_table cmap = numbered_palette();
    for (int r = 40; r <= 47; ++r) cmap[static_cast<std::size_t>(r)] = {40, 0, 0};
    struct keep_case {
        const char* name;
        std::vector<colour_range> ranges;
        register_set shown;
        // Indexes into ranges of the ranges the planner keeps, in file order.
        std::vector<std::size_t> kept;
    };
    const std::vector<keep_case> cases = {
        {"no pixel shows it", {crng(2560, on, 20, 31)}, registers(0, 19), {}},
        {"one pixel shows it", {crng(2560, on, 20, 31)}, registers(31, 31), {0}},
        {"all one colour", {crng(2560, on, 40, 47)}, registers(0, 255), {}},
        {"unshown, but it shares a register with a shown one",
         {crng(2560, on, 20, 31), crng(5120, on, 31, 35)},
         registers(0, 19),
         {0, 1}},
        {"one colour, sharing with an unshown one",
         {crng(2560, on, 40, 47), crng(2560, on, 47, 50)},
         registers(40, 46),
         {0, 1}},
        {"an inactive range shares nothing",
         {crng(2560, on, 20, 31), crng(2560, 0, 0, 25)},
         registers(0, 19),
         {}},
        {"an ignored one neither",
         {crng(2560, on, 20, 31), crng(2560, 0x10 | on, 0, 25)},
         registers(0, 19),
         {}},
        {"drng: a shown DIndex register",
         {read(range_kind::drng, drng_example(), 256)},
         registers(2, 2),
         {0}},
        {"drng: DIndex registers unshown",
         {read(range_kind::drng, drng_example(), 256)},
         registers(3, 255),
         {}},
        {"drng: its colours all one",
         {read(range_kind::drng, drng_data(0, 3, 2560, on, {{2, {40, 0, 0}}}, {{0, 41}, {3, 42}}),
               256)},
         registers(0, 255),
         {}},
    };
    // A range is kept when it can bring a different colour into a shown register, either directly
    // or through a register it shares with another kept range. Inactive and ignored ranges link
    // nothing. With nothing kept the loop is still: moves() is false, there is a single frame at
    // 0, and nothing is cut.
    for (const keep_case& c : cases) {
        SCOPED_TRACE(c.name);
        const cycle_loop loop = plan_cycle_loop(c.ranges, cmap, false, c.shown);
        EXPECT_EQ(loop.kept, c.kept);
        if (c.kept.empty()) {
            EXPECT_FALSE(loop.moves());
            EXPECT_EQ(loop.starts, std::vector<fraction>{fraction{}});
            EXPECT_FALSE(loop.cut);
        }
    }
}

struct loop_case {
    const char* name;
    std::vector<colour_range> ranges;
    register_set shown;
    std::uint32_t cap;
    // No value when the loop's length overflows 64 bits, in which case period_known is false.
    std::optional<fraction> period;
    // The count of distinct step instants in one whole loop, or 0 when the length is unknown.
    // There can be fewer frames than instants when neighbouring instants look the same or the cap
    // cuts the loop.
    std::uint64_t instants;
    std::size_t frames;
    // Where the last written frame ends: the whole period, or the start of the first frame the cap
    // drops.
    fraction end;
    const char* cut_line; // empty when whole
};

// Four Graphicraft ranges stepping every p microseconds, p four primes near a
// million: their loop's length has some 25 digits.
std::vector<colour_range> prime_ccrts() {
    std::vector<colour_range> out;
    int low = 0;
    for (const std::int32_t us : {999983, 999979, 999961, 999959}) {
        // Each CCRT spans two registers (0-1, 2-3, 4-5, 6-7), so it has two positions and its
        // cycle lasts twice its step.
        out.push_back(ccrt(1, low, low + 1, 0, us));
        low += 2;
    }
    return out;
}

// The period is the least common multiple of the kept ranges' cycles, each cycle being step ×
// positions. For Amiga-ball, 3-7 cycles in 5 × 8/75 = 8/15 s and 20-31 in 12 × 4/75 = 16/25 s, so
// the period is 16/5 s. The faster range steps every 4/75 s and the slower one only on multiples
// of that, which gives 60 instants.
TEST(ColourCycle, LoopLengthFramesAndCap) {
    palette_table cmap = numbered_palette();
    // Registers 60-62 share one colour, so at some neighbouring instants the single range below
    // shows register 60 the same colour.
    for (int r = 60; r <= 62; ++r) cmap[static_cast<std::size_t>(r)] = {60, 0, 0};
    const std::vector<colour_range> amiga_ball{crng(5120, on, 20, 31), crng(2560, on, 3, 7)};
    // Registers 1-7 and 8-13 cycle in 7 × 8/75 = 56/75 s and 6 × 8/75 = 16/25 s, whose lcm is
    // 112/25 = 4.48 s. Once 20-31 is shown, rate 5187's step of 4096/77805 s stretches the loop to
    // 114688/5 s.
    const std::vector<colour_range> fill_wrap{crng(5187, down, 20, 31), crng(2560, down, 1, 7),
                                              crng(2560, down, 8, 13)};
    const std::vector<loop_case> cases = {
        // 3-7: step 8/75, cycle 8/15; 20-31: step 4/75, cycle 16/25.
        {"Amiga-ball", amiga_ball, registers(0, 31), 1000, f(16, 5), 60, 60, f(16, 5), ""},
        {"one range", {crng(2560, on, 3, 7)}, registers(0, 31), 1000, f(8, 15), 5, 5, f(8, 15), ""},
        {"the unused range left out", fill_wrap, registers(0, 13), 1000, f(112, 25), 42, 42,
         f(112, 25), ""},
        {"the slow range shown: 6.4 hours", fill_wrap, registers(0, 31), 1000, f(114688, 5), 650664,
         1000, f(548864, 15561),
         "cycle loop of 650664 frames (22937.6 s) cut to 1000 frames (35.272 s)"},
        {"a smaller cap", amiga_ball, registers(0, 31), 10, f(16, 5), 60, 10, f(8, 15),
         "cycle loop of 60 frames (3.2 s) cut to 10 frames (0.533 s)"},
        {"the cap is the loop", amiga_ball, registers(0, 31), 60, f(16, 5), 60, 60, f(16, 5), ""},
        // Register 60 shows A B A A (60-62 are one colour, 63 another): the
        // last two instants make one frame.
        {"equal neighbours merged",
         {crng(8192, on, 60, 63)},
         registers(60, 60),
         1000,
         f(2, 15),
         4,
         3,
         f(2, 15),
         ""},
        {"a loop past 64 bits", prime_ccrts(), registers(0, 7), 1000, std::nullopt, 0, 1000,
         f(999983, 4000), "cycle loop of more than 1000 frames cut to 1000 frames (249.996 s)"},
        {"graphicraft",
         {ccrt(1, 0, 1, 2, 500000)},
         registers(0, 1),
         1000,
         f(5, 1),
         2,
         2,
         f(5, 1),
         ""},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cap limits the frames written. A cut loop ends at the start of the first frame left
        // out: ten frames of 4/75 s end at 40/75 = 8/15 s.
        const cycle_loop loop = plan_cycle_loop(c.ranges, cmap, false, c.shown, c.cap);
        EXPECT_EQ(loop.period_known, c.period.has_value());
        if (c.period) {
            EXPECT_EQ(loop.period, *c.period);
        }
        EXPECT_EQ(loop.instants, c.instants);
        EXPECT_EQ(loop.starts.size(), c.frames);
        EXPECT_EQ(loop.end, c.end);
        // An empty cut_line means the loop is whole, and cut_report_line then returns the empty
        // string.
        EXPECT_EQ(loop.cut, *c.cut_line != '\0');
        EXPECT_EQ(cut_report_line(loop), c.cut_line);
        EXPECT_TRUE(loop.moves());
        // Frames start at 0 and rise; each shows one palette over its span.
        ASSERT_FALSE(loop.starts.empty());
        EXPECT_EQ(loop.starts.front(), fraction{});
        for (std::size_t j = 0; j + 1 < loop.starts.size(); ++j)
            EXPECT_LT(compare(loop.starts[j], loop.starts[j + 1]), 0);
        // The last frame has a positive length: it runs from its start up to end.
        EXPECT_LT(compare(loop.starts.back(), loop.end), 0);
    }
    // The merged loop's frames: A from 0, B from 1/30, A from 2/30 to 4/30.
    const cycle_loop merged =
        plan_cycle_loop(std::vector{crng(8192, on, 60, 63)}, cmap, false, registers(60, 60));
    EXPECT_EQ(merged.starts, (std::vector<fraction>{f(0, 1), f(1, 30), f(1, 15)}));
}

TEST(ColourCycle, EveryFrameShowsThePaletteOfItsWholeSpan) {
    // Overlapping ranges of three kinds on an EHB picture: at the start, the
    // middle and just before the end of each frame the shown colours are the
    // frame's, and drawing through the map gives them too.
    palette_table cmap{};
    for (int r = 0; r < 32; ++r) cmap[static_cast<std::size_t>(r)] = {8 * r, 7 * r, 255 - 3 * r};
    // Four overlapping ranges: CRNG 2-9 up; CRNG 8-12 down, which shares 8 and 9 with it; CCRT
    // 14-17, stepping every 9/100 s; and a DRNG over cells 0-9 whose cells 0, 4 and 9 hold
    // registers 20, 22 and 25.
    const std::vector<colour_range> ranges{
        crng(5120, on, 2, 9, 32), crng(3584, down, 8, 12, 32), ccrt(-1, 14, 17, 0, 90000),
        read(range_kind::drng, drng_data(0, 9, 2730, on, {}, {{0, 20}, {4, 22}, {9, 25}}))};
    palette_table with_halves = cmap;
    for (std::size_t r = 0; r < 32; ++r)
        with_halves[32 + r] = {cmap[r].r / 2, cmap[r].g / 2, cmap[r].b / 2};
    register_set shown = registers(0, 31);
    // A cap of 200 frames. The checks below need only each frame's own span, so they hold whether
    // or not the loop is cut.
    const cycle_loop loop = plan_cycle_loop(ranges, cmap, true, shown, 200);
    ASSERT_TRUE(loop.moves());
    for (std::size_t j = 0; j < loop.starts.size(); ++j) {
        const fraction start = loop.starts[j];
        const fraction end = j + 1 < loop.starts.size() ? loop.starts[j + 1] : loop.end;
        const palette_table frame = palette_at(ranges, cmap, true, start);
        const fraction span = *subtract(end, start);
        const fraction middle = *add(start, make_fraction(span.num, 2 * span.den));
        // middle is start + span / 2. Since span is at least 1/span.den, subtracting 1/(1000 ×
        // span.den) from end leaves last strictly after start.
        const fraction last = *subtract(end, make_fraction(1, span.den * 1000));
        for (const fraction t : {middle, last}) {
            const palette_table p = palette_at(ranges, cmap, true, t);
            const register_map map = register_map_at(ranges, true, t);
            for (std::size_t r = 0; r < 64; ++r) {
                ASSERT_EQ(std::tie(p[r].r, p[r].g, p[r].b),
                          std::tie(frame[r].r, frame[r].g, frame[r].b))
                    << "frame " << j << " register " << r;
                // The map indexes the palette that includes the halves, so a shown half must map
                // to a half entry holding the same colour.
                ASSERT_EQ(with_halves[map[r]].r, p[r].r) << "frame " << j << " register " << r;
                ASSERT_EQ(with_halves[map[r]].b, p[r].b) << "frame " << j << " register " << r;
            }
        }
    }
    // The pixels that change: the kept ranges' registers and their halves.
    const register_set moving = moving_registers(ranges, loop, true);
    for (std::uint32_t r = 0; r < 64; ++r) {
        const std::uint32_t base = r % 32;
        const bool turns = (base >= 2 && base <= 12) || (base >= 14 && base <= 17) || base == 20 ||
                           base == 22 || base == 25;
        EXPECT_EQ(moving.has(r), turns) << r;
    }
}

// ---- APNG delays -----------------------------------------------------------------

TEST(ColourCycle, ApngDelaysAreExactOrAimAtTheExactEnd) {
    const palette_table cmap = numbered_palette();
    struct delay_case {
        const char* name;
        std::vector<colour_range> ranges;
        std::uint32_t cap;
        std::vector<frame_delay> first; // the first delays written
    };
    // A delay is num/den seconds with 16-bit parts, as APNG stores it. A delay that fits exactly,
    // like 4/75, is written as is. Otherwise den is 65535 and num rounds the gap from the previous
    // written boundary to the next exact one, so rounding errors do not add up. At one second or
    // more, den becomes floor(65535 / target); beyond 65535 s the delay stays 65535/1.
    const std::vector<delay_case> cases = {
        {"fits: 4/75", {crng(5120, on, 20, 31), crng(2560, on, 3, 7)}, 1000, {{4, 75}, {4, 75}}},
        // 6284/266175 s between the steps of 3549 and 5120: 1547/65535.
        {"the drift-free rule",
         {crng(3549, on, 16, 19), crng(5120, on, 20, 31)},
         1000,
         {{4, 75}, {1547, 65535}}},
        // 1.000001 s: target >= 1, den = floor(65535 / target) = 65534.
        {"a second and a microsecond", {ccrt(1, 0, 1, 1, 1)}, 1000, {{65534, 65534}}},
        // Longer than APNG can hold: 65535 s, never den 0.
        {"past 65535 s", {ccrt(1, 0, 1, 70000, 1)}, 1000, {{65535, 1}, {65535, 1}}},
    };
    for (const delay_case& c : cases) {
        SCOPED_TRACE(c.name);
        const cycle_loop loop = plan_cycle_loop(c.ranges, cmap, false, registers(0, 31), c.cap);
        const std::vector<frame_delay> delays = apng_delays(loop);
        // One delay per frame, with the last one running to loop.end.
        ASSERT_EQ(delays.size(), loop.starts.size());
        for (std::size_t j = 0; j < c.first.size(); ++j) {
            EXPECT_EQ(delays[j].num, c.first[j].num) << j;
            EXPECT_EQ(delays[j].den, c.first[j].den) << j;
        }
        // No den 0; and while frames are shorter than 1 s, every written frame
        // boundary stays within 1/131070 s of its exact time, to the loop's end.
        fraction written{};
        // written sums the delays exactly, so each boundary can be compared with its start time or
        // with loop.end. 1/131070 is half of 1/65535, the most a rounded num/65535 can be off.
        for (std::size_t j = 0; j < delays.size(); ++j) {
            ASSERT_GE(delays[j].num, 1);
            ASSERT_GE(delays[j].den, 1);
            written = *add(written, make_fraction(delays[j].num, delays[j].den));
            const fraction exact = j + 1 < loop.starts.size() ? loop.starts[j + 1] : loop.end;
            // Only loops under 1000 s are held to the bound; a delay capped at 65535 s falls far
            // short of a 70000 s step.
            if (compare(loop.end, f(1000, 1)) < 0) {
                EXPECT_TRUE(within(written, exact, f(1, 131070))) << "frame " << j;
            }
        }
    }
    // A whole loop written exactly adds up to T.
    const cycle_loop ball = plan_cycle_loop(
        std::vector{crng(5120, on, 20, 31), crng(2560, on, 3, 7)}, cmap, false, registers(0, 31));
    fraction total{};
    for (const frame_delay& d : apng_delays(ball)) total = *add(total, make_fraction(d.num, d.den));
    EXPECT_EQ(total, ball.period);
}

// make_fraction reduces by the common factor 15. The lcm matches lcm(56, 16) = 112 over gcd(75,
// 25) = 25. Any sum, difference, product or lcm that would overflow 64 bits or go negative comes
// back as no value.
TEST(ColourCycle, ExactTimeArithmetic) {
    EXPECT_EQ(make_fraction(94260, 3992625), f(6284, 266175));
    EXPECT_EQ(lcm(f(56, 75), f(16, 25)), f(112, 25));
    EXPECT_EQ(lcm(f(UINT64_MAX, 1), f(UINT64_MAX - 1, 1)), std::nullopt);
    EXPECT_EQ(add(f(1, 3), f(1, 6)), f(1, 2));
    EXPECT_EQ(add(f(UINT64_MAX, 1), f(1, 1)), std::nullopt);
    EXPECT_EQ(subtract(f(1, 3), f(1, 2)), std::nullopt);
    // Multiplying by an integer also reduces: 3 × 4096/77805 = 12288/77805 = 4096/25935.
    EXPECT_EQ(multiply(f(4096, 77805), 3), f(4096, 25935));
    EXPECT_EQ(multiply(f(UINT64_MAX / 2, 3), 4), std::nullopt);
    EXPECT_EQ(multiply(f(4, 75), f(15, 8)), f(1, 10));
    EXPECT_EQ(multiply(f(UINT64_MAX, 3), f(5, 7)), std::nullopt);
    EXPECT_EQ(floor_quotient(f(7, 60), f(1, 30)), 3u);
    // A quotient too large for 64 bits comes back as UINT64_MAX.
    EXPECT_EQ(floor_quotient(f(UINT64_MAX, 1), f(1, UINT64_MAX)), UINT64_MAX);
    EXPECT_EQ(round_product(f(1, 2), 1), 1u);
    // round_product rounds to the nearest integer with halves up: 1/2 × 1 gives 1, and 6284 ×
    // 65535 / 266175 ≈ 1547.2 gives 1547.
    EXPECT_EQ(round_product(f(6284, 266175), 65535), 1547u);
    // Both values are just above 1, and their cross products overflow 64 bits, yet compare still
    // orders them: M/(M-1) is the smaller.
    EXPECT_EQ(compare(f(UINT64_MAX, UINT64_MAX - 1), f(UINT64_MAX - 1, UINT64_MAX - 2)), -1);
    // 1/(2^62 + 1) + 1/7 needs a denominator of 7 (2^62 + 1): it is kept close.
    const fraction one_in_2_62 = f(1, (std::uint64_t{1} << 62) + 1);
    EXPECT_EQ(add(one_in_2_62, f(1, 7)), std::nullopt);
    // add_narrowed returns a value where add gives up. The result must fall between the same two
    // multiples of 2^-32 that bracket 1/7, since 2^32 / 7 ≈ 613566756.57.
    const fraction near = add_narrowed(one_in_2_62, f(1, 7));
    EXPECT_GT(compare(near, f(613566756, std::uint64_t{1} << 32)), 0); // 1/7 to 2^-32
    EXPECT_LT(compare(near, f(613566757, std::uint64_t{1} << 32)), 0);
    // At most three decimals with trailing zeros dropped: 112/25 prints 4.48, 1/60 = 0.01666…
    // prints 0.017, and a whole 60 prints with no point.
    EXPECT_EQ(seconds_text(f(112, 25)), "4.48");
    EXPECT_EQ(seconds_text(f(1, 60)), "0.017");
    EXPECT_EQ(seconds_text(f(60, 1)), "60");
    EXPECT_EQ(seconds_text(f(1, 2000)), "0.001"); // halves round up
}

// ---- GrafX2's crNg ----------------------------------------------------------------

TEST(Grafx2Ranges, RecordsForTheRangesThatFit) {
    struct crng_case {
        const char* name;
        std::vector<colour_range> ranges;
        byte_vec data;
    };
    // Each record is six bytes: a big-endian rate, big-endian flags (1 to cycle, 3 to cycle in
    // reverse), then low and high. A CCRT's rate is 16384 / (60 × step), rounded and kept within
    // 1..16384. A DRNG fits only when its DIndex registers go up or down one at a time and it has
    // no DColor cells. Ranges that do not cycle write nothing.
    const std::vector<crng_case> cases = {
        {"crng up", {crng(2560, on, 3, 7)}, {0x0A, 0x00, 0x00, 0x01, 3, 7}},
        {"crng down", {crng(5120, down, 20, 31)}, {0x14, 0x00, 0x00, 0x03, 20, 31}},
        {"pbm: bit 0 set as it cycles",
         {read(range_kind::crng, crng_data(2000, 0, 16, 31), 256, true)},
         {0x07, 0xD0, 0x00, 0x01, 16, 31}},
        // 16384 / (60 x 1/10) = 2730.67 -> 2731; direction 1 turns down.
        {"ccrt 1", {ccrt(1, 2, 9, 0, 100000)}, {0x0A, 0xAB, 0x00, 0x03, 2, 9}},
        {"ccrt -1, slow: rate at least 1", {ccrt(-1, 2, 9, 1000, 0)}, {0, 1, 0, 1, 2, 9}},
        {"ccrt fast: rate at most 16384", {ccrt(-1, 2, 9, 0, 1)}, {0x40, 0x00, 0, 1, 2, 9}},
        {"drng rising registers",
         {read(range_kind::drng, drng_data(0, 9, 2560, on, {}, {{0, 4}, {3, 5}, {9, 6}}))},
         {0x0A, 0x00, 0x00, 0x01, 4, 6}},
        {"drng falling registers",
         {read(range_kind::drng, drng_data(0, 9, 2560, on, {}, {{0, 6}, {3, 5}, {9, 4}}))},
         {0x0A, 0x00, 0x00, 0x03, 4, 6}},
        {"drng with a gap in its registers",
         {read(range_kind::drng, drng_data(0, 9, 2560, on, {}, {{0, 4}, {3, 6}}))},
         {}},
        {"drng with DColor cells", {read(range_kind::drng, drng_example())}, {}},
        {"ranges that do not cycle",
         {crng(2560, 0, 3, 7), crng(2560, on, 0, 0), crng(2560, 0xFFFD, 3, 7), crng(20, on, 3, 7)},
         {}},
    };
    for (const crng_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grafx2_ranges_chunk(c.ranges), c.data);
    }
    // At most 16, the first in file order.
    std::vector<colour_range> many;
    // Twenty active ranges i..i+1. Only the first grafx2_most_ranges are written, so the last
    // record's low byte, two bytes from the end, is 15.
    for (int i = 0; i < 20; ++i) many.push_back(crng(2560, on, i, i + 1));
    const byte_vec data = grafx2_ranges_chunk(many);
    ASSERT_EQ(data.size(), grafx2_most_ranges * grafx2_range_bytes);
    EXPECT_EQ(data[data.size() - 2], 15);
}

// ---- the real pictures -----------------------------------------------------------

namespace fs = std::filesystem;

fs::path corpus_dir() {
    // Resolved from CELFLIP_SOURCE_DIR, one level up and then into shared/corpus. The corpus test
    // skips when this directory is absent.
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// What the loop needs from a picture file: its ranges, CMAP, display mode
// and the registers its pixels show (from the decoded BODY).
struct corpus_picture {
    std::vector<colour_range> ranges;
    palette_table cmap{};
    bool half_brite = false;
    // The register indexes that some pixel reaches. Half-brite halves are folded onto 0-31, and
    // HAM modify pixels are left out.
    register_set shown;
};

// Walks the children of the top-level FORM, or of an ANIM's first inner FORM, gathering BMHD,
// CAMG, BODY, CMAP and every range chunk in file order. It returns no value for a PBM, a file
// without BMHD or BODY, or a BODY decode or render that fails. The ranges are read at the 60 Hz
// clock against the mode's register count. The BODY is then decoded to planes and drawn as one
// index per pixel, and each index is folded into the shown set.
std::optional<corpus_picture> read_picture(const std::vector<std::uint8_t>& file) {
    const bytes input = file;
    // begin skips the FORM header and its type. end is the FORM's big-endian length at offset 4
    // plus its chunk header.
    std::size_t begin = outer_header_bytes, end = chunk_header_bytes + be32_at(input, 4);
    // An ANIM's ranges sit in its first frame's FORM.
    if (fourcc_at(input, 8).view() == "ANIM") {
        // An ANIM nests its first frame's FORM right after the outer header, so both bounds move
        // to that inner FORM and its own length.
        begin += outer_header_bytes;
        end = outer_header_bytes + chunk_header_bytes + be32_at(input, outer_header_bytes + 4);
    }
    // The form type is the four bytes just before begin, so for an ANIM this reads the inner
    // FORM's type.
    const bool pbm = fourcc_at(input, begin - form_type_bytes).view() == "PBM ";
    group_children children(input, begin, end, form_alignment);
    group_child c;
    bytes bmhd, body;
    std::uint32_t camg = 0;
    range_chunks chunks;
    corpus_picture out;
    while (children.next(c) == group_step::child) {
        if (same_id(c.id, id_bmhd)) bmhd = c.data;
        if (same_id(c.id, id_camg)) camg = be32_at(c.data, 0);
        if (same_id(c.id, id_body)) body = c.data;
        // CMAP holds RGB triples. At most 256 are read, and a trailing partial triple is ignored.
        if (same_id(c.id, id_cmap))
            for (std::size_t i = 0; i < std::min<std::size_t>(256, c.data.size() / 3); ++i)
                out.cmap[i] = {u8_at(c.data, 3 * i), u8_at(c.data, 3 * i + 1),
                               u8_at(c.data, 3 * i + 2)};
        // Range chunks are added in file order, subject to the cap in range_chunks.
        if (const auto kind = colour_range_kind(c.id)) chunks.add(*kind, c.data);
    }
    if (bmhd.empty() || body.empty() || pbm) return std::nullopt;
    const int width = be16_at(bmhd, bmhd_at_width), height = be16_at(bmhd, bmhd_at_height);
    const int planes = u8_at(bmhd, bmhd_at_planes);
    const bool ham = (camg & camg_hold_and_modify) != 0;
    // Half-brite needs the EHB bit, no HAM bit and exactly six planes.
    out.half_brite = (camg & camg_extra_half_brite) != 0 && !ham && planes == 6;
    out.ranges =
        read_colour_ranges(chunks, {colour_registers(planes, ham, out.half_brite), false, 60});
    if (planes > 8) return out; // true colour: no register is shown
    const auto rb = static_cast<std::size_t>(row_bytes(width));
    std::vector<std::uint8_t> planar(static_cast<std::size_t>(planar_size(width, height, planes)));
    std::vector<std::uint8_t> mask(rb * static_cast<std::size_t>(height));
    body_layout layout;
    if (u8_at(bmhd, bmhd_at_masking) == masking_has_mask)
        layout = {rb * static_cast<std::size_t>(planes), rb, mask};
    if (!decode_body(body, planar, u8_at(bmhd, bmhd_at_compression), layout).status.ok())
        return std::nullopt;
    // The pixel values, as the renderer gives them for a frame of indexes.
    std::vector<std::uint8_t> values(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
    const auto g = make_geometry(width, height, planes);
    // cydraw writes one byte per pixel in index format. Failing to make the geometry or to draw
    // yields no value.
    if (!g || !cydraw(planar, *g, image_state{}, {},
                      make_target(values, celflip::pixel_format::indexes, *g)))
        return std::nullopt;
    // In HAM6 and HAM8 the top two bits of a value are the control bits, and the low planes - 2
    // bits hold the register or modify value.
    const int base_bits = planes - 2;
    for (const std::uint8_t v : values) {
        if (ham && (planes == 6 || planes == 8)) {
            if ((v >> base_bits) == 0) out.shown.add(v); // control 00: a base register
        } else {
            // A value of 32 or more in half-brite shows the half of register v - 32, and cycling
            // acts on that base register, so the base is what gets recorded.
            out.shown.add(out.half_brite && v >= 32 ? v - 32u : v);
        }
    }
    return out;
}

// Lists each visibly cycling picture with its counts of active and ignored ranges, its period and
// frame count, and the delay that every one of its frames gets. Every other .iff picture must plan
// a still loop, and color-balls.anim is judged only on its ranges. For a cycling picture the loop
// must be whole, its delays must add up to the period, and each frame drawn through its map must
// match palette_at at the frame's middle.
TEST(ColourCycleCorpus, RealPicturesLoopAsTheirRangesSay) {
    if (!fs::is_directory(corpus_dir())) GTEST_SKIP() << "no corpus at " << corpus_dir();
    struct expected_loop {
        std::size_t active, ignored;
        fraction period;
        std::uint64_t frames;
        frame_delay delay; // every frame's
    };
    // Figures worked out by hand from the ranges and the pixels; 12 of the
    // 23 pictures cycle visibly.
    const std::vector<std::pair<std::string, expected_loop>> cycling = {
        {"Amiga-ball.iff", {2, 0, f(16, 5), 60, {4, 75}}},
        {"Amiga4ever-txt.iff", {2, 0, f(48, 25), 18, {8, 75}}},
        {"RaytracedHiRes.iff", {1, 0, f(4096, 8775), 14, {2048, 61425}}},
        {"RaytracedLoRes.iff", {1, 1, f(16384, 20475), 16, {1024, 20475}}},
        {"animbrushes-ex.iff", {2, 0, f(208, 25), 156, {4, 75}}},
        {"cycles.iff", {1, 0, f(16384, 53235), 4, {4096, 53235}}},
        {"fill-wrap-comp-ex.iff", {3, 0, f(112, 25), 42, {8, 75}}}, // 20-31 left out
        {"king_tut.iff", {1, 2, f(2048, 4095), 5, {2048, 20475}}},
        {"logo.iff", {2, 0, f(16, 5), 60, {4, 75}}},
        {"pipe_brush.iff", {2, 0, f(16, 25), 12, {4, 75}}}, // 3-7 unused
        {"skyline.iff", {2, 0, f(352, 75), 88, {4, 75}}},
        {"skywave4.iff", {6, 0, f(32, 5), 120, {4, 75}}},
    };
    // checked counts every .iff and .anim file read, and moving counts the ones found in the
    // cycling table. Both totals are compared at the end.
    std::size_t checked = 0, moving = 0;
    for (const auto& entry : fs::directory_iterator(corpus_dir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".iff" && entry.path().extension() != ".anim") continue;
        SCOPED_TRACE(name);
        const auto picture = read_picture(fixture::read_file(entry.path()));
        ASSERT_TRUE(picture.has_value());
        const cycle_loop loop =
            plan_cycle_loop(picture->ranges, picture->cmap, picture->half_brite, picture->shown);
        ++checked;
        const auto it = std::find_if(cycling.begin(), cycling.end(),
                                     [&](const auto& e) { return e.first == name; });
        if (name == "color-balls.anim") {
            // 20-31 in a 16-colour animation is damage; 3-7 cycles (reported,
            // not played: an ANIM is not cycled).
            ASSERT_EQ(picture->ranges.size(), 6u);
            EXPECT_EQ(std::string(picture->ranges[0].why_ignored), "registers past the palette");
            EXPECT_EQ(picture->ranges[1].state, range_state::active);
            continue;
        }
        if (it == cycling.end()) {
            EXPECT_FALSE(loop.moves());
            continue;
        }
        ++moving;
        const expected_loop& e = it->second;
        std::size_t active = 0, ignored = 0;
        // In these pictures every ignored range is ignored for reserved flag bits.
        for (const colour_range& r : picture->ranges) {
            active += r.state == range_state::active;
            if (r.state == range_state::ignored) {
                ++ignored;
                EXPECT_EQ(std::string(r.why_ignored), "reserved flag bits");
            }
        }
        EXPECT_EQ(active, e.active);
        EXPECT_EQ(ignored, e.ignored);
        EXPECT_TRUE(loop.period_known);
        EXPECT_EQ(loop.period, e.period);
        // In these pictures every instant becomes its own frame, so the instant count equals the
        // frame count.
        EXPECT_EQ(loop.instants, e.frames);
        EXPECT_EQ(loop.starts.size(), e.frames);
        EXPECT_FALSE(loop.cut);
        // The delays add up to the loop, each exact.
        fraction total{};
        for (const frame_delay& d : apng_delays(loop)) {
            EXPECT_EQ(d.num, e.delay.num);
            EXPECT_EQ(d.den, e.delay.den);
            total = *add(total, make_fraction(d.num, d.den));
        }
        EXPECT_EQ(total, loop.period);
        // Drawn through the map, every frame shows the rules' palette at its middle.
        for (std::size_t j = 0; j < loop.starts.size(); ++j) {
            const fraction end = j + 1 < loop.starts.size() ? loop.starts[j + 1] : loop.end;
            const fraction sum = *add(loop.starts[j], end);
            // middle is (start + end) / 2. The map is taken at the frame's start, so it must hold
            // across the span for the two to agree.
            const fraction middle = make_fraction(sum.num, 2 * sum.den);
            const palette_table p =
                palette_at(picture->ranges, picture->cmap, picture->half_brite, middle);
            const register_map map =
                register_map_at(picture->ranges, picture->half_brite, loop.starts[j]);
            for (std::uint32_t r = 0; r < 256; ++r) {
                // Only registers that some pixel shows are compared, each looked up through the
                // picture's own CMAP.
                if (!picture->shown.has(r)) continue;
                ASSERT_EQ(std::tie(picture->cmap[map[r]].r, picture->cmap[map[r]].g,
                                   picture->cmap[map[r]].b),
                          std::tie(p[r].r, p[r].g, p[r].b))
                    << "frame " << j << " register " << r;
            }
        }
        // The still PNG keeps every active range (all are CRNGs here).
        EXPECT_EQ(grafx2_ranges_chunk(picture->ranges).size(), e.active * grafx2_range_bytes);
    }
    // Every .iff and .anim file in the corpus is counted, so adding or removing a file changes
    // this total.
    EXPECT_EQ(checked, 24u);
    EXPECT_EQ(moving, cycling.size());
}

} // namespace
