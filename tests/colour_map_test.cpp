// Where a picture's colours come from: its CMAP; a CMYK colour table when it
// has no CMAP; greys when it has neither. The PNG frame of each is the BMP
// frame, indexed where the picture is drawn through one palette.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/bmp_reader.h"
#include "support/build_features.h"
#include "support/convert_capture.h"
#include "support/iff_writer.h"
#include "support/png_reader.h"

namespace {

using fixture::byte_vec;
using fixture::pixel;

constexpr const char* greys_line = "--> no colour map: drawn in greys";

// One row of pixel values, 16 wide, with the colour chunks given.
byte_vec picture(int planes, const std::vector<std::uint32_t>& values,
                 const std::vector<byte_vec>& colour_chunks, std::uint32_t camg = 0) {
    std::vector<std::uint32_t> row(16, 0);
    std::copy(values.begin(), values.end(), row.begin());
    std::vector<byte_vec> chunks{fixture::bmhd(16, 1, planes, 0, 0)};
    chunks.insert(chunks.end(), colour_chunks.begin(), colour_chunks.end());
    if (camg) chunks.push_back(fixture::camg(camg));
    chunks.push_back(fixture::body(fixture::planar_from_values(16, 1, planes, row)));
    return fixture::form("ILBM", chunks);
}

// Checks the PNG frame against the BMP frame, pixel for pixel; `indexed`:
// a palette PNG.
void png_equals_bmp(const byte_vec& file, bool indexed) {
    if (!celflip::png_available()) return;
    celflip::convert_options options;
    options.format = celflip::output_format::png;
    const auto png = fixture::convert_in_memory(file, options);
    const auto bmp = fixture::convert_in_memory(file);
    const auto read = fixture::read_png(png.files.at("pic0.png"));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.colour_type, indexed ? 3 : 2);
    for (int x = 0; x < read.width; ++x) {
        const pixel p = fixture::bmp_pixel(bmp.files.at("pic0.bmp"), x, 0);
        EXPECT_EQ(fixture::rgba_at(read.rgba, read.width, x, 0),
                  (fixture::rgba{p.r, p.g, p.b, 255}))
            << x;
    }
}

// Without a colour map a picture of 1 to 8 planes is drawn in greys: value v
// of n bits is v * 255 / (2^n - 1), rounded down, n the plane count; in HAM
// the data bits give the base colours; in Extra-Half-Brite the 32 base
// colours, with their halves above them. One line says so; no fault.
TEST(ColourMap, PicturesWithoutOneAreDrawnInGreys) {
    const struct {
        const char* name;
        int planes;
        std::uint32_t camg;
        std::vector<std::uint32_t> values;
        std::vector<int> greys; // of the pixels
        bool indexed;
    } cases[] = {
        {"1 plane", 1, 0, {0, 1}, {0, 255}, true},
        {"4 planes", 4, 0, {0, 1, 7, 15}, {0, 17, 119, 255}, true},
        {"5 planes", 5, 0, {1, 30, 31}, {8, 246, 255}, true},
        {"8 planes", 8, 0, {1, 128, 255}, {1, 128, 255}, true},
        {"HAM6: base colours of 4 bits", 6, 0x800, {5, 15}, {85, 255}, false},
        {"HAM8: base colours of 6 bits", 8, 0x800, {1, 63}, {4, 255}, false},
        {"Extra-Half-Brite: 32 greys and their halves", 6, 0x80, {31, 63, 33}, {255, 127, 4}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const byte_vec file = picture(c.planes, c.values, {}, c.camg);
        const auto got = fixture::convert_in_memory(file);
        EXPECT_EQ(got.status, 0) << got.report;
        const auto lines = got.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), greys_line), 1);
        for (std::size_t x = 0; x < c.greys.size(); ++x) {
            const int g = c.greys[x];
            EXPECT_EQ(fixture::bmp_pixel(got.files.at("pic0.bmp"), static_cast<int>(x), 0),
                      (pixel{g, g, g}))
                << "pixel " << x;
        }
        png_equals_bmp(file, c.indexed);
    }
    // With a colour map, no greys and no line.
    const auto mapped =
        fixture::convert_in_memory(picture(4, {1}, {fixture::cmap({{0, 0, 0}, {9, 8, 7}})}));
    EXPECT_EQ(fixture::bmp_pixel(mapped.files.at("pic0.bmp"), 0, 0), (pixel{9, 8, 7}));
    EXPECT_THAT(mapped.report, testing::Not(testing::HasSubstr(greys_line)));
}

// A CMAP that comes after the BODY in an animation takes over from the frame
// where it is read: frame 0 in greys, frame 1 in the colour map's colours.
TEST(ColourMap, ACmapLaterInAnAnimationTakesOver) {
    const auto planar = fixture::planar_from_values(16, 1, 1, std::vector<std::uint32_t>(16, 1));
    const byte_vec anim = fixture::form(
        "ANIM",
        {fixture::form("ILBM", {fixture::bmhd(16, 1, 1, 0, 0), fixture::body(planar)}),
         fixture::form("ILBM", {fixture::cmap({{0, 0, 0}, {200, 100, 50}}), fixture::anhd(5),
                                fixture::dlta(fixture::delta5(planar, planar, 16, 1, 1))})});
    const auto got = fixture::convert_in_memory(anim, "a.anim");
    EXPECT_EQ(got.status, 0) << got.report;
    EXPECT_EQ(fixture::bmp_pixel(got.files.at("a0.bmp"), 0, 0), (pixel{255, 255, 255}));
    EXPECT_EQ(fixture::bmp_pixel(got.files.at("a1.bmp"), 0, 0), (pixel{200, 100, 50}));
}

// Photoshop's CMYK colour table: the colour map when there is no CMAP
// (before or after it, a CMAP wins), in the style of the CMAP's lines; red
// = round((255 - C) * (255 - K) / 255), green from M, blue from Y.
TEST(ColourMap, CmykTableIsTheColourMapWithoutACmap) {
    // Entry 1: C 0, M 255, Y 128, K 51 -> (204, 0, 102); entry 2 all ink 0: white.
    const byte_vec cmyk =
        fixture::chunk("CMYK", byte_vec{0, 0, 0, 255, 0, 255, 128, 51, 0, 0, 0, 0});
    const byte_vec cmap = fixture::cmap({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
    const struct {
        const char* name;
        std::vector<byte_vec> chunks;
        std::uint32_t camg;
        pixel one, two;
        bool ignored; // the CMYK table is passed over
    } cases[] = {
        {"CMYK alone", {cmyk}, 0, {204, 0, 102}, {255, 255, 255}, false},
        {"CMAP, then CMYK", {cmap, cmyk}, 0, {1, 2, 3}, {4, 5, 6}, true},
        {"CMYK, then CMAP", {cmyk, cmap}, 0, {1, 2, 3}, {4, 5, 6}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const byte_vec file = picture(2, {1, 2}, c.chunks, c.camg);
        const auto got = fixture::convert_in_memory(file);
        EXPECT_EQ(got.status, 0) << got.report;
        EXPECT_THAT(got.report, testing::HasSubstr("Loading CMYK Colour Map\n--> Size  :  12\n"
                                                   "--> Colours  :  3\n"));
        EXPECT_EQ(got.report.find("--> Ignored: the CMAP is used") != std::string::npos, c.ignored);
        EXPECT_THAT(got.report, testing::Not(testing::HasSubstr(greys_line)));
        EXPECT_EQ(fixture::bmp_pixel(got.files.at("pic0.bmp"), 0, 0), c.one);
        EXPECT_EQ(fixture::bmp_pixel(got.files.at("pic0.bmp"), 1, 0), c.two);
        png_equals_bmp(file, true);
    }
    // Extra-Half-Brite takes the halves of the CMYK colours.
    const auto ehb = fixture::convert_in_memory(picture(6, {33}, {fixture::camg(0x80), cmyk}));
    EXPECT_EQ(fixture::bmp_pixel(ehb.files.at("pic0.bmp"), 0, 0), (pixel{102, 0, 51}));
}

} // namespace
