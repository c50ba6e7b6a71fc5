// The checked geometry of a picture and the frame layouts drawn through it.
#include <gtest/gtest.h>

#include <vector>

#include "core/geometry.h"
#include "core/pixels.h"

namespace {

using celflip::pixel_format;

// Sides of 0 to 65535 and 0 to 255 planes have a geometry, and every size of
// the largest one is exact in 64 bits; anything beyond has none.
TEST(Geometry, LimitsAndSizes) {
    struct geometry_case {
        std::int64_t width, height, planes;
        bool valid;
        std::int64_t row_bytes, planar_bytes, bmp_bytes;
    };
    const geometry_case cases[] = {
        {320, 200, 5, true, 40, 40 * 200 * 5, 960 * 200},
        {17, 3, 1, true, 4, 12, 52 * 3},
        {8, 1, 1, true, 2, 2, 24},
        {0, 10, 1, true, 2, 20, 40}, // no pixels, but rows of padding
        {10, 0, 1, true, 2, 0, 0},
        {65535, 65535, 255, true, 8192, std::int64_t{8192} * 65535 * 255,
         std::int64_t{196608} * 65535},
        {65536, 1, 1, false, 0, 0, 0},
        {1, 65536, 1, false, 0, 0, 0},
        {1, 1, 256, false, 0, 0, 0},
        {-1, 1, 1, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.planes);
        const auto g = celflip::make_geometry(c.width, c.height, c.planes);
        ASSERT_EQ(g.has_value(), c.valid);
        if (!g) continue;
        EXPECT_EQ(g->row_bytes, c.row_bytes);
        EXPECT_EQ(g->planar_bytes, c.planar_bytes);
        EXPECT_EQ(g->bmp_bytes, c.bmp_bytes);
        EXPECT_EQ(g->empty(), c.width == 0 || c.height == 0);
        EXPECT_EQ(g->largest_buffer(), std::max(c.planar_bytes, c.bmp_bytes));
    }
}

// Rows that a caller describes must lie inside its bytes; the test divides,
// so that sizes near the top of 64 bits cannot wrap.
TEST(Geometry, RowsFit) {
    struct rows_case {
        std::uint64_t row, stride, height, size;
        bool fit;
    };
    const std::uint64_t huge = ~std::uint64_t{0};
    const rows_case cases[] = {
        {12, 12, 4, 48, true},      {12, 12, 4, 47, false},      {9, 12, 4, 45, true},
        {12, 8, 4, 100, false},     {0, 0, 5, 0, true},          {12, 12, 0, 0, true},
        {12, huge, 2, huge, false}, {huge, huge, 1, huge, true}, {1, 2, huge, huge, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(celflip::rows_fit(c.row, c.stride, c.height, c.size), c.fit)
            << c.row << " " << c.stride << " " << c.height << " " << c.size;
}

// Each layout places row y and pixel x where its description says: the BMP
// array bottom-up with padded rows, the others top-down and packed; a buffer
// too short for the picture gives no target.
TEST(Geometry, TargetsOfEveryLayout) {
    const auto g = celflip::make_geometry(5, 3);
    struct layout_case {
        pixel_format format;
        std::int64_t stride, first_row;
    };
    const layout_case cases[] = {
        {pixel_format::bgr, -16, 32},
        {pixel_format::rgb, 15, 0},
        {pixel_format::rgba, 20, 0},
        {pixel_format::indexes, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::vector<std::uint8_t> buffer(
            static_cast<std::size_t>(celflip::frame_bytes(c.format, *g)));
        const celflip::pixel_target t = celflip::make_target(buffer, c.format, *g);
        EXPECT_EQ(t.stride, c.stride);
        EXPECT_EQ(t.first_row - buffer.data(), c.first_row);
        if (c.format != pixel_format::indexes) {
            t.put(4, 2, 10, 20, 30);
            t.put_alpha(4, 2, 40);
            const std::uint8_t* p = t.at(4, 2);
            const bool bgr = c.format == pixel_format::bgr;
            EXPECT_EQ(p[0], bgr ? 30 : 10);
            EXPECT_EQ(p[2], bgr ? 10 : 30);
            if (c.format == pixel_format::rgba) {
                EXPECT_EQ(p[3], 40);
            }
        }
        buffer.pop_back();
        EXPECT_EQ(celflip::make_target(buffer, c.format, *g).first_row, nullptr);
    }
}

} // namespace
