// The bitplane renderer: each display mode's colour rule, mode selection,
// output addressing and row padding.
#include <gtest/gtest.h>

#include "core/image.h"
#include "render/cydraw.h"
#include "support/bmp_reader.h"
#include "support/iff_writer.h"

namespace {

using celflip::pixel_format;
using fixture::byte_vec;

// Draws the planar buffer into `pixels` laid out as `format` (the BMP array
// by default); false when the renderer refuses.
bool draw(const byte_vec& planar, byte_vec& pixels, int width, int height, int planes,
          const celflip::image_state& image, pixel_format format = pixel_format::bgr,
          const celflip::render_extras& extras = {}) {
    // When make_geometry gives no geometry, false is returned before any target is built, so
    // nothing here touches the pixel buffer.
    const auto g = celflip::make_geometry(width, height, planes);
    if (!g) return false;
    // The target lays the caller's buffer out as `format` for the same geometry, so the format
    // decides byte order and stride while the geometry decides which planar bytes are read.
    // cydraw's own result is passed back.
    return celflip::cydraw(planar, *g, image, extras, celflip::make_target(pixels, format, *g));
}

// Precondition: make_geometry must accept these sizes, because `*g` is used without a check. Each
// caller first draws the same sizes with draw and asserts that it succeeded.
bool draw_changes(const byte_vec& planar, byte_vec& shown, byte_vec& pixels, int width, int height,
                  int planes, const celflip::image_state& image,
                  pixel_format format = pixel_format::bgr,
                  const celflip::render_extras& extras = {}) {
    const auto g = celflip::make_geometry(width, height, planes);
    // `shown` holds the planes last drawn into `pixels`. The tests expect the result to equal a
    // fresh drawing of `planar`, and `shown` to equal `planar` afterwards.
    return celflip::cydraw_changes(planar, shown, *g, image, extras,
                                   celflip::make_target(pixels, format, *g));
}

// A drawn BMP array together with its size, so pixels can be read by picture coordinates instead
// of by byte offset.
struct frame {
    int width, height;
    byte_vec pixels;
    std::array<int, 3> at(int x, int y) const {
        // The colour comes back as red, green, blue, so it compares directly with palette entries
        // written {r, g, b}.
        const auto p = fixture::pixel_array_at(pixels, width, height, x, y);
        return {p.r, p.g, p.b};
    }
};

// Renders one row (or more) of pixel values; padding bytes start as 0xEE.
frame render(int width, int height, int planes, const std::vector<std::uint32_t>& values,
             const celflip::image_state& image) {
    // Each row carries the padding that bmp_stride adds, and the 0xEE fill tells untouched bytes
    // from drawn ones. draw's result is ignored, so a refused drawing leaves every byte 0xEE.
    const auto planar = fixture::planar_from_values(width, height, planes, values);
    byte_vec pixels(static_cast<std::size_t>(celflip::bmp_stride(width) * height), 0xEE);
    draw(planar, pixels, width, height, planes, image);
    return {width, height, pixels};
}

// Entries not listed keep the values image_state starts with. Each index is used directly as a
// palette subscript, so it must lie inside the palette.
celflip::image_state with_entries(std::initializer_list<std::pair<int, celflip::rgb>> entries,
                                  bool ham = false) {
    celflip::image_state s;
    s.ham = ham;
    for (auto& [i, c] : entries) s.palette[static_cast<std::size_t>(i)] = c;
    return s;
}

using colours = std::vector<std::array<int, 3>>;

// Reads the first n pixels of the top row, in red, green, blue order.
colours row0(const frame& f, int n) {
    colours out;
    for (int x = 0; x < n; ++x) out.push_back(f.at(x, 0));
    return out;
}

TEST(Render, PaletteModeAddressingAndByteOrder) {
    // Two planes, width 8: plane bytes 0xA0, 0xC0 give values 3, 2, 1, 0, ...
    byte_vec planar(2 * 2 * 2, 0);
    // row_bytes is 2 for width 8, so plane 0 of row 0 is byte 0 and plane 1 of row 0 is byte 2.
    // Pixel 0 takes bit 7 of each: plane 0 gives 1 and plane 1 gives 2, so its value is 3.
    planar[0] = 0xA0;
    planar[2] = 0xC0;
    auto image = with_entries({{3, {49, 50, 51}}, {2, {1, 1, 1}}, {1, {2, 2, 2}}});
    // 8 pixels of 3 bytes make 24, already a multiple of four, so each BMP row is 24 bytes with no
    // padding and row 0 starts at byte 24.
    byte_vec pixels(24 * 2, 0);
    draw(planar, pixels, 8, 2, 2, image);
    // Row 0 is the top row, stored last.
    EXPECT_EQ(pixels[24], 51);
    // Bytes 24 to 26 hold entry 3 with blue first. Bytes 27, 30 and 33 are the first bytes of
    // pixels 1, 2 and 3, which take entries 2, 1 and 0.
    EXPECT_EQ(pixels[25], 50);
    EXPECT_EQ(pixels[26], 49);
    EXPECT_EQ(pixels[27], 1);
    EXPECT_EQ(pixels[30], 2);
    EXPECT_EQ(pixels[33], 0);
    // Planar row 1 is all zero and draws into bytes 0 to 23 from entry 0, which image_state starts
    // as the 0 checked here.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(pixels[static_cast<std::size_t>(i)], 0) << i;
}

TEST(Render, HamColourRules) {
    struct ham_case {
        const char* name;
        int planes;
        celflip::image_state image;
        std::vector<std::uint32_t> values;
        colours expected;
    };
    std::vector<std::uint32_t> across(9, 0);
    across[7] = 0x2F; // red 255 at pixel 7 ...
    across[8] = 0x3C; // ... then green 204 at pixel 8 in the next byte column
    // The expected colours follow this rule: the top two bits of a value choose a palette entry
    // (00), blue (01), red (10) or green (11), and the remaining bits give the new level. HAM6
    // multiplies its 4 bits by 17 (0x2F: red 15 × 17 = 255), and HAM8 shifts its 6 bits left by 2
    // (0xFF: green 63 << 2 = 252).
    const std::vector<ham_case> cases{
        {"HAM6 row starts from entry 0: a modify first keeps its other components",
         6,
         with_entries({{0, {1, 2, 3}}}, true),
         {0x2F},
         {{255, 2, 3}}},
        {"HAM8 row starts from entry 0",
         8,
         with_entries({{0, {238, 238, 238}}}, true),
         {0x4C, 0xCC},
         {{238, 238, 48}, {238, 48, 48}}},
        {"HAM6 modify chain",
         6,
         with_entries({{5, {81, 82, 83}}}, true),
         {0x05, 0x2A, 0x33, 0x1F, 0x20},
         {{81, 82, 83}, {170, 82, 83}, {170, 51, 83}, {170, 51, 255}, {0, 51, 255}}},
        {"HAM6 holds across byte columns",
         6,
         with_entries({}, true),
         across,
         {{0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {255, 0, 0},
          {255, 204, 0}}},
        {"HAM8 widens to 252 at most",
         8,
         with_entries({}, true),
         {0x85, 0xFF, 0x41},
         {{20, 0, 0}, {20, 252, 0}, {20, 252, 4}}},
        {"HAM8 palette entries 0 to 63",
         8,
         with_entries({{63, {9, 8, 7}}}, true),
         {0x3F},
         {{9, 8, 7}}},
        {"HAM with 5 planes: HAM6 whose plane 5 is 0 (entries 0-15, blue modifies)",
         5,
         with_entries({{0, {1, 2, 3}}, {15, {5, 6, 7}}, {16, {9, 9, 9}}, {31, {9, 9, 9}}}, true),
         {0x1A, 0x0F, 0x10, 0x1F},
         {{1, 2, 170}, {5, 6, 7}, {5, 6, 0}, {5, 6, 255}}},
        {"HAM with 7 planes: HAM8 whose plane 7 is 0 (entries 0-63, blue modifies)",
         7,
         with_entries({{0, {1, 2, 3}}, {63, {5, 6, 7}}, {64, {9, 9, 9}}}, true),
         {0x41, 0x3F, 0x7F, 0x40},
         {{1, 2, 4}, {5, 6, 7}, {5, 6, 252}, {5, 6, 0}}},
        {"HAM with 4 planes is palette mode",
         4,
         with_entries({{15, {5, 6, 7}}}, true),
         {15},
         {{5, 6, 7}}},
        {"6 planes without HAM is palette mode",
         6,
         with_entries({{63, {5, 6, 7}}}),
         {0x3F},
         {{5, 6, 7}}},
        {"8 planes without HAM is palette mode",
         8,
         with_entries({{255, {5, 6, 7}}}),
         {0xFF},
         {{5, 6, 7}}},
        {"zero planes draw entry 0",
         0,
         with_entries({{0, {4, 5, 6}}}),
         {0, 0},
         {{4, 5, 6}, {4, 5, 6}}},
        {"9 planes, value below 256", 9, with_entries({{255, {5, 6, 7}}}), {255}, {{5, 6, 7}}},
        {"9 planes, value 256 or more is black",
         9,
         with_entries({{0, {5, 6, 7}}}),
         {256, 0},
         {{0, 0, 0}, {5, 6, 7}}},
        {"23 planes, top plane set is black",
         23,
         with_entries({{1, {5, 6, 7}}}),
         {1u | (1u << 22), 1},
         {{0, 0, 0}, {5, 6, 7}}},
    };
    // Each case draws a single row as wide as its values, so pixel x takes values[x]. The nine
    // values of `across` put pixel 8 in the second byte of each plane row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> values = c.values;
        const int width = static_cast<int>(values.size());
        const auto f = render(width, 1, c.planes, values, c.image);
        EXPECT_EQ(row0(f, width), c.expected);
    }
}

TEST(Render, TrueColourUsesPlanes0To23Only) {
    // Planes 0 to 7 give red, 8 to 15 green and 16 to 23 blue, so 0x563412 draws as (0x12, 0x34,
    // 0x56).
    const std::uint32_t value = 0x12 | (0x34 << 8) | (0x56 << 16);
    for (int planes : {24, 25, 32}) {
        SCOPED_TRACE(planes);
        celflip::image_state image;
        image.ham = true; // ignored in true colour
        // The six values fill a 3 by 2 picture row by row, so the fifth value lands on pixel (1,
        // 1). 0xFFFFFFFF sets every plane, and white at pixel (1, 0) shows that planes 24 and
        // above leave the colour unchanged.
        auto f = render(3, 2, planes, {value, 0xFFFFFFFFu, 0, 0, value, 0}, image);
        EXPECT_EQ(f.at(0, 0), (std::array<int, 3>{0x12, 0x34, 0x56}));
        EXPECT_EQ(f.at(1, 0), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(f.at(1, 1), (std::array<int, 3>{0x12, 0x34, 0x56}));
    }
}

// Widths 1, 5, 17, 31 and 33 need 3, 15, 51, 93 and 99 pixel bytes, so each row is padded by 1, 1,
// 1, 3 and 1 bytes to reach a multiple of four.
TEST(Render, RowPaddingIsNeverWritten) {
    celflip::image_state image = with_entries({{1, {10, 20, 30}}});
    for (int width : {1, 5, 17, 31, 33}) {
        SCOPED_TRACE(width);
        const auto f = render(
            width, 3, 1, std::vector<std::uint32_t>(static_cast<std::size_t>(width * 3), 1), image);
        const auto stride = static_cast<std::size_t>(celflip::bmp_stride(width));
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t i = 0; i < stride; ++i) {
                const bool pixel = i < 3 * static_cast<std::size_t>(width);
                if (!pixel) {
                    EXPECT_EQ(f.pixels[row * stride + i], 0xEE) << row << " " << i;
                }
            }
            // The last pixel sits just before the row's padding. Drawn with entry 1 while the
            // padding stays 0xEE, it shows the drawing reaches the end of the row and stops there.
            EXPECT_EQ(f.at(width - 1, static_cast<int>(row)), (std::array<int, 3>{10, 20, 30}));
        }
    }
}

// Width 0 and height 0 must leave every pixel byte 0xEE, whichever of make_geometry or cydraw
// refuses them.
TEST(Render, DegenerateGeometryWritesNothing) {
    celflip::image_state image = with_entries({{0, {1, 2, 3}}});
    byte_vec planar(64, 0xFF);
    for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 3}, {4, 0}}) {
        byte_vec pixels(64, 0xEE);
        draw(planar, pixels, w, h, 1, image);
        EXPECT_EQ(pixels, byte_vec(64, 0xEE));
    }
    // A buffer shorter than the geometry needs is not drawn from.
    byte_vec pixels(64, 0xEE);
    // 16 by 2 with 2 planes needs 2 bytes a plane row, 8 in all, so the 3 given bytes are too few.
    draw(byte_vec(3, 0), pixels, 16, 2, 2, image);
    EXPECT_EQ(pixels, byte_vec(64, 0xEE));
}

TEST(Render, LargePlaneCountsStayInsideTheBuffer) {
    celflip::image_state image;
    for (int planes : {24, 48, 64, 255}) {
        // The planar buffer is exactly planar_size for each plane count, so a drawing that read
        // past the planes of the last row would run off its end.
        const auto planar =
            byte_vec(static_cast<std::size_t>(celflip::planar_size(9, 2, planes)), 0xFF);
        byte_vec pixels(static_cast<std::size_t>(celflip::bmp_stride(9) * 2), 0);
        draw(planar, pixels, 9, 2, planes, image);
        EXPECT_EQ(pixels[0], 255);
    }
}

// Redrawing only what changed must give the pixels a full drawing gives. The
// cases change one byte of one plane row: a column of pixels, or the padding
// column that a 37-pixel row leaves after its 5 columns of pixels (6 bytes a
// row), on row 0, whose pixels are the last in memory. The pixel buffer has
// no room past the picture, so a read beyond a row shows under the sanitizers.
TEST(Render, RedrawingChangesEqualsDrawingAfresh) {
    struct mode {
        int width, planes;
        bool ham;
    };
    struct change {
        int y, plane, column;
    };
    celflip::image_state image;
    // Every entry differs in all three components, so a pixel drawn from the wrong entry changes
    // the output.
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        image.palette[i] = {v, 255 - v, (7 * v) & 0xFF};
    }
    const int height = 4;
    // Widths 37 and 33 take 5 bytes of pixels in a 6-byte plane row, which leaves a padding byte;
    // 48 fills all 6. In HAM, a changed pixel alters the colours held after it, so the redraw must
    // match beyond the changed column too.
    for (const mode m : {mode{37, 6, true}, mode{37, 8, true}, mode{37, 5, false},
                         mode{33, 6, true}, mode{48, 6, true}, mode{48, 4, false}}) {
        image.ham = m.ham;
        const int rb = fixture::row_bytes(m.width);
        const int last = rb - 1; // the padding column when width / 8 rounds up to odd
        // For widths 37 and 33, changes in `last` touch only padding and must change no pixel. For
        // width 48, `last` holds pixels 40 to 47.
        for (const change c :
             {change{0, 0, last}, change{0, m.planes - 1, last}, change{height - 1, 2, last},
              change{0, 1, 0}, change{0, 3, 2}, change{1, 0, rb / 2}}) {
            SCOPED_TRACE(testing::Message()
                         << m.width << "x" << m.planes << (m.ham ? " HAM" : "") << " row " << c.y
                         << " plane " << c.plane << " column " << c.column);
            std::vector<std::uint32_t> values(static_cast<std::size_t>(m.width * height));
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = static_cast<std::uint32_t>(i * 37 + 11) & ((1u << m.planes) - 1);
            const byte_vec before = fixture::planar_from_values(m.width, height, m.planes, values);
            byte_vec after = before;
            // Row y holds planes 0 to planes-1 in turn, rb bytes each: change {1, 0, 3} at width
            // 37 with 6 planes is byte (1 × 6 + 0) × 6 + 3 = 39. XOR with 0x5A always changes the
            // byte.
            after[static_cast<std::size_t>((c.y * m.planes + c.plane) * rb + c.column)] ^= 0x5A;

            const auto pixel_bytes =
                static_cast<std::size_t>(celflip::bmp_stride(m.width) * height);
            // `pixels` is drawn from `before` and then updated from `after`, while `expected` is
            // drawn from `after` in one go. Both start as 0xEE, so the padding must match as well.
            byte_vec pixels(pixel_bytes, 0xEE), expected(pixel_bytes, 0xEE);
            ASSERT_TRUE(draw(before, pixels, m.width, height, m.planes, image));
            byte_vec shown = before;
            ASSERT_TRUE(draw_changes(after, shown, pixels, m.width, height, m.planes, image));
            ASSERT_TRUE(draw(after, expected, m.width, height, m.planes, image));
            EXPECT_EQ(pixels, expected);
            EXPECT_EQ(shown, after);
        }
    }
}

} // namespace

namespace {

// Pixel (x, y) of a frame laid out as `format`: red, green, blue and alpha
// (255 where the layout has none), or the index of an indexes frame in red.
std::array<int, 4> pixel_of(const byte_vec& pixels, pixel_format format, int width, int height,
                            int x, int y) {
    const auto g = celflip::make_geometry(width, height);
    // make_target takes a mutable buffer, but the frame is only read here, through the same at()
    // addressing the drawing used.
    const celflip::pixel_target t = celflip::make_target(const_cast<byte_vec&>(pixels), format, *g);
    const std::uint8_t* p = t.at(x, y);
    switch (format) {
    case pixel_format::bgr:
        // bgr stores blue first, so its bytes are reordered to red, green, blue. Layouts without
        // alpha report 255.
        return {p[2], p[1], p[0], 255};
    case pixel_format::rgb:
        return {p[0], p[1], p[2], 255};
    case pixel_format::rgba:
        return {p[0], p[1], p[2], p[3]};
    case pixel_format::indexes:
        break;
    }
    // An indexes frame holds one value a pixel, returned in the red slot.
    return {p[0], 0, 0, 255};
}

// Every display mode drawn in every layout gives the same colours as the BMP
// array (an indexes frame: the pixel values), and an rgba frame its alpha:
// from the mask plane, the transparent entry, or the alpha planes of 32 and
// 64 planes, else opaque. Each case is drawn afresh and then redrawn from a
// change, which must equal the fresh drawing of the changed planes.
TEST(Render, EveryLayoutDrawsTheSameColours) {
    struct layout_case {
        const char* name;
        int planes;
        bool ham;
        bool mask;
        int transparent;
    };
    const layout_case cases[] = {
        {"palette", 5, false, false, -1},
        {"palette, transparent 3", 4, false, false, 3},
        {"palette, mask plane", 3, false, true, -1},
        {"9 planes", 9, false, false, -1},
        {"HAM6", 6, true, false, -1},
        {"HAM8, mask plane", 8, true, true, -1},
        {"24 planes", 24, false, false, -1},
        {"32 planes: alpha", 32, false, false, -1},
        {"48 planes", 48, false, false, -1},
        {"64 planes: alpha", 64, false, false, -1},
        {"32 planes, mask plane", 32, false, true, -1},
    };
    const int width = 21, height = 3; // a partial byte column at the end of each row
    celflip::image_state image;
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        image.palette[i] = {v, (v * 5) & 0xFF, 255 - v};
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.ham = c.ham;
        const auto g = celflip::make_geometry(width, height, c.planes);
        // The byte patterns mix set and clear bits across rows and planes, and the mask pattern
        // does the same.
        byte_vec planar(static_cast<std::size_t>(g->planar_bytes)), changed;
        for (std::size_t i = 0; i < planar.size(); ++i)
            planar[i] = static_cast<std::uint8_t>(i * 151 + 17);
        changed = planar;
        // With width 21, row_bytes is 4, so row_bytes × planes is the first byte of plane 0 in row
        // 1. Adding 1 changes pixels 8 to 15 of row 1.
        changed[static_cast<std::size_t>(g->row_bytes * c.planes + 1)] ^= 0x3C; // row 1
        byte_vec mask(static_cast<std::size_t>(g->row_bytes * height));
        for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 77);
        celflip::render_extras extras;
        if (c.mask) extras.mask = mask;
        extras.transparent_index = c.transparent;
        // Indexes frames are drawn and checked only when a pixel value is itself the output: up to
        // 8 planes, with no HAM and no mask plane.
        const bool indexable = c.planes <= 8 && !c.ham && !c.mask;
        // Each set of planes is also redrawn from the other, so a change is checked both when made
        // and when undone.
        for (const byte_vec* planes : {&planar, &changed}) {
            // The bgr drawing, made without extras, gives the reference colours for every other
            // layout.
            byte_vec bmp(static_cast<std::size_t>(celflip::frame_bytes(pixel_format::bgr, *g)));
            ASSERT_TRUE(draw(*planes, bmp, width, height, c.planes, image));
            for (const pixel_format format :
                 {pixel_format::rgb, pixel_format::rgba, pixel_format::indexes}) {
                if (format == pixel_format::indexes && !indexable) continue;
                SCOPED_TRACE(static_cast<int>(format));
                const auto size = static_cast<std::size_t>(celflip::frame_bytes(format, *g));
                byte_vec fresh(size), redrawn(size);
                ASSERT_TRUE(draw(*planes, fresh, width, height, c.planes, image, format, extras));
                // Redrawn from the other planes' drawing, only where they differ.
                const byte_vec& other = planes == &planar ? changed : planar;
                byte_vec shown = other;
                ASSERT_TRUE(draw(other, redrawn, width, height, c.planes, image, format, extras));
                ASSERT_TRUE(draw_changes(*planes, shown, redrawn, width, height, c.planes, image,
                                         format, extras));
                EXPECT_EQ(redrawn, fresh);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const auto want = pixel_of(bmp, pixel_format::bgr, width, height, x, y);
                        const auto got = pixel_of(fresh, format, width, height, x, y);
                        const std::uint32_t value =
                            fixture::planar_value(*planes, width, c.planes, x, y);
                        if (format == pixel_format::indexes) {
                            // An indexes frame must hold the pixel's planar value itself.
                            EXPECT_EQ(got[0], static_cast<int>(value)) << x << "," << y;
                            continue;
                        }
                        EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}),
                                  (std::array<int, 3>{want[0], want[1], want[2]}))
                            << x << "," << y;
                        // The expected alpha follows this order: the mask plane's bit, then the
                        // transparent entry, then for 32 planes the value's top byte (planes 24 to
                        // 31) or for 64 planes the byte at plane 48; otherwise 255. Layouts other
                        // than rgba always report 255.
                        int alpha = 255;
                        if (format != pixel_format::rgba) {
                        } else if (c.mask) {
                            const auto byte =
                                mask[static_cast<std::size_t>(y * g->row_bytes + x / 8)];
                            // Bit 7 of a mask byte is the leftmost of its 8 pixels: x = 10 reads
                            // bit 5 of byte 1 of its row.
                            alpha = (byte >> (7 - x % 8)) & 1 ? 255 : 0;
                        } else if (c.transparent >= 0) {
                            alpha = static_cast<int>(value) == c.transparent ? 0 : 255;
                        } else if (c.planes == 32 || c.planes == 64) {
                            alpha = static_cast<int>((value >> (c.planes == 32 ? 24 : 0)) & 0xFF);
                            if (c.planes == 64)
                                alpha = fixture::planar_byte(*planes, width, c.planes, 48, x, y);
                        }
                        EXPECT_EQ(got[3], alpha) << x << "," << y;
                    }
            }
        }
    }
}

} // namespace
