// The standalone decoders of the ILBM variants: per-line palettes (SHAM, CTBL,
// PCHG), RGBN/RGB8, DEEP, ACBM, PBM and true-colour planes of 24 to 64.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/image.h"
#include "decode/acbm.h"
#include "decode/deep.h"
#include "decode/line_palettes.h"
#include "decode/pbm.h"
#include "decode/rgbn.h"
#include "iff/formats.h"
#include "render/cydraw.h"
#include "render/indexes.h"
#include "support/bmp_reader.h"
#include "support/iff_writer.h"
#include "support/variant_writer.h"

namespace {

using namespace celflip;
using fixture::byte_vec;

// A record the renderer can draw from: its rows in order, inside the picture,
// each indexing into the changes.
bool usable(const line_palettes& lines, std::int32_t height) {
    std::int32_t last_row = -1;
    std::uint32_t last_first = 0;
    for (const row_start& r : lines.rows) {
        if (r.row <= last_row || r.row >= height || r.first < last_first ||
            r.first >= lines.changes.size())
            return false;
        last_row = r.row;
        last_first = r.first;
    }
    return lines.height == height;
}

constexpr std::uint8_t unwritten = 0xEE;

// A BMP pixel array pre-filled with a marker, so unwritten bytes show.
struct picture {
    int width, height;
    byte_vec pixels;
    picture(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(bmp_stride(w) * h), unwritten) {}

    std::array<int, 3> at(int x, int y) const { // red, green, blue
        const auto p = fixture::pixel_array_at(pixels, width, height, x, y);
        return {p.r, p.g, p.b};
    }
    // A target drawing into the pixels as a w x h picture (the picture's own
    // size unless given).
    celflip::pixel_target target(int w = -1, int h = -1) {
        return fixture::bmp_target(pixels, w < 0 ? width : w, h < 0 ? height : h);
    }
    bool padding_untouched() const {
        for (int y = 0; y < height; ++y)
            for (auto i = 3 * width; i < bmp_stride(width); ++i)
                if (pixels[static_cast<std::size_t>(y * bmp_stride(width) + i)] != unwritten)
                    return false;
        return true;
    }
};

using colour3 = std::array<int, 3>;

// The indexes of a w x h picture, laid out as a frame of indexes (empty when
// `indexes` is too short).
celflip::pixel_target index_target(byte_vec& indexes, int w, int h) {
    return make_target(indexes, celflip::pixel_format::indexes, *make_geometry(w, h));
}

// A true-colour planar picture drawn into the picture's BMP array.
bool draw_true_colour(bytes planar, int w, int h, int planes, picture& p) {
    return celflip::cydraw(planar, *make_geometry(w, h, planes), image_state{}, {}, p.target());
}
constexpr colour3 none{unwritten, unwritten, unwritten};

rgb reg(int r, int g, int b) {
    return {r, g, b};
}
bool same(const rgb& a, const rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The register set of every row, starting from `base`.
std::vector<palette_table> rows_of(const line_palettes& lines, palette_table base = {}) {
    std::vector<palette_table> out;
    for (std::int32_t y = 0; y < lines.height; ++y) {
        apply_line_changes(lines, y, base);
        out.push_back(base);
    }
    return out;
}

// Runs `decode` on every prefix and on single-byte corruptions of `data`; the
// sanitizer build catches any read or write out of bounds.
template <class Decode> void survives_damage(const byte_vec& data, Decode decode) {
    for (std::size_t n = 0; n <= data.size(); ++n) decode(bytes(data.data(), n));
    for (std::size_t i = 0; i < data.size(); ++i)
        for (std::uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
            byte_vec bad = data;
            bad[i] = v;
            decode(bytes(bad));
        }
}

// ---------------------------------------------------------------- PCHG

TEST(Pchg, SmallChangesFromTheWorkedExample) {
    const byte_vec data{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x01,
                        0x00, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0xA0, 0x00, 0x00, 0x00,
                        0x01, 0x01, 0x1F, 0x00, 0x10, 0xF0, 0x01, 0x00, 0x10, 0x0F};
    line_palettes lines;
    ASSERT_TRUE(parse_pchg(data, 4, lines).ok());
    palette_table base{};
    base[1] = reg(1, 2, 3);
    const auto rows = rows_of(lines, base);
    EXPECT_TRUE(same(rows[0][1], reg(255, 0, 0)));
    EXPECT_TRUE(same(rows[0][17], reg(0, 255, 0)));
    EXPECT_TRUE(same(rows[1][1], reg(255, 0, 0)));
    EXPECT_TRUE(same(rows[2][1], reg(0, 0, 255)));
    EXPECT_TRUE(same(rows[3][1], reg(0, 0, 255)));
    EXPECT_TRUE(same(rows[3][17], reg(0, 255, 0)));
    // The fixture writer produces the same bytes.
    EXPECT_EQ(fixture::pchg_data(fixture::pchg_kind::small, 0, 3,
                                 {{0, {{1, 0xF00}, {17, 0x0F0}}}, {2, {{1, 0x00F}}}}),
              data);
}

TEST(Pchg, BigChangesAreAlphaRedBlueGreenAndDropRegistersAbove255) {
    const byte_vec data{0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02,
                        0x00, 0x01, 0x00, 0x05, 0x01, 0x2C, 0x00, 0x02,
                        0x00, 0x00, 0x00, 0x02, 0x40, 0x00, 0x00, 0x00, // mask: line 1
                        0x00, 0x02,                                     // 2 changes
                        0x00, 0x05, 0x00, 0xFF, 0x80, 0x40,             // reg 5 -> (FF, 40, 80)
                        0x01, 0x2C, 0x00, 0xFF, 0xFF, 0xFF};            // reg 300: no such register
    line_palettes lines;
    ASSERT_TRUE(parse_pchg(data, 2, lines).ok());
    const auto rows = rows_of(lines);
    EXPECT_TRUE(same(rows[0][5], reg(0, 0, 0)));
    EXPECT_TRUE(same(rows[1][5], reg(0xFF, 0x40, 0x80)));
    EXPECT_EQ(lines.changes.size(), 1u);
    EXPECT_EQ(fixture::pchg_data(fixture::pchg_kind::big, 0, 2,
                                 {{1, {{5, 0x00FF4080}, {300, 0x00FFFFFF}}}}),
              data);
}

TEST(Pchg, LinesAboveThePictureApplyBeforeRowZeroAndLinesBelowAreDropped) {
    // Lines -2, -1 and 0 all set register 3; line 0's own change wins. Line 2 is
    // past a 2-row picture.
    const auto data = fixture::pchg_data(
        fixture::pchg_kind::small, -2, 5,
        {{-2, {{3, 0x100}, {4, 0x00F}}}, {-1, {{3, 0x200}}}, {0, {{3, 0x300}}}, {2, {{4, 0xFFF}}}});
    line_palettes lines;
    ASSERT_TRUE(parse_pchg(data, 2, lines).ok());
    const auto rows = rows_of(lines);
    EXPECT_TRUE(same(rows[0][3], reg(0x33, 0, 0)));
    EXPECT_TRUE(same(rows[1][4], reg(0, 0, 0xFF)));
    EXPECT_EQ(lines.changes.size(), 4u);
}

TEST(Pchg, TheMaskDecidesNotChangedLines) {
    auto data = fixture::pchg_data(fixture::pchg_kind::small, 0, 3,
                                   {{0, {{1, 0xF00}}}, {1, {{1, 0x0F0}}}, {2, {{1, 0x00F}}}});
    data[9] = 2; // ChangedLines says 2; three mask bits are set
    line_palettes lines;
    ASSERT_TRUE(parse_pchg(data, 3, lines).ok());
    EXPECT_TRUE(same(rows_of(lines)[2][1], reg(0, 0, 0xFF)));
}

TEST(Pchg, UnpacksTheWorkedHuffmanExample) {
    const byte_vec tree{0x01, 0x01, 0x00, 0xFF, 0x01, 0x00, 0xFF, 0xFC};
    const byte_vec packed{0x38, 0x00, 0x00, 0x00};
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(pchg_unpack(tree, packed, 5, out).ok());
    EXPECT_EQ(out, (byte_vec{0x00, 0x00, 0xFF, 0x01, 0x00}));
}

TEST(Pchg, HuffmanPackedChunksGiveTheSameChangesAsPlainOnes) {
    struct example {
        fixture::pchg_kind kind;
        std::vector<fixture::pchg_line> lines;
    };
    const std::vector<example> cases{
        {fixture::pchg_kind::small,
         {{0, {{0, 0x123}, {17, 0x456}}}, {3, {{2, 0xABC}}}, {7, {{31, 0xFFF}, {0, 0x000}}}}},
        {fixture::pchg_kind::big,
         {{1, {{0, 0x00102030}, {255, 0xFF405060}}}, {6, {{128, 0x00A0B0C0}}}}},
    };
    for (const auto& c : cases) {
        line_palettes plain, packed;
        ASSERT_TRUE(parse_pchg(fixture::pchg_data(c.kind, 0, 8, c.lines), 8, plain).ok());
        ASSERT_TRUE(parse_pchg(fixture::pchg_data(c.kind, 0, 8, c.lines, true), 8, packed).ok());
        ASSERT_EQ(plain.changes.size(), packed.changes.size());
        EXPECT_EQ(plain.rows, packed.rows);
        for (std::size_t i = 0; i < plain.changes.size(); ++i) {
            EXPECT_EQ(plain.changes[i].reg, packed.changes[i].reg);
            EXPECT_TRUE(same(plain.changes[i].colour, packed.changes[i].colour));
        }
    }
}

TEST(Pchg, FaultsAreReportedByKind) {
    const auto good = fixture::pchg_data(fixture::pchg_kind::small, 0, 2, {{1, {{1, 0xF00}}}});
    auto with = [&](std::size_t at, std::uint8_t v) {
        byte_vec d = good;
        d[at] = v;
        return d;
    };
    const struct {
        byte_vec data;
        decode_fault fault;
    } cases[] = {
        {byte_vec(good.begin(), good.begin() + 19), decode_fault::ended_early}, // header
        {byte_vec(good.begin(), good.begin() + 23), decode_fault::ended_early}, // mask
        {byte_vec(good.begin(), good.end() - 1), decode_fault::ended_early},    // record
        {with(1, 2), decode_fault::unsupported},                                // compression
        {with(3, 0), decode_fault::malformed},                                  // no size flag
        {with(3, 3), decode_fault::malformed},                                  // both flags
    };
    for (const auto& c : cases) {
        line_palettes lines;
        EXPECT_EQ(parse_pchg(c.data, 2, lines).fault, c.fault);
        EXPECT_TRUE(usable(lines, 2)); // still a usable record
    }
}

// Each chunk costs memory in proportion to its own data, not to the
// picture's height: a few bytes against the tallest picture hold a few
// changes and index a few rows.
TEST(LinePalettes, ARecordHoldsNoMoreThanItsChunk) {
    constexpr std::int32_t tallest = 65535;
    for (std::size_t size : {0u, 2u, 8u, 20u, 40u}) {
        const byte_vec data(size, 0);
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
            line_palettes lines;
            if (kind == 0) parse_sham(data, tallest, false, lines);
            if (kind == 1) parse_ctbl(data, tallest, lines);
            if (kind == 2) parse_pchg(data, tallest, lines);
            EXPECT_TRUE(usable(lines, tallest));
            EXPECT_LE(lines.changes.size(), size / 2);
            EXPECT_LE(lines.rows.capacity(), size / 2 + 1);
        }
    }
}

TEST(Pchg, BrokenHuffmanDataEndsCleanly) {
    std::vector<std::uint8_t> out;
    // A root whose right branch points before the tree.
    EXPECT_EQ(pchg_unpack(byte_vec{0xFF, 0xF0}, byte_vec{0xFF}, 4, out).fault,
              decode_fault::malformed);
    // A root whose right branch points at itself only eats bits.
    EXPECT_EQ(pchg_unpack(byte_vec{0x01, 0x41, 0xFF, 0xFF}, byte_vec(64, 0xFF), 4, out).fault,
              decode_fault::ended_early);
    // A huge announced size with little data allocates no more than the bits allow.
    EXPECT_EQ(pchg_unpack(byte_vec{0x01, 0x41, 0x00, 0x42}, byte_vec(4, 0), 0xFFFFFFFF, out).fault,
              decode_fault::ended_early);
    EXPECT_EQ(out.size(), 32u);
    EXPECT_EQ(pchg_unpack(byte_vec{0x01}, byte_vec{0}, 1, out).fault, decode_fault::malformed);

    const auto packed = fixture::pchg_data(fixture::pchg_kind::big, -3, 40,
                                           {{-3, {{1, 0x11223344}}}, {5, {{2, 0x55667788}}}}, true);
    survives_damage(packed, [](bytes d) {
        line_palettes lines;
        parse_pchg(d, 16, lines);
        rows_of(lines);
    });
}

// ---------------------------------------------------------------- SHAM, CTBL

std::vector<std::uint16_t> table_with(std::uint16_t reg0, std::uint16_t reg15) {
    std::vector<std::uint16_t> t(16, 0x000);
    t[0] = reg0;
    t[15] = reg15;
    return t;
}

TEST(Sham, TablesCoverRowsOrPairsOfRows) {
    const struct {
        int tables, height;
        bool lace;
        std::vector<int> table_of_row; // which table each row shows
    } cases[] = {
        {4, 4, false, {0, 1, 2, 3}},             // one per row
        {4, 3, true, {0, 1, 2}},                 // more tables than rows: still one per row
        {2, 4, false, {0, 0, 1, 1}},             // height / 2: pairs, whatever LACE says
        {3, 8, false, {0, 1, 2, 2, 2, 2, 2, 2}}, // fits neither: LACE clear, per row
        {3, 8, true, {0, 0, 1, 1, 2, 2, 2, 2}},  // fits neither: LACE set, pairs
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::uint16_t>> tables;
        for (int t = 0; t < c.tables; ++t)
            tables.push_back(table_with(static_cast<std::uint16_t>(t + 1), 0xF00));
        line_palettes lines;
        ASSERT_TRUE(parse_sham(fixture::sham_data(tables, 7), c.height, c.lace, lines).ok());
        const auto rows = rows_of(lines);
        for (int y = 0; y < c.height; ++y) {
            const int t = c.table_of_row[static_cast<std::size_t>(y)];
            EXPECT_TRUE(same(rows[static_cast<std::size_t>(y)][0], reg(0, 0, (t + 1) * 17)))
                << "tables " << c.tables << " height " << c.height << " row " << y;
            EXPECT_TRUE(same(rows[static_cast<std::size_t>(y)][15], reg(255, 0, 0)));
        }
    }
}

TEST(Sham, ShortChunksEndEarly) {
    line_palettes lines;
    EXPECT_EQ(parse_sham(byte_vec(33, 0), 2, false, lines).fault, decode_fault::ended_early);
    EXPECT_EQ(parse_sham(byte_vec(34, 0), -1, false, lines).fault, decode_fault::malformed);
}

TEST(Ctbl, OneTablePerRowOfSixteenOrMoreColours) {
    line_palettes lines;
    // 16 colours a row.
    ASSERT_TRUE(parse_ctbl(fixture::ctbl_data({table_with(0xFFF, 0x00F), table_with(0x0F0, 0x000)}),
                           2, lines)
                    .ok());
    auto rows = rows_of(lines);
    EXPECT_TRUE(same(rows[0][0], reg(255, 255, 255)));
    EXPECT_TRUE(same(rows[0][15], reg(0, 0, 255)));
    EXPECT_TRUE(same(rows[1][0], reg(0, 255, 0)));
    // 32 colours a row.
    std::vector<std::uint16_t> wide(32, 0);
    wide[31] = 0x123;
    ASSERT_TRUE(parse_ctbl(fixture::ctbl_data({wide}), 1, lines).ok());
    EXPECT_TRUE(same(rows_of(lines)[0][31], reg(0x11, 0x22, 0x33)));
    // Fewer tables than rows: the last one stays.
    EXPECT_EQ(parse_ctbl(fixture::ctbl_data({table_with(0xFFF, 0)}), 3, lines).fault,
              decode_fault::ended_early);
    rows = rows_of(lines);
    EXPECT_TRUE(same(rows[2][0], reg(255, 255, 255)));
}

TEST(LinePalettes, HalfBriteFollowsTheCurrentRegisters) {
    const auto data = fixture::pchg_data(fixture::pchg_kind::small, 0, 2, {{1, {{5, 0xFE8}}}});
    line_palettes lines;
    ASSERT_TRUE(parse_pchg(data, 2, lines).ok());
    palette_table regs{};
    regs[5] = reg(10, 20, 30);
    regs[37] = reg(1, 1, 1); // a stored entry 37 is not what the hardware shows
    apply_line_changes(lines, 0, regs);
    refresh_half_brite(regs);
    EXPECT_TRUE(same(regs[37], reg(5, 10, 15)));
    apply_line_changes(lines, 1, regs);
    refresh_half_brite(regs);
    EXPECT_TRUE(same(regs[37], reg(0x7F, 0x77, 0x44)));
}

// ---------------------------------------------------------------- RGBN, RGB8

TEST(Rgbn, WorkedExamplesWithRunsAcrossRows) {
    // 2 red, 20 green, 300 blue: 322 pixels, 7 a row.
    const byte_vec rgbn{0xF0, 0x0A, 0x0F, 0x00, 0x14, 0x00, 0xF0, 0x00, 0x01, 0x2C};
    picture p(7, 46);
    ASSERT_TRUE(decode_rgbn(rgbn, rgbn_form::rgbn, p.target(7, 46)).ok());
    EXPECT_EQ(p.at(1, 0), (colour3{255, 0, 0}));
    EXPECT_EQ(p.at(2, 0), (colour3{0, 255, 0}));
    EXPECT_EQ(p.at(0, 3), (colour3{0, 255, 0})); // pixel 21
    EXPECT_EQ(p.at(1, 3), (colour3{0, 0, 255})); // pixel 22
    EXPECT_EQ(p.at(6, 45), (colour3{0, 0, 255}));
    EXPECT_TRUE(p.padding_untouched());

    const byte_vec rgb8{0xFF, 0x80, 0x00, 0x81, 0x00, 0xFF, 0x00, 0x03};
    picture q(2, 2);
    ASSERT_TRUE(decode_rgbn(rgb8, rgbn_form::rgb8, q.target(2, 2)).ok());
    EXPECT_EQ(q.at(0, 0), (colour3{255, 128, 0}));
    EXPECT_EQ(q.at(1, 0), (colour3{0, 255, 0}));
    EXPECT_EQ(q.at(1, 1), (colour3{0, 255, 0}));
    EXPECT_TRUE(q.padding_untouched());
}

TEST(Rgbn, CountsZeroLongAndShort) {
    using fixture::append;
    byte_vec body = fixture::rgb8_item({1, 2, 3}, 0); // final count 0: covers nothing
    append(body, fixture::rgb8_item({9, 9, 9}, 2));
    append(body, fixture::rgb8_item({4, 5, 6}, 1000)); // longer than the picture: cut
    picture p(3, 1);
    ASSERT_TRUE(decode_rgbn(body, rgbn_form::rgb8, p.target(3, 1)).ok());
    EXPECT_EQ(p.at(0, 0), (colour3{9, 9, 9}));
    EXPECT_EQ(p.at(2, 0), (colour3{4, 5, 6}));

    // Body ends after 2 of 3 pixels: those are drawn, the last is left alone.
    picture q(3, 1);
    EXPECT_EQ(decode_rgbn(fixture::rgbn_item(0xABC, 2), rgbn_form::rgbn, q.target(3, 1)).fault,
              decode_fault::ended_early);
    EXPECT_EQ(q.at(1, 0), (colour3{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(q.at(2, 0), none);

    picture r(4, 4);
    EXPECT_EQ(r.target(4, 5).width, 0); // a pixel array too short for the picture gives no target
    survives_damage(body, [](bytes d) {
        picture s(3, 2);
        decode_rgbn(d, rgbn_form::rgbn, s.target(3, 2));
        decode_rgbn(d, rgbn_form::rgb8, s.target(3, 2));
    });
}

// ---------------------------------------------------------------- DEEP

deep_state deep(int w, int h, int compression,
                const std::vector<std::array<std::uint16_t, 2>>& elements) {
    deep_state s;
    EXPECT_TRUE(read_dgbl(fixture::dgbl_data(w, h, compression), s).ok());
    EXPECT_TRUE(read_dpel(fixture::dpel_data(elements), s).ok());
    return s;
}

const std::vector<std::array<std::uint16_t, 2>> rgb888{{1, 8}, {2, 8}, {3, 8}};

TEST(Deep, WorkedExamples) {
    // Uncompressed, exactly as the chunks are laid out in a file.
    deep_state s;
    ASSERT_TRUE(read_dgbl(byte_vec{0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01}, s).ok());
    ASSERT_TRUE(read_dpel(byte_vec{0, 0, 0, 3, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8}, s).ok());
    picture p(2, 1);
    ASSERT_TRUE(decode_dbod(byte_vec{0xFF, 0, 0, 0, 0xFF, 0}, s, p.target()).ok());
    EXPECT_EQ(p.at(0, 0), (colour3{255, 0, 0}));
    EXPECT_EQ(p.at(1, 0), (colour3{0, 255, 0}));
    EXPECT_TRUE(p.padding_untouched());

    // Run-length: 2 literal pixels, a -128 that does nothing, then 3 copies
    // running on into row 2.
    const deep_state r = deep(3, 2, deep_compression_runlength, rgb888);
    picture q(3, 2);
    EXPECT_EQ(decode_dbod(byte_vec{0x01, 0xFF, 0, 0, 0, 0xFF, 0, 0x80, 0xFE, 0x80, 0x80, 0x80}, r,
                          q.target())
                  .fault,
              decode_fault::ended_early); // 5 of 6 pixels
    EXPECT_EQ(q.at(1, 0), (colour3{0, 255, 0}));
    EXPECT_EQ(q.at(2, 0), (colour3{128, 128, 128}));
    EXPECT_EQ(q.at(1, 1), (colour3{128, 128, 128}));
    EXPECT_EQ(q.at(2, 1), none);

    // TVDC: one red element-row 11 02 30 with table 0, 1, 2, -1.
    deep_state t = deep(6, 1, deep_compression_tvdc, {{1, 8}});
    std::array<std::int16_t, 16> table{0, 1, 2, -1};
    ASSERT_TRUE(read_tvdc(fixture::tvdc_data(table), t).ok());
    picture v(6, 1);
    ASSERT_TRUE(decode_dbod(byte_vec{0x11, 0x02, 0x30}, t, v.target()).ok());
    const int reds[] = {1, 2, 2, 2, 2, 1};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(v.at(x, 0), (colour3{reds[x], 0, 0}));

    // An entry of 256 adds nothing but is no run code: nibbles 1 4 2 4 4 4 give 1 1 3 3 3 3.
    table[4] = 256;
    ASSERT_TRUE(read_tvdc(fixture::tvdc_data(table), t).ok());
    ASSERT_TRUE(decode_dbod(byte_vec{0x14, 0x24, 0x44}, t, v.target()).ok());
    EXPECT_EQ(v.at(2, 0), (colour3{3, 0, 0}));
}

TEST(Deep, ElementLayouts) {
    const struct {
        std::vector<std::array<std::uint16_t, 2>> elements;
        byte_vec pixel;
        colour3 expected;
    } cases[] = {
        {{{3, 8}, {2, 8}, {1, 8}}, {1, 2, 3}, {3, 2, 1}},               // stored BGR
        {{{1, 8}, {2, 8}, {3, 8}, {4, 4}}, {1, 2, 3, 0xF0}, {1, 2, 3}}, // RGBA 8:8:8:4
        {{{4, 8}, {1, 16}, {2, 16}, {3, 16}},
         {9, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC},
         {0x12, 0x56, 0x9A}},                                         // 16-bit: high byte
        {{{1, 4}, {2, 4}, {3, 4}}, {0xA5, 0xF0}, {0xAA, 0x55, 0xFF}}, // 4:4:4 in 2 bytes
        {{{1, 5}, {2, 6}, {3, 5}}, {0xF8, 0x1F}, {0xFF, 0x00, 0xFF}}, // 5:6:5 unaligned
        {{{2, 8}, {9, 1}}, {0x40, 0x80}, {0, 0x40, 0}},               // missing red, blue
    };
    for (const auto& c : cases) {
        const deep_state s = deep(1, 1, deep_compression_none, c.elements);
        EXPECT_EQ(s.pixel_bytes, c.pixel.size());
        picture p(1, 1);
        ASSERT_TRUE(decode_dbod(c.pixel, s, p.target()).ok());
        EXPECT_EQ(p.at(0, 0), c.expected);
    }
}

TEST(Deep, CompressionsAgreeOnARectangleClippedToTheDisplay) {
    // A 3x3 rectangle at (-1, 1) on a 3x3 display: its left column and its
    // bottom row fall outside; display row 0 is never touched.
    std::vector<std::vector<std::uint8_t>> red{{10, 11, 11}, {20, 20, 20}, {30, 31, 32}};
    std::vector<std::vector<std::uint8_t>> green{{1, 2, 3}, {3, 2, 1}, {0, 0, 0}};
    byte_vec chunky, rows_of_elements;
    std::vector<std::vector<std::uint8_t>> element_rows;
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < 3; ++x) {
            chunky.push_back(green[y][x]);
            chunky.push_back(red[y][x]);
        }
        element_rows.push_back(green[y]);
        element_rows.push_back(red[y]);
    }
    // 257 works as +1: only the low 8 bits of an entry are added.
    const std::array<std::int16_t, 16> table{0,  257, 2,   3,   -1, -2, 10, 20,
                                             30, -10, -19, -30, 5,  -5, 11, -11};
    const struct {
        std::uint16_t compression;
        byte_vec body;
    } cases[] = {
        {deep_compression_none, chunky},
        {deep_compression_runlength, fixture::deep_runlength(chunky, 2)},
        {deep_compression_tvdc, fixture::tvdc_encode(element_rows, table)},
    };
    for (const auto& c : cases) {
        deep_state s = deep(3, 3, c.compression, {{2, 8}, {1, 8}});
        ASSERT_TRUE(read_tvdc(fixture::tvdc_data(table), s).ok());
        ASSERT_TRUE(read_dloc(fixture::dloc_data(3, 3, -1, 1), s).ok());
        picture p(3, 3);
        ASSERT_TRUE(decode_dbod(c.body, s, p.target()).ok()) << c.compression;
        for (int x = 0; x < 3; ++x) EXPECT_EQ(p.at(x, 0), none);
        EXPECT_EQ(p.at(0, 1), (colour3{11, 2, 0})) << c.compression;
        EXPECT_EQ(p.at(1, 1), (colour3{11, 3, 0}));
        EXPECT_EQ(p.at(2, 1), none);
        EXPECT_EQ(p.at(0, 2), (colour3{20, 2, 0}));
        EXPECT_EQ(p.at(1, 2), (colour3{20, 1, 0}));
        EXPECT_TRUE(p.padding_untouched());
    }
}

TEST(Deep, RefusalsAndDamage) {
    const struct {
        std::uint16_t compression;
        std::vector<std::array<std::uint16_t, 2>> elements;
        bool tvdc;
        decode_fault fault;
    } cases[] = {
        {deep_compression_huffman, rgb888, false, decode_fault::unsupported},
        {deep_compression_dynamic_huffman, rgb888, false, decode_fault::unsupported},
        {deep_compression_jpeg, rgb888, false, decode_fault::unsupported},
        {9, rgb888, false, decode_fault::unsupported},
        {deep_compression_tvdc, rgb888, false, decode_fault::malformed},
        {deep_compression_tvdc, {{1, 16}}, true, decode_fault::unsupported},
    };
    for (const auto& c : cases) {
        deep_state s = deep(2, 2, c.compression, c.elements);
        if (c.tvdc) {
            ASSERT_TRUE(read_tvdc(byte_vec(32, 0), s).ok());
        }
        picture p(2, 2);
        EXPECT_EQ(decode_dbod(byte_vec(64, 0x11), s, p.target()).fault, c.fault);
        EXPECT_EQ(p.at(0, 0), none);
    }
    deep_state no_dpel;
    ASSERT_TRUE(read_dgbl(fixture::dgbl_data(1, 1, 0), no_dpel).ok());
    picture p(1, 1);
    EXPECT_EQ(decode_dbod(byte_vec(3, 0), no_dpel, p.target()).fault, decode_fault::malformed);
    EXPECT_EQ(read_dpel(fixture::dpel_data({{1, 0}}), no_dpel).fault, decode_fault::malformed);
    EXPECT_EQ(read_dpel(byte_vec{0xFF, 0xFF, 0xFF, 0xFF, 0, 1}, no_dpel).fault,
              decode_fault::ended_early);
    EXPECT_EQ(read_dgbl(byte_vec(7, 0), no_dpel).fault, decode_fault::ended_early);

    const std::array<std::int16_t, 16> table{0, 1, -1, 5};
    for (std::uint16_t compression : {0, 1, 5}) {
        deep_state s = deep(4, 3, compression, {{1, 8}, {4, 8}, {3, 8}});
        ASSERT_TRUE(read_tvdc(fixture::tvdc_data(table), s).ok());
        ASSERT_TRUE(read_dloc(fixture::dloc_data(5, 2, 1, 2), s).ok());
        const byte_vec body = fixture::tvdc_encode(
            {{1, 2, 2, 2, 2}, {0, 0, 0, 5, 5}, {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, {5}, {0}}, table);
        survives_damage(body, [&](bytes d) {
            picture q(4, 3);
            decode_dbod(d, s, q.target());
        });
    }
}

// ---------------------------------------------------------------- ACBM

TEST(Acbm, PlanesBecomeInterleavedRows) {
    const byte_vec abit{0xAA, 0xAA, 0x55, 0x55, 0xFF, 0x00, 0x00, 0xFF};
    byte_vec planar(8, 0);
    ASSERT_TRUE(decode_abit(abit, *make_geometry(16, 2, 2), planar).ok());
    EXPECT_EQ(planar, (byte_vec{0xAA, 0xAA, 0xFF, 0x00, 0x55, 0x55, 0x00, 0xFF}));

    // Round trip through the fixture on an odd width, with a mask plane after.
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 19 * 3; ++i) values.push_back(i * 7 % 32);
    const auto expected = fixture::planar_from_values(19, 3, 5, values);
    auto data = fixture::abit_from_planar(expected, 19, 3, 5);
    data.insert(data.end(), 12, 0xFF);
    byte_vec got(expected.size(), 0);
    ASSERT_TRUE(decode_abit(data, *make_geometry(19, 3, 5), got).ok());
    EXPECT_EQ(got, expected);
}

TEST(Acbm, ShortOrMisfittingInput) {
    const byte_vec abit{0xAA, 0xAA, 0x55, 0x55, 0xFF, 0x00, 0x00};
    byte_vec planar(8, 0x11);
    EXPECT_EQ(decode_abit(abit, *make_geometry(16, 2, 2), planar).fault, decode_fault::ended_early);
    EXPECT_EQ(planar, (byte_vec{0xAA, 0xAA, 0xFF, 0x00, 0x55, 0x55, 0x11, 0x11}));
    byte_vec small(7, 0);
    EXPECT_EQ(decode_abit(abit, *make_geometry(16, 2, 2), small).fault, decode_fault::malformed);
    EXPECT_FALSE(make_geometry(0x10000, 2, 2)); // sides past 16 bits have no geometry
}

// ---------------------------------------------------------------- PBM

TEST(Pbm, WorkedExamplesAndUnpaddedRows) {
    const byte_vec expected{1, 2, 3, 4, 4, 4};
    const struct {
        int compression;
        byte_vec body;
    } cases[] = {
        {0, {1, 2, 3, 0, 4, 4, 4, 0}},             // padded rows
        {1, {0x03, 1, 2, 3, 0, 0xFE, 4, 0x00, 0}}, // padded, ByteRun1
        {0, {1, 2, 3, 4, 4, 4}},                   // exactly w * h: unpadded
        {1, {0x02, 1, 2, 3, 0x80, 0xFE, 4}},       // unpadded, with a -128 no-op
    };
    for (const auto& c : cases) {
        byte_vec indexes(6, 0);
        ASSERT_TRUE(decode_pbm_body(c.body, c.compression, index_target(indexes, 3, 2)).ok());
        EXPECT_EQ(indexes, expected);
    }
}

TEST(Pbm, DrawsThroughThePalette) {
    std::vector<std::uint8_t> values;
    for (int i = 0; i < 6 * 3; ++i) values.push_back(static_cast<std::uint8_t>(i * 13));
    const auto body = fixture::pbm_body(values, 6, 3, compression_byterun1);
    byte_vec indexes(values.size(), 0);
    ASSERT_TRUE(decode_pbm_body(body, compression_byterun1, index_target(indexes, 6, 3)).ok());
    EXPECT_EQ(indexes, values);
    palette_table palette{};
    for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = reg(i, 255 - i, i / 2);
    picture p(6, 3);
    ASSERT_TRUE(draw_indexes(indexes, palette, -1, p.target()));
    EXPECT_EQ(p.at(5, 2), (colour3{221, 34, 110}));
    EXPECT_TRUE(p.padding_untouched());
}

TEST(Pbm, FaultsAndDamage) {
    byte_vec indexes(6, 0x77);
    EXPECT_EQ(decode_pbm_body(byte_vec{1, 2, 3, 0, 4}, 0, index_target(indexes, 3, 2)).fault,
              decode_fault::ended_early);
    EXPECT_EQ(indexes, (byte_vec{1, 2, 3, 4, 0x77, 0x77}));
    EXPECT_EQ(decode_pbm_body(byte_vec(8, 0), 2, index_target(indexes, 3, 2)).fault,
              decode_fault::unsupported);
    EXPECT_EQ(index_target(indexes, 3, 3).width, 0); // 6 indexes hold no 3 x 3 picture
    std::vector<std::uint8_t> values(5 * 4);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint8_t>(i / 3);
    survives_damage(fixture::pbm_body(values, 5, 4, 1), [](bytes d) {
        byte_vec out(20);
        decode_pbm_body(d, 1, index_target(out, 5, 4));
        decode_pbm_body(d, 0, index_target(out, 5, 4));
    });
}

// ---------------------------------------------------------------- true colour

TEST(TrueColour, HandBuiltTwentyFourPlanes) {
    // Pixel 0 = (0x81, 0x00, 0x01): the top bit of the first byte of planes 0,
    // 7 and 16; pixel 9 = (0x00, 0x02, 0x00): bit 6 of the second byte of plane 9.
    byte_vec planar(static_cast<std::size_t>(planar_size(10, 1, 24)), 0);
    planar[0 * 2] = 0x80;
    planar[7 * 2] = 0x80;
    planar[16 * 2] = 0x80;
    planar[9 * 2 + 1] = 0x40;
    picture p(10, 1);
    ASSERT_TRUE(draw_true_colour(planar, 10, 1, 24, p));
    EXPECT_EQ(p.at(0, 0), (colour3{0x81, 0x00, 0x01}));
    EXPECT_EQ(p.at(1, 0), (colour3{0, 0, 0}));
    EXPECT_EQ(p.at(9, 0), (colour3{0, 2, 0}));
    EXPECT_TRUE(p.padding_untouched());
}

TEST(TrueColour, EveryPlaneCountDrawsTheHighBytes) {
    const int w = 11, h = 2;
    std::vector<std::array<std::uint16_t, 4>> px;
    for (int i = 0; i < w * h; ++i) {
        const auto v = static_cast<std::uint16_t>(i * 0x0B3D + 0x1234);
        px.push_back({v, static_cast<std::uint16_t>(v ^ 0xA5A5), static_cast<std::uint16_t>(~v),
                      static_cast<std::uint16_t>(v * 3)});
    }
    for (int planes : {24, 32, 48, 64}) {
        const auto planar = fixture::true_colour_planar(w, h, planes, px);
        picture p(w, h);
        ASSERT_TRUE(draw_true_colour(planar, w, h, planes, p)) << planes;
        for (int i = 0; i < w * h; ++i) {
            const auto& c = px[static_cast<std::size_t>(i)];
            EXPECT_EQ(p.at(i % w, i / w), (colour3{c[0] >> 8, c[1] >> 8, c[2] >> 8}))
                << planes << " planes, pixel " << i;
        }
        EXPECT_TRUE(p.padding_untouched());
    }
    // 48 planes: planes 0-7 carry 0x12 and planes 8-15 carry 0x34 -> red 0x12.
    const auto planar = fixture::true_colour_planar(1, 1, 48, {{0x1234, 0, 0, 0}});
    EXPECT_EQ(planar[0], 0x00);      // plane 0: bit 0 of 0x12 is clear
    EXPECT_EQ(planar[2], 0x80);      // plane 1: bit 1 of 0x12 is set
    EXPECT_EQ(planar[2 * 10], 0x80); // plane 10: bit 2 of 0x34 is set
}

TEST(TrueColour, PlaneCountsBeyondSixtyFourAndRefusals) {
    // Past 64 planes, 8 planes a component again, from planes 0 to 23.
    const int planes = 65;
    byte_vec planar(static_cast<std::size_t>(planar_size(4, 2, planes)), 0);
    for (int k = 0; k < 3; ++k) planar[static_cast<std::size_t>(2 * (8 * k + 7))] = 0x80;
    picture p(4, 2);
    ASSERT_TRUE(draw_true_colour(planar, 4, 2, planes, p));
    EXPECT_EQ(p.at(0, 0), (colour3{0x80, 0x80, 0x80}));
    // A planar buffer too short, or a frame of another size, is not drawn.
    picture q(4, 2);
    EXPECT_FALSE(draw_true_colour(bytes(planar).first(10), 4, 2, 24, q));
    EXPECT_FALSE(celflip::cydraw(planar, *make_geometry(4, 3, 24), image_state{}, {}, q.target()));
    EXPECT_EQ(q.at(0, 0), none);
}

} // namespace
