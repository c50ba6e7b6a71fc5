// Delta methods 3, 7, 8, J, l, d and e: hand-made data with the bytes it must give,
// round trips of random frame sequences through the fixture encoders (method 5
// too), and malformed data with the fault each decoder reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "decode/delta.h"
#include "support/anim_encoders.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

using fixture::describe;
using fixture::shape;

std::size_t at(const shape& s, int plane, int y, int column) {
    return (static_cast<std::size_t>(y) * s.planes + plane) * fixture::row_bytes(s.width) + column;
}

byte_vec filled(const shape& s, std::uint8_t value) {
    return byte_vec(static_cast<std::size_t>(fixture::row_bytes(s.width)) * s.height * s.planes,
                    value);
}

celflip::decode_status decode(int method, std::uint32_t bits, const byte_vec& data, const shape& s,
                              byte_vec& buf) {
    return celflip::decode_delta(data, method, bits, buf, {s.width, s.height, s.planes});
}

// Applies one well-formed delta through the method switch, to a copy of `start`.
byte_vec apply(int method, std::uint32_t bits, const byte_vec& data, const shape& s,
               byte_vec start) {
    const celflip::decode_status status = decode(method, bits, data, s, start);
    EXPECT_TRUE(status.ok()) << celflip::describe(status) << " in plane " << status.plane;
    return start;
}

// A table of 32-bit entries followed by the given bytes.
byte_vec with_table(std::vector<std::uint32_t> entries, std::initializer_list<std::uint8_t> rest) {
    byte_vec out;
    for (auto e : entries) fixture::put_be32(out, e);
    out.insert(out.end(), rest);
    return out;
}

void put(byte_vec& buf, const shape& s, int plane, int y, int column,
         std::initializer_list<std::uint8_t> bytes) {
    for (auto b : bytes) buf[at(s, plane, y, column++)] = b;
}

// ---- layouts, with the bytes they must give ----

TEST(ShortDelta, SingleWordsAndRunsThatStepBeforeEachWord) {
    const shape s{16, 10, 1}; // one word per row; the group after the end mark is not read
    std::vector<std::uint32_t> table(8, 0);
    table[0] = 32;
    const byte_vec data = with_table(table, {0x00, 0x05, 0xAA, 0xAA,                         //
                                             0xFF, 0xFD, 0x00, 0x02, 0x11, 0x11, 0x22, 0x22, //
                                             0xFF, 0xFF, 0x00, 0x00, 0x99, 0x99});
    byte_vec want = filled(s, 0x5C);
    put(want, s, 0, 5, 0, {0xAA, 0xAA});
    put(want, s, 0, 7, 0, {0x11, 0x11});
    put(want, s, 0, 8, 0, {0x22, 0x22});
    EXPECT_EQ(apply(celflip::delta_method_short, 0, data, s, filled(s, 0x5C)), want);
}

TEST(ShortDelta, WordsPastThePlaneAreDroppedAndOtherPlanesStillDecode) {
    const shape s{32, 2, 3}; // 2 words per row, 4 per plane
    // Plane 0: word 2, then a run over words 3, 4, 5 (4 and 5 lie past the
    // plane), then word 5 again. Plane 1: word 0. Plane 2: pointer past the
    // data, the one fault.
    const byte_vec data =
        with_table({32, 52, 999, 0, 0, 0, 0, 0}, {0x00, 0x02, 0x01, 0x02,                         //
                                                  0xFF, 0xFE, 0x00, 0x03, 0x03, 0x04, 0x05, 0x06, //
                                                  0x07, 0x08,                                     //
                                                  0x00, 0x00, 0x09, 0x0A, 0xFF, 0xFF,             //
                                                  0x00, 0x00, 0xBE, 0xEF, 0xFF, 0xFF});
    byte_vec want = filled(s, 0);
    put(want, s, 0, 1, 0, {0x01, 0x02, 0x03, 0x04});
    put(want, s, 1, 0, 0, {0xBE, 0xEF});
    byte_vec got = filled(s, 0);
    const celflip::decode_status status = decode(celflip::delta_method_short, 0, data, s, got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(status.fault, celflip::decode_fault::ended_early);
    EXPECT_STREQ(status.detail, celflip::delta_points_past);
    EXPECT_EQ(status.plane, 2);
}

// Methods 7 and 8 share their columns; each case is given in both codings.
struct vertical_case {
    const char* name;
    shape s;
    std::uint32_t bits;
    byte_vec lists;   // method 7
    byte_vec inline_; // method 8
    std::function<void(byte_vec&, const shape&)> expect;
};

std::vector<vertical_case> vertical_cases() {
    std::vector<std::uint32_t> t7(16, 0), t8(16, 0);
    std::vector<vertical_case> cases;
    // Word columns: column 0 takes a uniq of 2, column 1 a skip and a same.
    t7[0] = 64, t7[8] = 70, t8[0] = 64;
    cases.push_back({"word columns",
                     {32, 6, 1},
                     0,
                     with_table(t7, {0x01, 0x82, 0x02, 0x02, 0x00, 0x03, //
                                     0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD}),
                     with_table(t8, {0x00, 0x01, 0x80, 0x02, 0x12, 0x34, 0x56, 0x78, //
                                     0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xAB, 0xCD}),
                     [](byte_vec& b, const shape& s) {
                         put(b, s, 0, 0, 0, {0x12, 0x34});
                         put(b, s, 0, 1, 0, {0x56, 0x78});
                         for (int y = 2; y < 5; ++y) put(b, s, 0, y, 2, {0xAB, 0xCD});
                     }});
    // Long columns over 6-byte rows: a long column, then a half column. Method
    // 7 writes the high word of its long items there; method 8 codes it in words.
    t7[8] = 69;
    cases.push_back({"long columns and a half column",
                     {48, 2, 2},
                     celflip::anhd_bit_long_data,
                     with_table(t7, {0x01, 0x81, 0x01, 0x00, 0x02, //
                                     0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
                     with_table(t8, {0x00, 0x00, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01, //
                                     0x11, 0x22, 0x33, 0x44,                         //
                                     0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x55, 0x66}),
                     [](byte_vec& b, const shape& s) {
                         put(b, s, 0, 0, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
                         put(b, s, 0, 1, 4, {0x55, 0x66});
                     }});
    // Below the last row: the uniq's last two items and the same run's last
    // row are dropped, but the items are used up, so column 1 still gets D.
    t7[8] = 71;
    cases.push_back({"writes below the last row",
                     {32, 3, 1},
                     0,
                     with_table(t7, {0x03, 0x02, 0x83, 0x00, 0x05, 0x01, 0x81, //
                                     0xA0, 0xA0, 0xB0, 0xB0, 0xC0, 0xC0, 0xE0, 0xE0, 0xD0, 0xD0}),
                     with_table(t8, {0x00, 0x03, 0x00, 0x02, 0x80, 0x03, 0xA0, 0xA0, 0xB0,
                                     0xB0, 0xC0, 0xC0, 0x00, 0x00, 0x00, 0x05, 0xE0, 0xE0, //
                                     0x00, 0x01, 0x80, 0x01, 0xD0, 0xD0}),
                     [](byte_vec& b, const shape& s) {
                         put(b, s, 0, 2, 0, {0xA0, 0xA0});
                         put(b, s, 0, 0, 2, {0xD0, 0xD0});
                     }});
    return cases;
}

TEST(VerticalDelta, ListsAndInlineCodingsGiveTheSameColumns) {
    for (const auto& c : vertical_cases()) {
        SCOPED_TRACE(c.name);
        byte_vec want = filled(c.s, 0x3C);
        c.expect(want, c.s);
        EXPECT_EQ(
            apply(celflip::delta_method_vertical_lists, c.bits, c.lists, c.s, filled(c.s, 0x3C)),
            want);
        EXPECT_EQ(
            apply(celflip::delta_method_vertical_inline, c.bits, c.inline_, c.s, filled(c.s, 0x3C)),
            want);
    }
}

TEST(SculptDelta, WallsAndPilesStoreOrXorEveryPlane) {
    const shape s{320, 4, 2};
    const byte_vec data{0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, // walls, store, 2 rows
                        0x00, 0x55, 0x11, 0x22, 0x33, 0x44,             // offset 85
                        0x00, 0x02, 0x80, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, // piles, XOR
                        0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFF,             //
                        0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, // unknown type: stop
                        0x00, 0x00, 0x77, 0x77, 0x00, 0x00};
    byte_vec want = filled(s, 0xF0);
    put(want, s, 0, 2, 5, {0x11});
    put(want, s, 1, 2, 5, {0x22});
    put(want, s, 0, 3, 5, {0x33});
    put(want, s, 1, 3, 5, {0x44});
    put(want, s, 0, 0, 0, {0xF1, 0xF2, 0xF3});
    put(want, s, 1, 0, 0, {0xF4, 0xF5, 0x0F});
    EXPECT_EQ(apply(celflip::delta_method_sculpt, 0, data, s, filled(s, 0xF0)), want);
}

TEST(SculptDelta, OddBlocksArePaddedAndBlocksAreClippedToThePicture) {
    const shape s{288, 3, 1}; // row_bytes 36; offsets in 40-byte rows, picture 2 bytes in
    const byte_vec data{0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x03, // 3 piles
                        0x00, 0x01, 0xAA, 0xBB, 0xCC, 0x00,             // bytes -1..1 of row 0
                        0x00, 0x52, 0x44, 0x55, 0x66, 0x00,             // bytes 0..2 of row 2
                        0x00, 0x4D, 0x11, 0x22, 0x33, 0x00,             // bytes 35..37 of row 1
                        0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, // walls, 2 rows
                        0x00, 0x5A, 0x77, 0x88,                         // byte 8 of rows 2 and 3
                        0x00, 0x00};
    byte_vec want = filled(s, 0);
    put(want, s, 0, 0, 0, {0xBB, 0xCC});
    put(want, s, 0, 1, 35, {0x11});
    put(want, s, 0, 2, 0, {0x44, 0x55, 0x66});
    put(want, s, 0, 2, 8, {0x77});
    EXPECT_EQ(apply(celflip::delta_method_sculpt, 0, data, s, filled(s, 0)), want);
}

// Where one wall byte at `offset` lands (row, byte), or nowhere (row -1).
struct sculpt_offset_case {
    int width, offset, row, column;
};

TEST(SculptDelta, OffsetsCountUnpaddedRowsOrTheCentredScreenRow) {
    const sculpt_offset_case cases[] = {
        {320, 85, 2, 5},                                      // 40-byte rows
        {328, 40, 0, 40}, {328, 41, 1, 0},                    // 41-byte rows, not row_bytes (42)
        {288, 1, -1, 0},  {288, 2, 0, 0},   {288, 77, 1, 35}, // 2 bytes of margin
        {288, 78, -1, 0},                                     // past row_bytes (36)
        {100, 12, -1, 0}, {100, 13, 0, 0},                    // 13 bytes of margin
        {100, 26, 0, 13}, {100, 27, -1, 0},                   // row_bytes 14 includes padding
        {16, 19, 0, 0},   {16, 139, -1, 0},                   // 19 bytes of margin; row 3 is past h
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " @" + std::to_string(c.offset));
        const shape s{c.width, 3, 1};
        byte_vec data{0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01}; // walls, 1 row, 1 group
        fixture::put_be16(data, static_cast<std::uint32_t>(c.offset));
        data.insert(data.end(), {0xE7, 0x00, 0x00, 0x00});
        byte_vec want = filled(s, 0);
        if (c.row >= 0) put(want, s, 0, c.row, c.column, {0xE7});
        EXPECT_EQ(apply(celflip::delta_method_sculpt, 0, data, s, filled(s, 0)), want);
    }
}

TEST(MethodLDelta, FillsAndRunsGoDownWhateverTheBits) {
    const shape s{32, 4, 1};
    std::vector<std::uint32_t> table(16, 0);
    // Table entries count words: data at byte 64, ops at byte 70.
    table[0] = 32, table[8] = 35;
    const byte_vec data = with_table(table, {0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC, //
                                             0x00, 0x01, 0xFF, 0xFE,             //
                                             0x00, 0x04, 0x00, 0x02, 0xFF, 0xFF});
    byte_vec want = filled(s, 0);
    put(want, s, 0, 0, 2, {0xAA, 0xAA});
    put(want, s, 0, 1, 2, {0xAA, 0xAA});
    put(want, s, 0, 2, 0, {0xBB, 0xBB});
    put(want, s, 0, 3, 0, {0xCC, 0xCC});
    for (std::uint32_t bits : {0u, 1u, 3u})
        EXPECT_EQ(apply(celflip::delta_method_l, bits, data, s, filled(s, 0)), want) << bits;
}

TEST(MethodLDelta, LaterOpsWinAndOffsetsCountPaddedRows) {
    const shape s{17, 4, 1}; // row_bytes 4: 2 words per row
    std::vector<std::uint32_t> table(16, 0);
    table[0] = 32, table[8] = 40;
    const byte_vec data = with_table(
        table, {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, // data list
                0x66, 0x66, 0x77, 0x77, 0x88, 0x88, 0x55, 0x55, //
                0x00, 0x01, 0xFF, 0xF8, // word 1: 1111 into 8 rows, 4 of them past the end
                0x00, 0x03, 0x00, 0x02, // word 3 (row 1, column 1): 2222, 3333
                0x00, 0x07, 0xFF, 0xFF, // word 7 (row 3, column 1): 4444 once
                0x00, 0x02, 0x00, 0x00, // nothing, and no data word used
                0x00, 0x00, 0x00, 0x02, // word 0: 6666, 7777
                0x00, 0x02, 0xFF, 0xFE, // word 2 (row 1, column 0): 8888 twice
                0x00, 0x06, 0x00, 0x01, // word 6 (row 3, column 0): 5555
                0xFF, 0xFF});
    byte_vec want = filled(s, 0);
    put(want, s, 0, 0, 0, {0x66, 0x66, 0x11, 0x11});
    put(want, s, 0, 1, 0, {0x88, 0x88, 0x22, 0x22});
    put(want, s, 0, 2, 0, {0x88, 0x88, 0x33, 0x33});
    put(want, s, 0, 3, 0, {0x55, 0x55, 0x44, 0x44});
    EXPECT_EQ(apply(celflip::delta_method_l, 0, data, s, filled(s, 0)), want);
}

// Methods d and e: one table entry per plane, then for each plane an entry
// count and entries of op, offset (in rows of (width + 7) / 8 bytes) and values.
byte_vec offset_list(bool long_values, std::vector<std::uint32_t> table,
                     std::vector<std::vector<std::pair<std::int32_t, std::uint32_t>>> planes,
                     std::vector<std::vector<std::uint32_t>> values) {
    const auto field = [&](byte_vec& out, std::uint32_t v) {
        if (long_values)
            fixture::put_be32(out, v);
        else
            fixture::put_be16(out, v & 0xFFFF);
    };
    byte_vec out;
    for (auto& t : table) fixture::put_be32(out, t);
    for (std::size_t p = 0; p < planes.size(); ++p) {
        field(out, static_cast<std::uint32_t>(planes[p].size()));
        for (std::size_t e = 0; e < planes[p].size(); ++e) {
            field(out, static_cast<std::uint32_t>(planes[p][e].first));
            fixture::put_be32(out, planes[p][e].second);
            for (auto v : values.at(p * 8 + e)) field(out, v); // up to 8 entries a plane
        }
    }
    return out;
}

struct offset_list_case {
    const char* name;
    int method;
    std::uint32_t bits;
    shape s;
    byte_vec data;
    std::function<void(byte_vec&, const shape&)> expect; // from all 0x0F
};

std::vector<offset_list_case> offset_list_cases() {
    const int d = celflip::delta_method_long_offset_lists,
              e = celflip::delta_method_short_offset_lists;
    const shape s{40, 4, 2}; // offset rows of 5 bytes; row_bytes 6
    std::vector<std::vector<std::uint32_t>> values(16);
    // d, plane 0 only: a fill of 3 from row 1, byte 2; then values from row 0,
    // byte 4, whose last two bytes lie past the row; the later entry wins.
    values[0] = {0x11223344}, values[1] = {0xAABBCCDD, 0xEEFF0011};
    const byte_vec long_data = offset_list(true, {8, 0}, {{{3, 7}, {-2, 4}}}, values);
    // e, both planes: values down column 0, a fill from row 1, byte 4, and a
    // fill from the last row whose other rows are dropped; plane 1 a fill of
    // one row at an odd byte.
    values.assign(16, {});
    values[0] = {0x0102, 0x0304, 0x0506}, values[1] = {0xABCD}, values[2] = {0x7777};
    values[8] = {0x1234};
    const byte_vec short_data =
        offset_list(false, {8, 38}, {{{-3, 0}, {2, 9}, {5, 15}}, {{1, 3}}}, values);
    // XOR: two fills over the same bytes cancel where they overlap.
    values.assign(16, {});
    values[0] = {0xF0F0}, values[1] = {0xF0F0}, values[2] = {0x0101, 0x0202};
    const byte_vec xor_data = offset_list(false, {8, 0}, {{{4, 0}, {2, 5}, {-2, 11}}}, values);
    return {
        {"d", d, 0, s, long_data,
         [](byte_vec& b, const shape& s) {
             put(b, s, 0, 0, 4, {0xAA, 0xBB});
             put(b, s, 0, 1, 2, {0x11, 0x22, 0xEE, 0xFF});
             put(b, s, 0, 2, 2, {0x11, 0x22, 0x33, 0x44});
             put(b, s, 0, 3, 2, {0x11, 0x22, 0x33, 0x44});
         }},
        {"e", e, 0, s, short_data,
         [](byte_vec& b, const shape& s) {
             put(b, s, 0, 0, 0, {0x01, 0x02});
             put(b, s, 0, 1, 0, {0x03, 0x04});
             put(b, s, 0, 2, 0, {0x05, 0x06});
             put(b, s, 0, 3, 0, {0x77, 0x77});
             put(b, s, 0, 1, 4, {0xAB, 0xCD});
             put(b, s, 0, 2, 4, {0xAB, 0xCD});
             put(b, s, 1, 0, 3, {0x12, 0x34});
         }},
        {"e with XOR", e, celflip::anhd_bit_xor, s, xor_data,
         [](byte_vec& b, const shape& s) {
             put(b, s, 0, 0, 0, {0xFF, 0xFF});
             put(b, s, 0, 1, 0, {0x0F, 0x0F});
             put(b, s, 0, 2, 0, {0x0F, 0x0F});
             put(b, s, 0, 3, 0, {0xFF, 0xFF});
             put(b, s, 0, 2, 1, {0x0E, 0x0E});
             put(b, s, 0, 3, 1, {0xFD, 0x0D});
         }},
        // A long value in rows of 2 bytes keeps its first byte or two.
        {"d in rows of 2 bytes",
         d,
         0,
         {16, 2, 1},
         offset_list(true, {4}, {{{2, 1}}}, {{0xA1A2A3A4}}),
         [](byte_vec& b, const shape& s) {
             put(b, s, 0, 0, 1, {0xA1});
             put(b, s, 0, 1, 1, {0xA1});
         }},
    };
}

TEST(OffsetListDelta, ValuesGoDownFromOffsetsInUnpaddedRows) {
    for (const auto& c : offset_list_cases()) {
        SCOPED_TRACE(c.name);
        byte_vec want = filled(c.s, 0x0F);
        c.expect(want, c.s);
        EXPECT_EQ(apply(c.method, c.bits, c.data, c.s, filled(c.s, 0x0F)), want);
    }
}

// The interlace bit has no known meaning for these methods: refused, with
// the buffer as it was.
TEST(OffsetListDelta, TheInterlaceBitIsRefused) {
    const auto c = offset_list_cases()[0];
    for (int method :
         {celflip::delta_method_long_offset_lists, celflip::delta_method_short_offset_lists}) {
        byte_vec buf = filled(c.s, 0x0F);
        const auto status = decode(method, celflip::anhd_bit_interlace, c.data, c.s, buf);
        EXPECT_EQ(status.fault, celflip::decode_fault::unsupported);
        EXPECT_STREQ(status.detail, celflip::delta_interlaced);
        EXPECT_EQ(buf, filled(c.s, 0x0F));
    }
}

// ---- round trips through the encoders ----

struct variant {
    const char* name;
    int method;
    std::uint32_t bits;
    std::function<byte_vec(const byte_vec&, const byte_vec&, const shape&)> encode;
    int table_planes; // planes with a table entry each (0: no table)
    int offset_pitch; // bytes per 16-bit offset row (J, l), 0 when unlimited
};

std::vector<variant> variants() {
    using V = const byte_vec&;
    return {
        {"short", celflip::delta_method_short, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta3(b, a, s.width, s.height, s.planes);
         },
         8, 0},
        {"byte_vertical", celflip::delta_method_byte_vertical, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta5(b, a, s.width, s.height, s.planes);
         },
         16, 0},
        {"lists_word", celflip::delta_method_vertical_lists, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta7(b, a, s.width, s.height, s.planes, false);
         },
         8, 0},
        {"lists_long", celflip::delta_method_vertical_lists, celflip::anhd_bit_long_data,
         [](V b, V a, const shape& s) {
             return fixture::delta7(b, a, s.width, s.height, s.planes, true);
         },
         8, 0},
        {"inline_word", celflip::delta_method_vertical_inline, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta8(b, a, s.width, s.height, s.planes, false);
         },
         8, 0},
        {"inline_long", celflip::delta_method_vertical_inline, celflip::anhd_bit_long_data,
         [](V b, V a, const shape& s) {
             return fixture::delta8(b, a, s.width, s.height, s.planes, true);
         },
         8, 0},
        {"sculpt_store", celflip::delta_method_sculpt, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_j(b, a, s.width, s.height, s.planes, false);
         },
         0, -1},
        {"sculpt_xor", celflip::delta_method_sculpt, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_j(b, a, s.width, s.height, s.planes, true);
         },
         0, -1},
        {"method_l", celflip::delta_method_l, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_l(b, a, s.width, s.height, s.planes);
         },
         8, -2},
        // Methods d and e have a table entry for every plane the picture has.
        {"long_offset_lists", celflip::delta_method_long_offset_lists, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, true, false);
         },
         255, 0},
        {"long_offset_lists_xor", celflip::delta_method_long_offset_lists, celflip::anhd_bit_xor,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, true, true);
         },
         255, 0},
        {"short_offset_lists", celflip::delta_method_short_offset_lists, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, false, false);
         },
         255, 0},
        {"short_offset_lists_xor", celflip::delta_method_short_offset_lists, celflip::anhd_bit_xor,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, false, true);
         },
         255, 0},
    };
}

void PrintTo(const variant& v, std::ostream* os) {
    *os << v.name;
}

bool fits(const variant& v, const shape& s) {
    if (v.table_planes > 0 && s.planes > v.table_planes) return false;
    const int rb = fixture::row_bytes(s.width);
    if (v.offset_pitch == -1) // J: offset rows of 40 bytes, or (width + 7) / 8
        return (s.width < 320 ? 40 : (s.width + 7) / 8) * s.height <= 0x10000;
    if (v.offset_pitch == -2) return rb / 2 * s.height < 0xFFFF; // l: word offsets
    return true;
}

// Changes a frame in place: filled or noisy rectangles of bytes in one or all
// planes, a few scattered bytes, or everything.
void mutate(byte_vec& f, const shape& s, std::mt19937& rng) {
    const int rb = fixture::row_bytes(s.width);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int k = 1 + pick(3); k > 0; --k) {
        switch (pick(6)) {
        case 0:
            break;
        case 1:
        case 2: {
            const int y0 = pick(s.height), y1 = y0 + 1 + pick(s.height - y0);
            const int c0 = pick(rb), c1 = c0 + 1 + pick(rb - c0);
            const int p = pick(s.planes + 1); // s.planes: every plane
            const bool noise = pick(2) == 0;
            const auto value = static_cast<std::uint8_t>(rng());
            for (int q = 0; q < s.planes; ++q)
                if (p == s.planes || q == p)
                    for (int y = y0; y < y1; ++y)
                        for (int c = c0; c < c1; ++c)
                            f[at(s, q, y, c)] = noise ? static_cast<std::uint8_t>(rng()) : value;
            break;
        }
        case 3:
        case 4:
            for (int n = 1 + pick(4); n > 0; --n)
                f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
            break;
        default:
            for (auto& b : f) b = static_cast<std::uint8_t>(rng());
        }
    }
}

std::vector<byte_vec> frame_sequence(const shape& s, unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<byte_vec> frames{filled(s, 0)};
    mutate(frames[0], s, rng);
    while (static_cast<int>(frames.size()) < count) {
        frames.push_back(frames.back());
        mutate(frames.back(), s, rng);
    }
    return frames;
}

const shape round_trip_shapes[] =
    {
        {1, 1, 1},      {8, 3, 1},   {16, 5, 2},  {17, 7, 3},  {31, 4, 2},
        {48, 9, 5},     {100, 6, 4}, {288, 4, 2}, {320, 5, 3}, {328, 3, 2},
        {64, 300, 2},   {40, 2, 8},  {24, 3, 12}, // more planes than a table has entries
        {1600, 400, 1}, // long gaps for method 3, 40000 words of offsets for method l
};

class DeltaRoundTrip : public testing::TestWithParam<variant> {};

// Every frame after the first is decoded from the frame two back, as a double
// buffered player does, and must come out exactly as it went in, with no
// fault reported.
TEST_P(DeltaRoundTrip, RandomFrameSequencesDecodeToTheFramesThatWentIn) {
    const variant& v = GetParam();
    for (const shape& s : round_trip_shapes) {
        if (!fits(v, s)) continue;
        const int seeds = s.width * s.height > 100000 ? 1 : 6;
        for (int seed = 1; seed <= seeds; ++seed) {
            const auto frames = frame_sequence(s, static_cast<unsigned>(seed * 7919 + s.width), 8);
            std::vector<byte_vec> shown{frames[0]};
            for (std::size_t n = 1; n < frames.size(); ++n) {
                const std::size_t base = n >= 2 ? n - 2 : 0;
                const byte_vec data = v.encode(frames[base], frames[n], s);
                byte_vec next = shown[base];
                const auto status = decode(v.method, v.bits, data, s, next);
                shown.push_back(std::move(next));
                ASSERT_TRUE(status.ok())
                    << describe(s) << " seed " << seed << " frame " << n << ": "
                    << celflip::describe(status) << " in plane " << status.plane;
                ASSERT_EQ(shown[n], frames[n]) << describe(s) << " seed " << seed << " frame " << n;
            }
        }
    }
}

// ---- malformed data ----

// Each encoder writes every byte at most once, so any prefix of its data must
// leave each byte at its old or its new value: a decoder that reads a
// truncated op or group as something else shows up here. A prefix that lost
// any change must report an early end; the whole data decodes without fault.
TEST_P(DeltaRoundTrip, EveryPrefixLeavesEachByteOldOrNewAndReportsALoss) {
    const variant& v = GetParam();
    for (const shape& s : {shape{48, 6, 3}, shape{17, 9, 2}, shape{100, 5, 2}}) {
        const auto frames = frame_sequence(s, 5, 4);
        const byte_vec data = v.encode(frames[1], frames[3], s);
        for (std::size_t len = 0; len <= data.size(); ++len) {
            byte_vec buf = frames[1];
            const auto status =
                decode(v.method, v.bits,
                       byte_vec(data.begin(), data.begin() + static_cast<long>(len)), s, buf);
            for (std::size_t i = 0; i < buf.size(); ++i)
                ASSERT_TRUE(buf[i] == frames[1][i] || buf[i] == frames[3][i])
                    << describe(s) << " prefix " << len << " byte " << i;
            if (len == data.size()) {
                ASSERT_TRUE(status.ok()) << celflip::describe(status);
            } else if (buf != frames[3] || !status.ok()) {
                ASSERT_EQ(status.fault, celflip::decode_fault::ended_early)
                    << describe(s) << " prefix " << len;
            }
        }
    }
}

// A table entry past the data skips its plane and is reported in that plane;
// the other planes decode.
TEST(DeltaTables, PointersPastTheDataSkipTheirPlane) {
    const shape s{48, 6, 3};
    const byte_vec before = filled(s, 0x11), after = filled(s, 0x22);
    for (const variant& v : variants()) {
        if (v.table_planes == 0) continue;
        SCOPED_TRACE(v.name);
        const byte_vec good = v.encode(before, after, s);
        // Methods 7 and l have a second entry per plane (from entry 8 on); try both.
        std::vector<std::size_t> entries{0};
        if (v.method == celflip::delta_method_vertical_lists || v.method == celflip::delta_method_l)
            entries.push_back(8);
        const std::uint32_t unit = v.method == celflip::delta_method_l ? 2 : 1;
        for (std::size_t entry : entries)
            for (std::uint32_t bad : {static_cast<std::uint32_t>((good.size() + unit - 1) / unit),
                                      0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
                SCOPED_TRACE("entry " + std::to_string(entry) + " = " + std::to_string(bad));
                byte_vec data = good;
                for (int i = 0; i < 4; ++i)
                    data[4 * entry + i] = static_cast<std::uint8_t>(bad >> (24 - 8 * i));
                byte_vec got = before;
                const auto status = decode(v.method, v.bits, data, s, got);
                // A data list at the very end is empty: its plane's ops run
                // past it. Anywhere further, the offset itself is at fault.
                EXPECT_EQ(status.fault, celflip::decode_fault::ended_early);
                EXPECT_EQ(status.plane, 0);
                const bool data_list_at_end =
                    static_cast<std::uint64_t>(bad) * unit == good.size() &&
                    ((v.method == celflip::delta_method_vertical_lists && entry == 8) ||
                     (v.method == celflip::delta_method_l && entry == 0));
                EXPECT_STREQ(status.detail, data_list_at_end ? celflip::delta_runs_past
                                                             : celflip::delta_points_past);
                for (int y = 0; y < s.height; ++y)
                    for (int p = 0; p < s.planes; ++p)
                        for (int c = 0; c < fixture::row_bytes(s.width); ++c)
                            ASSERT_EQ(got[at(s, p, y, c)], p == 0 ? 0x11 : 0x22);
            }
    }
}

// Hand-made damage, one case per kind of fault and method, and the forms
// that only look odd: the status names the first fault and its plane.
struct damage_case {
    const char* name;
    int method;
    shape s;
    byte_vec data;
    celflip::decode_fault fault;
    const char* detail; // "" for none
    int plane;
};

std::vector<damage_case> damage_cases() {
    using celflip::decode_fault;
    const auto early = decode_fault::ended_early, none = decode_fault::none;
    const int m3 = celflip::delta_method_short, m5 = celflip::delta_method_byte_vertical,
              m7 = celflip::delta_method_vertical_lists, m8 = celflip::delta_method_vertical_inline,
              mj = celflip::delta_method_sculpt, ml = celflip::delta_method_l,
              md = celflip::delta_method_long_offset_lists,
              me = celflip::delta_method_short_offset_lists;
    const shape one{32, 2, 1}, two{32, 2, 2}; // 4 bytes a row: 2 word columns
    // A table of `entries` entries with the given ones set, then the bytes.
    auto table = [](std::size_t entries,
                    std::initializer_list<std::pair<std::size_t, std::uint32_t>> set,
                    std::initializer_list<std::uint8_t> rest) {
        std::vector<std::uint32_t> t(entries, 0);
        for (auto [entry, value] : set) t.at(entry) = value;
        return with_table(t, rest);
    };
    const char* const runs = celflip::delta_runs_past;
    return {
        // Deltas that change nothing.
        {"3: all offsets 0", m3, two, byte_vec(32, 0), none, "", -1},
        {"5: all offsets 0", m5, two, byte_vec(64, 0), none, "", -1},
        {"7: all offsets 0", m7, two, byte_vec(64, 0), none, "", -1},
        {"8: all offsets 0", m8, two, byte_vec(64, 0), none, "", -1},
        {"J: the end type alone", mj, two, {0x00, 0x00}, none, "", -1},
        {"J: a type not known here", mj, two, {0x00, 0x07}, none, "", -1},
        {"l: all offsets 0", ml, two, byte_vec(64, 0), none, "", -1},
        // End marks and empty lists at the very end of the data.
        {"3: end code in the last two bytes", m3, one, table(8, {{0, 32}}, {0xFF, 0xFF}), none, "",
         -1},
        {"7: empty data list for ops that take no items", m7, one,
         table(16, {{0, 64}, {8, 67}}, {0x01, 0x03, 0x00}), none, "", -1},
        {"l: end mark in the last two bytes", ml, one, table(16, {{0, 32}, {8, 32}}, {0xFF, 0xFF}),
         none, "", -1},
        // Damage.
        {"3: table cut short", m3, two, byte_vec(6, 0), early, celflip::delta_short_table, -1},
        {"3: no end code", m3, one, table(8, {{0, 32}}, {0x00, 0x01, 0xAB, 0xCD}), early, runs, 0},
        {"3: run cut short", m3, one, table(8, {{0, 32}}, {0xFF, 0xFE, 0x00, 0x02, 0xAB, 0xCD}),
         early, runs, 0},
        {"3: the first fault is named", m3, two, table(8, {{0, 32}, {1, 40}}, {0x00, 0x00, 0x12}),
         early, runs, 0},
        {"5: table cut short", m5, one, byte_vec(63, 0), early, celflip::delta_short_table, -1},
        {"5: no table", m5, one, {}, early, celflip::delta_short_table, -1},
        {"5: fewer columns than the row has", m5, two, table(16, {{1, 64}}, {0x00, 0x00, 0x00}),
         early, runs, 1},
        {"5: a same op past the last plane", m5, two,
         table(16, {{0, 64}}, {0x01, 0x00, 0x05, 0xEE}), decode_fault::malformed,
         celflip::delta_writes_past, 0},
        {"7: table cut short", m7, one, byte_vec(35, 0), early, celflip::delta_short_table, -1},
        {"7: an item cut short", m7, one, table(16, {{0, 64}, {8, 66}}, {0x01, 0x81, 0xAB}), early,
         runs, 0},
        {"8: a column missing", m8, one, table(16, {{0, 64}}, {0x00, 0x01, 0x80, 0x01, 0xAB, 0xCD}),
         early, runs, 0},
        {"8: the second plane's offset past the data", m8, two, table(16, {{1, 64}}, {}), early,
         celflip::delta_points_past, 1},
        {"J: no end type",
         mj,
         one,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xAB, 0x00},
         early,
         runs,
         -1},
        {"J: empty", mj, one, {}, early, runs, -1},
        {"J: a block cut short",
         mj,
         two,
         {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xAB},
         early,
         runs,
         -1},
        {"l: no end mark", ml, one,
         table(16, {{0, 32}, {8, 33}}, {0xAB, 0xCD, 0x00, 0x00, 0x00, 0x01}), early, runs, 0},
        {"l: data list at the end, an op that needs a word", ml, one,
         table(16, {{0, 35}, {8, 32}}, {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}), early, runs, 0},
        // Methods d and e: one table entry per plane the picture has.
        {"d: all offsets 0", md, two, byte_vec(8, 0), none, "", -1},
        {"e: an entry count of 0", me, one, table(1, {{0, 4}}, {0x00, 0x00}), none, "", -1},
        {"d: a fill below the last row", md, one,
         table(1, {{0, 4}}, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 40, 0xAB, 0xCD, 0xEF, 0x01}), none,
         "", -1},
        {"d: table cut short", md, two, byte_vec(7, 0), early, celflip::delta_short_table, -1},
        {"e: the entry count cut short", me, one, table(1, {{0, 4}}, {0x00}), early, runs, 0},
        {"e: fewer entries than counted", me, one,
         table(1, {{0, 4}}, {0x00, 0x02, 0x00, 0x01, 0, 0, 0, 0, 0xAB, 0xCD}), early, runs, 0},
        {"d: values cut short", md, one,
         table(1, {{0, 4}}, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 1, 2, 3, 4}), early,
         runs, 0},
        {"e: the second plane's list past the data", me, two, table(2, {{1, 8}}, {}), early,
         celflip::delta_points_past, 1},
    };
}

TEST(DeltaDamage, TheFirstFaultIsNamedWithItsPlane) {
    for (const auto& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        byte_vec buf = filled(c.s, 0);
        const auto status = decode(c.method, 0, c.data, c.s, buf);
        EXPECT_EQ(status.fault, c.fault) << celflip::describe(status);
        EXPECT_STREQ(status.detail, c.detail);
        EXPECT_EQ(status.plane, c.plane);
    }
}

// Random damage to good data, random bytes, and data made for a bigger
// picture. That the decoder stays inside its buffers only the sanitizer build
// can check; here every outcome must be a fault of the data (never
// "unsupported"), named, in a plane the picture has, and the undamaged data
// with its own geometry must decode to its frame without fault.
TEST_P(DeltaRoundTrip, DamagedDataStaysInsideTheBuffersUnderTheSanitizer) {
    const variant& v = GetParam();
    std::mt19937 rng(1234);
    const shape big{64, 12, 4};
    const shape smaller[] = {{64, 12, 4}, {48, 5, 3}, {16, 12, 4}, {64, 1, 1}, {1, 1, 1}};
    for (int round = 0; round < 400; ++round) {
        const auto frames = frame_sequence(big, static_cast<unsigned>(round), 2);
        byte_vec data = v.encode(frames[0], frames[1], big);
        switch (round % 4) {
        case 0:
            break; // a good delta, only the geometry may be wrong
        case 1:
            for (int n = 1 + static_cast<int>(rng() % 8); n > 0; --n)
                data[rng() % data.size()] = static_cast<std::uint8_t>(rng());
            break;
        case 2:
            data.resize(rng() % (data.size() + 1));
            for (auto& b : data)
                if (rng() % 16 == 0) b = static_cast<std::uint8_t>(rng() % 2 ? 0xFF : 0x80);
            break;
        default:
            data.resize(rng() % 300);
            for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        }
        const shape& s = smaller[round % std::size(smaller)];
        const bool intact = round % 4 == 0 && round % std::size(smaller) == 0;
        byte_vec buf = intact ? frames[0] : filled(s, 0);
        const auto status = decode(v.method, v.bits, data, s, buf);
        ASSERT_NE(status.fault, celflip::decode_fault::unsupported) << "round " << round;
        ASSERT_TRUE(status.ok() || *status.detail != '\0') << "round " << round;
        ASSERT_GE(status.plane, -1) << "round " << round;
        ASSERT_LT(status.plane, s.planes) << "round " << round;
        if (intact) {
            ASSERT_TRUE(status.ok()) << "round " << round << ": " << celflip::describe(status);
            ASSERT_EQ(buf, frames[1]) << "round " << round;
        }
    }
}

// A buffer too small for the geometry is left alone, and that is reported.
TEST_P(DeltaRoundTrip, BufferSmallerThanTheGeometryIsUntouched) {
    const variant& v = GetParam();
    const shape s{32, 4, 2};
    const byte_vec before = filled(s, 0x11), after = filled(s, 0x22);
    const byte_vec data = v.encode(before, after, s);
    byte_vec buf(before.begin(), before.end() - 1);
    const byte_vec start = buf;
    const auto status =
        celflip::decode_delta(data, v.method, v.bits, buf, {s.width, s.height, s.planes});
    EXPECT_EQ(buf, start);
    EXPECT_EQ(status.fault, celflip::decode_fault::malformed);
    EXPECT_STREQ(status.detail, celflip::delta_small_buffer);
}

INSTANTIATE_TEST_SUITE_P(Methods, DeltaRoundTrip, testing::ValuesIn(variants()),
                         [](const testing::TestParamInfo<variant>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
