// Pictures with a stored mask plane, and CAMG values with junk in their upper half.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;
using fixture::pixel;

std::vector<fixture::colour> four_colours() {
    return {{0, 0, 0}, {10, 10, 10}, {20, 20, 20}, {30, 30, 30}};
}

TEST(MaskPlane, IsDroppedFromPlainAndByteRun1Bodies) {
    // Width 16, two planes and a mask, two rows: per row plane 0, plane 1, mask.
    const byte_vec stored{0xF0, 0xF0, 0xFF, 0x00, 0xFF, 0xF0,  // row 0
                          0x0F, 0x0F, 0x00, 0xFF, 0x12, 0x34}; // row 1
    const byte_vec packed{0xFF, 0xF0, 0x01, 0xFF, 0x00, 0x01, 0xFF, 0xF0,
                          0xFF, 0x0F, 0x01, 0x00, 0xFF, 0x01, 0x12, 0x34};
    for (int masking : {1}) {
        for (int compression : {0, 1}) {
            SCOPED_TRACE(compression);
            const auto file =
                fixture::form("ILBM", {fixture::bmhd(16, 2, 2, masking, compression),
                                       fixture::cmap(four_colours()),
                                       fixture::body(compression == 1 ? packed : stored)});
            const auto c = fixture::convert_in_memory(file);
            ASSERT_EQ(c.status, 0) << c.report;
            const auto& f = c.files.at("pic0.bmp");
            // Row 0: values 3 (x 0-3), 2 (4-7), 1 (8-11), 0 (12-15); mask-0 pixels keep their
            // colour.
            EXPECT_EQ(fixture::bmp_pixel(f, 0, 0), (pixel{30, 30, 30}));
            EXPECT_EQ(fixture::bmp_pixel(f, 4, 0), (pixel{20, 20, 20}));
            EXPECT_EQ(fixture::bmp_pixel(f, 8, 0), (pixel{10, 10, 10}));
            EXPECT_EQ(fixture::bmp_pixel(f, 12, 0), (pixel{0, 0, 0}));
            // Row 1 lands where it belongs: values 0, 1, 2, 3 by nibble.
            EXPECT_EQ(fixture::bmp_pixel(f, 0, 1), (pixel{0, 0, 0}));
            EXPECT_EQ(fixture::bmp_pixel(f, 4, 1), (pixel{10, 10, 10}));
            EXPECT_EQ(fixture::bmp_pixel(f, 8, 1), (pixel{20, 20, 20}));
            EXPECT_EQ(fixture::bmp_pixel(f, 12, 1), (pixel{30, 30, 30}));
        }
    }
}

TEST(MaskPlane, OtherMaskingValuesChangeNothing) {
    const auto planar = fixture::planar_from_values(4, 1, 2, {0, 1, 2, 3});
    const auto plain =
        fixture::convert_in_memory(fixture::ilbm(4, 1, 2, four_colours(), planar, 1));
    for (int masking : {2, 3, 7}) {
        const auto file = fixture::form("ILBM", {fixture::bmhd(4, 1, 2, masking, 1),
                                                 fixture::cmap(four_colours()),
                                                 fixture::body(fixture::byterun1(planar))});
        EXPECT_EQ(fixture::convert_in_memory(file).files.at("pic0.bmp"), plain.files.at("pic0.bmp"))
            << masking;
    }
}

TEST(Camg, JunkInTheUpperHalfIsIgnored) {
    // Six planes, value 0x2F: with HAM it is a red modify of entry 0 (the
    // colour a row starts from); as a palette picture it is entry 47; with
    // EHB entry 47 is half of entry 15.
    std::vector<fixture::colour> colours(64, {1, 1, 1});
    colours[15] = {100, 60, 20};
    colours[47] = {7, 8, 9};
    const auto planar = fixture::planar_from_values(1, 1, 6, {0x2F});
    struct camg_case {
        const char* name;
        std::uint32_t mode;
        pixel expected;
        const char* line;
    };
    const std::vector<camg_case> cases{
        {"valid HAM", 0x00021800, {255, 1, 1}, "--> Hold And Modify (HAM)"},
        {"old-style EHB", 0x00004080, {50, 30, 10}, "--> Extra Half Bright (EHB)"},
        {"junk HAM", 0x12340800, {7, 8, 9}, "--> Bogus display mode ignored"},
        {"junk EHB", 0xABCD0080, {7, 8, 9}, "--> Bogus display mode ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file =
            fixture::form("ILBM", {fixture::bmhd(1, 1, 6, 0, 0), fixture::cmap(colours),
                                   fixture::camg(c.mode), fixture::body(planar)});
        const auto r = fixture::convert_in_memory(file);
        EXPECT_EQ(fixture::bmp_pixel(r.files.at("pic0.bmp"), 0, 0), c.expected);
        EXPECT_THAT(r.report, testing::HasSubstr(std::string(c.line) + "\n"));
    }
}

} // namespace
