// Picture forms and chunks beyond the classic ILBM, converted end to end:
// PBM, ACBM, RGBN, RGB8, DEEP, 48- and 64-plane true colour, and per-line
// palettes (SHAM, CTBL, PCHG) in palette, Extra-Half-Brite and HAM pictures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/convert_capture.h"
#include "support/iff_writer.h"
#include "support/variant_writer.h"

namespace {

using fixture::byte_vec;
using fixture::pixel;
using testing::HasSubstr;

// Every conversion in these tests writes its picture as pic0.bmp, so this reads the pixel at
// column x, row y of that file from the captured output.
pixel at(const fixture::captured& c, int x, int y) {
    return fixture::bmp_pixel(c.files.at("pic0.bmp"), x, y);
}

// Six indexes fill a 3 by 2 picture row by row: row 0 is 1, 2, 3 and row 1 is 4, 4, 4. So (0,0)
// shows entry 1 as {10, 0, 0}, (2,0) shows entry 3 and (1,1) shows entry 4.
TEST(Variants, PbmDrawsOneIndexAPixel) {
    const std::vector<std::uint8_t> indexes{1, 2, 3, 4, 4, 4};
    // Entry 0 stays default and no pixel uses it; five entries are needed so that index 4 is
    // within the CMAP.
    std::vector<fixture::colour> colours(5);
    colours[1] = {10, 0, 0}, colours[2] = {0, 20, 0}, colours[3] = {0, 0, 30},
    colours[4] = {40, 40, 40};
    // Compression 0 stores the rows as they are and compression 1 packs them with ByteRun1. Both
    // must draw the same pixels.
    for (int compression : {0, 1}) {
        SCOPED_TRACE(compression);
        const auto file =
            fixture::form("PBM ", {fixture::bmhd(3, 2, 8, 0, compression), fixture::cmap(colours),
                                   fixture::body(fixture::pbm_body(indexes, 3, 2, compression))});
        const auto c = fixture::convert_in_memory(file);
        ASSERT_EQ(c.status, 0) << c.report;
        EXPECT_THAT(c.report, HasSubstr("Chunk ID PBM \nImage (PBM, one byte a pixel)\n"));
        EXPECT_EQ(at(c, 0, 0), (pixel{10, 0, 0}));
        EXPECT_EQ(at(c, 2, 0), (pixel{0, 0, 30}));
        EXPECT_EQ(at(c, 1, 1), (pixel{40, 40, 40}));
    }
    // Without a CMAP, index i is grey i.
    const auto grey = fixture::convert_in_memory(
        fixture::form("PBM ", {fixture::bmhd(3, 2, 8, 0, 0),
                               fixture::body(fixture::pbm_body(indexes, 3, 2, 0))}));
    // Pixel (1,0) has index 2, so with no CMAP it is drawn as {2, 2, 2}.
    EXPECT_EQ(at(grey, 1, 0), (pixel{2, 2, 2}));
}

TEST(Variants, AcbmDrawsLikeTheSameIlbm) {
    std::vector<std::uint32_t> values;
    // i * 7 % 32 spreads values over 0 to 31 (i = 5 gives 3), all of which fit in 5 planes.
    for (int i = 0; i < 20 * 3; ++i) values.push_back(static_cast<std::uint32_t>(i * 7 % 32));
    const auto planar = fixture::planar_from_values(20, 3, 5, values);
    const auto palette = fixture::ramp_palette(32);
    const auto ilbm = fixture::convert_in_memory(fixture::ilbm(20, 3, 5, palette, planar, 0));
    const auto acbm = fixture::convert_in_memory(fixture::form(
        "ACBM", {fixture::bmhd(20, 3, 5, 0, 0), fixture::cmap(palette),
                 fixture::chunk("ABIT", fixture::abit_from_planar(planar, 20, 3, 5))}));
    ASSERT_EQ(acbm.status, 0) << acbm.report;
    EXPECT_THAT(acbm.report, HasSubstr("Loading ABIT\n"));
    // The whole BMP files are compared byte for byte, so the header and every pixel of the ACBM
    // must match the ILBM built from the same planar data.
    EXPECT_EQ(acbm.files.at("pic0.bmp"), ilbm.files.at("pic0.bmp"));
}

TEST(Variants, RgbnAndRgb8RunLengthPixels) {
    // The run of three 0xF00 pixels fills row 0 and goes past the row end into (0,1); the last
    // item covers (1,1) alone.
    byte_vec rgbn = fixture::rgbn_item(0xF00, 3);
    fixture::append(rgbn, fixture::rgbn_item(0x08F, 1));
    const auto n = fixture::convert_in_memory(
        fixture::form("RGBN", {fixture::bmhd(2, 2, 13, 0, 4), fixture::body(rgbn)}));
    ASSERT_EQ(n.status, 0) << n.report;
    EXPECT_EQ(at(n, 0, 0), (pixel{255, 0, 0}));
    EXPECT_EQ(at(n, 0, 1), (pixel{255, 0, 0}));
    // Each 4-bit component is widened by multiplying by 17, so 0x8 becomes 0x88 and 0xF becomes
    // 0xFF.
    EXPECT_EQ(at(n, 1, 1), (pixel{0, 0x88, 0xFF}));

    // Here one {1, 2, 3} pixel is followed by a run of three, so (1,0), (0,1) and (1,1) all take
    // {200, 100, 50}.
    byte_vec rgb8 = fixture::rgb8_item({1, 2, 3}, 1);
    fixture::append(rgb8, fixture::rgb8_item({200, 100, 50}, 3));
    const auto e = fixture::convert_in_memory(
        fixture::form("RGB8", {fixture::bmhd(2, 2, 25, 0, 4), fixture::body(rgb8)}));
    ASSERT_EQ(e.status, 0) << e.report;
    EXPECT_EQ(at(e, 0, 0), (pixel{1, 2, 3}));
    EXPECT_EQ(at(e, 1, 0), (pixel{200, 100, 50}));
    EXPECT_EQ(at(e, 1, 1), (pixel{200, 100, 50}));

    // Any other compression is named and fails the run.
    const auto bad = fixture::convert_in_memory(
        fixture::form("RGB8", {fixture::bmhd(2, 2, 25, 0, 1), fixture::body(rgb8)}));
    // The same RGB8 body under compression 1 must fail the run with status 1.
    EXPECT_EQ(bad.status, 1);
    EXPECT_THAT(bad.report, HasSubstr("Unknown compression method!\n"));
}

TEST(Variants, DeepPlainAndRefused) {
    const byte_vec pixels{10, 20, 30, 40, 50, 60};
    // DPEL describes three 8-bit elements, so the six DBOD bytes are two pixels of red, green and
    // blue.
    auto deep = [&](int compression) {
        return fixture::form("DEEP",
                             {fixture::chunk("DGBL", fixture::dgbl_data(2, 1, compression)),
                              fixture::chunk("DPEL", fixture::dpel_data({{1, 8}, {2, 8}, {3, 8}})),
                              fixture::chunk("DBOD", pixels)});
    };
    const auto c = fixture::convert_in_memory(deep(0));
    ASSERT_EQ(c.status, 0) << c.report;
    EXPECT_THAT(c.report, HasSubstr("Image (DEEP, chunky true colour)\n"));
    EXPECT_EQ(at(c, 0, 0), (pixel{10, 20, 30}));
    EXPECT_EQ(at(c, 1, 0), (pixel{40, 50, 60}));
    // Compression 4 must fail with status 1 and a report line for the refusal, and no file may be
    // written.
    const auto refused = fixture::convert_in_memory(deep(4));
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.report, HasSubstr("--> unsupported:"));
    EXPECT_TRUE(refused.files.empty());
}

TEST(Variants, WideTrueColourDrawsTheHighBytes) {
    for (int planes : {48, 64}) {
        SCOPED_TRACE(planes);
        // Each pixel has four 16-bit values. Only the high byte of the first three reaches the
        // BMP, so 0x1234 gives 0x12 and 0x8001 gives 0x80; the fourth value does not appear in the
        // expected colours.
        const auto planar = fixture::true_colour_planar(
            2, 1, planes, {{0x1234, 0x5678, 0x9ABC, 0xFFFF}, {0xFF00, 0x00FF, 0x8001, 0}});
        const auto c = fixture::convert_in_memory(
            fixture::form("ILBM", {fixture::bmhd(2, 1, planes, 0, 0), fixture::body(planar)}));
        ASSERT_EQ(c.status, 0) << c.report;
        EXPECT_EQ(at(c, 0, 0), (pixel{0x12, 0x56, 0x9A}));
        EXPECT_EQ(at(c, 1, 0), (pixel{0xFF, 0x00, 0x80}));
    }
}

// A two-row picture whose pixels all have value 1 (or `value`), with a line
// palette chunk that changes register 1 on row 1.
fixture::captured with_line_chunks(const std::vector<byte_vec>& lines, int planes = 2,
                                   std::uint32_t value = 1, std::uint32_t camg = 0) {
    // Every register is black except 1 and 3. Register 0 being black matters for the HAM cases,
    // whose rows start from black here.
    std::vector<fixture::colour> colours(32, {0, 0, 0});
    colours[1] = {0x11, 0x22, 0x33};
    colours[3] = {0x44, 0x44, 0x44};
    std::vector<byte_vec> chunks{fixture::bmhd(4, 2, planes, 0, 0), fixture::cmap(colours)};
    // A CAMG chunk is written only when flags are given; the line chunks follow it, and BODY comes
    // last.
    if (camg) chunks.push_back(fixture::camg(camg));
    chunks.insert(chunks.end(), lines.begin(), lines.end());
    chunks.push_back(fixture::body(
        fixture::planar_from_values(4, 2, planes, std::vector<std::uint32_t>(8, value))));
    return fixture::convert_in_memory(fixture::form("ILBM", chunks));
}

fixture::captured with_line_chunk(const byte_vec& chunk, int planes = 2, std::uint32_t value = 1,
                                  std::uint32_t camg = 0) {
    return with_line_chunks({chunk}, planes, value, camg);
}

std::vector<std::uint16_t> table_with(int reg, std::uint16_t rgb) {
    std::vector<std::uint16_t> t(16, 0);
    // 0x123 widens by 17 per nibble to {0x11, 0x22, 0x33}, the CMAP colour, so a table leaves row
    // 0 as the CMAP draws it.
    t[1] = 0x123; // register 1 as the CMAP has it, in 12 bits
    t[static_cast<std::size_t>(reg)] = rgb;
    return t;
}

TEST(Variants, LinePalettesChangeRegistersRowByRow) {
    struct line_case {
        const char* name;
        byte_vec chunk;
        pixel row0, row1;
    };
    const auto pchg_lines = std::vector<fixture::pchg_line>{{1, {{1, 0xF00}}}};
    const std::vector<line_case> cases{
        {"SHAM",
         fixture::chunk("SHAM", fixture::sham_data({table_with(1, 0x123), table_with(1, 0xF00)})),
         {0x11, 0x22, 0x33},
         {0xFF, 0, 0}},
        {"CTBL",
         fixture::chunk("CTBL", fixture::ctbl_data({table_with(1, 0x123), table_with(1, 0x0F0)})),
         {0x11, 0x22, 0x33},
         {0, 0xFF, 0}},
        {"PCHG small",
         fixture::chunk("PCHG", fixture::pchg_data(fixture::pchg_kind::small, 0, 2, pchg_lines)),
         {0x11, 0x22, 0x33},
         {0xFF, 0, 0}},
        {"PCHG small, Huffman",
         fixture::chunk("PCHG",
                        fixture::pchg_data(fixture::pchg_kind::small, 0, 2, pchg_lines, true)),
         {0x11, 0x22, 0x33},
         {0xFF, 0, 0}},
        {"PCHG big",
         fixture::chunk(
             "PCHG", fixture::pchg_data(fixture::pchg_kind::big, 0, 2, {{1, {{1, 0x00FF8040}}}})),
         {0x11, 0x22, 0x33},
         {0xFF, 0x80, 0x40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = with_line_chunk(c.chunk);
        ASSERT_EQ(r.status, 0) << r.report;
        EXPECT_THAT(r.report, HasSubstr("Loading Line Colours"));
        EXPECT_EQ(at(r, 0, 0), c.row0);
        // (3,1) is the last pixel of row 1, so the change holds across the whole row.
        EXPECT_EQ(at(r, 3, 1), c.row1);
    }
}

// Of several line palettes, a PCHG is used over a CTBL and a CTBL over a
// SHAM, whatever their order; of two of the same rank the later one is used.
// Row 1 of each chunk gives register 1 its own colour.
TEST(Variants, LinePalettesOfHigherRankOrLaterWin) {
    const byte_vec sham =
        fixture::chunk("SHAM", fixture::sham_data({table_with(1, 0x123), table_with(1, 0xF00)}));
    const byte_vec ctbl_green =
        fixture::chunk("CTBL", fixture::ctbl_data({table_with(1, 0x123), table_with(1, 0x0F0)}));
    const byte_vec ctbl_blue =
        fixture::chunk("CTBL", fixture::ctbl_data({table_with(1, 0x123), table_with(1, 0x00F)}));
    const byte_vec pchg = fixture::chunk(
        "PCHG", fixture::pchg_data(fixture::pchg_kind::small, 0, 2, {{1, {{1, 0xFF0}}}}));
    // The small PCHG sets register 1 to 0xFF0 on row 1, which is drawn as yellow.
    const pixel red{0xFF, 0, 0}, green{0, 0xFF, 0}, blue{0, 0, 0xFF}, yellow{0xFF, 0xFF, 0};
    const struct {
        const char* name;
        std::vector<byte_vec> chunks;
        pixel row1;
        bool ignored; // a chunk was passed over for a stronger one
    } cases[] = {
        {"SHAM, then CTBL", {sham, ctbl_green}, green, false},
        {"CTBL, then SHAM", {ctbl_green, sham}, green, true},
        {"CTBL, then another CTBL", {ctbl_green, ctbl_blue}, blue, false},
        {"PCHG, then CTBL and SHAM", {pchg, ctbl_green, sham}, yellow, true},
        {"SHAM alone", {sham}, red, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = with_line_chunks(c.chunks);
        ASSERT_EQ(r.status, 0) << r.report;
        EXPECT_EQ(at(r, 3, 1), c.row1);
        // Whether the message appears must match the case exactly: it must be absent as well as
        // present where the case says so.
        EXPECT_EQ(r.report.find("--> Ignored: a stronger line palette is in use") !=
                      std::string::npos,
                  c.ignored);
    }
}

TEST(Variants, LinePalettesInHalfBriteAndHamPictures) {
    // Row 1 sets register 3 to 0x864, which widens to {0x88, 0x66, 0x44}.
    const auto pchg = fixture::chunk(
        "PCHG", fixture::pchg_data(fixture::pchg_kind::small, 0, 2, {{1, {{3, 0x864}}}}));
    // Extra-Half-Brite: value 35 shows half of register 3 as row 1 changed it.
    const auto ehb = with_line_chunk(pchg, 6, 35, 0x80);
    ASSERT_EQ(ehb.status, 0) << ehb.report;
    EXPECT_EQ(at(ehb, 0, 0), (pixel{0x22, 0x22, 0x22}));
    EXPECT_EQ(at(ehb, 0, 1), (pixel{0x44, 0x33, 0x22}));
    // HAM6: control-0 pixels take the row's registers; each row still starts from black.
    const auto ham = with_line_chunk(pchg, 6, 3, 0x800);
    ASSERT_EQ(ham.status, 0) << ham.report;
    EXPECT_EQ(at(ham, 0, 1), (pixel{0x88, 0x66, 0x44}));
    // 0x2F is control 2 with data 0xF. Red becomes 0xFF, while green and blue are held from the
    // row start, which is black here.
    const auto ham_modify = with_line_chunk(pchg, 6, 0x2F, 0x800);
    EXPECT_EQ(at(ham_modify, 0, 1), (pixel{0xFF, 0, 0}));
}

TEST(Variants, BrokenLinePaletteIsNamedAndFails) {
    // A four-byte PCHG body must fail the run. The report must name why, and row 1 must still show
    // the CMAP colour of register 1, since no change was taken from the chunk.
    const auto r = with_line_chunk(fixture::chunk("PCHG", byte_vec{0, 3, 0, 0}));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.report, testing::ContainsRegex("--> (input ended early|malformed)"));
    EXPECT_EQ(at(r, 0, 1), (pixel{0x11, 0x22, 0x33}));
}

} // namespace
