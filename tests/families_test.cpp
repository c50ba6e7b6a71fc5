// The other IFF picture families, converted end to end: Maya IFF (FOR4
// CIMG), CD-i IMAG and RGFX. Each picture is made by the writers of
// support/family_writers.h from known pixels and must come out of the program
// as those pixels (16-bit components as their high byte), with its alpha in
// the PNG where it has one; what cannot be drawn right is refused with a
// report line and no frame file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decode/cdi.h"
#include "support/build_features.h"
#include "support/convert_capture.h"
#include "support/family_writers.h"
#include "support/png_reader.h"

namespace {

using fixture::byte_vec;
using fixture::pixel;
using fixture::rgba16;
using testing::HasSubstr;

// The high byte of a 16-bit component; every expected colour and alpha below is stated this way.
std::uint8_t hi(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}

// A test card of 16-bit components whose low bytes differ from their high
// bytes: smooth bands left of x = 64 (which run-length packing shrinks),
// noise from there on (which it cannot).
std::vector<rgba16> card(int width, int height) {
    std::vector<rgba16> out;
    // A fixed linear congruential generator, advanced once per pixel in row order, so the noise is
    // the same on every run and for every layout.
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const auto n = static_cast<std::uint16_t>(noise >> 8);
            // A band pixel as an example: x = 10, y = 3 gives red 1 << 13 | 3 = 0x2003, green
            // 0x0055 and blue 0x800A. Their high bytes 0x20, 0x00 and 0x80 are what the frame must
            // show, while the differing low bytes catch a reader that takes the wrong byte.
            if (x >= 64)
                out.push_back({n, static_cast<std::uint16_t>(n * 7),
                               static_cast<std::uint16_t>(n * 13),
                               static_cast<std::uint16_t>(n * 3)});
            else
                out.push_back({static_cast<std::uint16_t>((x / 8) << 13 | y),
                               static_cast<std::uint16_t>((y / 4) << 12 | 0x55),
                               static_cast<std::uint16_t>(0x8000 + x),
                               static_cast<std::uint16_t>((x / 16) * 0x4000 + 0x3FFF)});
        }
    return out;
}

// The pixels of the frame file that differ from `want(x, y)`, at most a few named.
std::string bmp_differences(const fixture::captured& c, const std::string& name, int width,
                            int height, const std::function<pixel(int, int)>& want) {
    // Returns an empty string when every pixel matches. Otherwise it names a missing file, a wrong
    // size, or up to three differing pixels followed by the total count, so a failed EXPECT_EQ
    // shows where the picture went wrong.
    if (!c.files.count(name)) return name + " not written";
    const auto& file = c.files.at(name);
    const auto header = fixture::read_bmp_header(file);
    if (header.width != width || header.height != height) return name + " has another size";
    std::string out;
    int differ = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const pixel got = fixture::bmp_pixel(file, x, y), w = want(x, y);
            if (got == w) continue;
            if (++differ <= 3)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                       std::to_string(got.r) + " " + std::to_string(got.g) + " " +
                       std::to_string(got.b) + ", not " + std::to_string(w.r) + " " +
                       std::to_string(w.g) + " " + std::to_string(w.b) + "; ";
        }
    if (differ > 0) out += std::to_string(differ) + " pixels differ";
    return out;
}

// The alpha of the PNG frame that differs from `want(x, y)`.
std::string alpha_differences(const fixture::png_file& png,
                              const std::function<int(int, int)>& want) {
    // Counts every pixel of the PNG whose alpha is not the wanted one.
    int differ = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            if (fixture::rgba_at(png.rgba, png.width, x, y).a != want(x, y)) ++differ;
    return differ == 0 ? "" : std::to_string(differ) + " alpha values differ";
}

// Converts the same file to PNG frames instead of the default output, to read colour type, alpha,
// texts and physical size.
fixture::captured as_png(const byte_vec& file) {
    celflip::convert_options options;
    options.format = celflip::output_format::png;
    return fixture::convert_in_memory(file, options);
}

// ---- Maya ----

TEST(Families, MayaTilesOfEveryLayoutRoundTrip) {
    CELFLIP_SKIP_WITHOUT_PNG();
    // 70 x 67 on a grid of 64: the right and top tiles are 6 and 3 pixels.
    const int w = 70, h = 67;
    const auto pixels = card(w, h);
    // Covers all eight combinations of alpha, 16-bit components and run-length packing, at a tile
    // size of 64.
    for (const bool alpha : {false, true})
        for (const bool wide : {false, true})
            for (const bool packed : {false, true}) {
                SCOPED_TRACE(std::string(alpha ? "RGBA" : "RGB") + (wide ? " 16" : " 8") +
                             (packed ? " RLE" : " raw"));
                int packed_tiles = 0;
                // The writer reports through packed_tiles how many tiles it stored packed.
                const auto file = fixture::maya_file(w, h, pixels, {alpha, wide, packed, 64, true},
                                                     &packed_tiles);
                // The left tiles pack; the noise on the right stays raw even with RLE.
                EXPECT_EQ(packed_tiles, packed ? 2 : 0);
                const auto c = fixture::convert_in_memory(file);
                ASSERT_EQ(c.status, 0) << c.report;
                // The report must name the family and the chunk, and give the channels and the
                // tile counts.
                EXPECT_THAT(c.report, HasSubstr("Chunk ID CIMG\nImage (Maya IFF, tiled RGBA)\n"));
                EXPECT_THAT(c.report, HasSubstr(std::string("--> Channels  :  ") +
                                                (alpha ? "RGBA " : "RGB ") + (wide ? "16" : "8") +
                                                " bits\n"));
                EXPECT_THAT(c.report, HasSubstr("--> RGBA tiles  :  4\n--> Packed tiles  :  " +
                                                std::to_string(packed_tiles) + "\n"));
                // Every channel is expected as its high byte, whether it was stored in 8 or 16
                // bits.
                EXPECT_EQ(bmp_differences(c, "pic0.bmp", w, h,
                                          [&](int x, int y) {
                                              const rgba16& p =
                                                  pixels[static_cast<std::size_t>(y) * w + x];
                                              return pixel{hi(p.r), hi(p.g), hi(p.b)};
                                          }),
                          "");
                // Alpha is checked only for the RGBA layouts, through a PNG frame of colour type 6
                // (truecolour with alpha).
                if (!alpha) continue;
                const auto png = as_png(file);
                ASSERT_EQ(png.status, 0) << png.report;
                const auto read = fixture::read_png(png.files.at("pic0.png"));
                ASSERT_TRUE(read.ok);
                EXPECT_EQ(read.colour_type, 6);
                EXPECT_EQ(alpha_differences(read,
                                            [&](int x, int y) {
                                                return hi(
                                                    pixels[static_cast<std::size_t>(y) * w + x].a);
                                            }),
                          "");
            }
}

TEST(Families, MayaSmallTilesAndTheShortHeader) {
    // Tiles of 16 over 37 x 21 (edges of 5 and 5) and the 24-byte TBHD.
    const int w = 37, h = 21;
    const auto pixels = card(w, h);
    // Tiles of 16 over 37 x 21 make three columns (16, 16, 5) by two rows (16, 5), six tiles. The
    // report is expected to give the TBHD size as 24 for these options.
    const auto c = fixture::convert_in_memory(
        fixture::maya_file(w, h, pixels, {false, false, true, 16, false}));
    ASSERT_EQ(c.status, 0) << c.report;
    EXPECT_THAT(c.report, HasSubstr("--> Size  :  24\n"));
    EXPECT_THAT(c.report, HasSubstr("--> RGBA tiles  :  6\n"));
    EXPECT_EQ(bmp_differences(c, "pic0.bmp", w, h,
                              [&](int x, int y) {
                                  const rgba16& p = pixels[static_cast<std::size_t>(y) * w + x];
                                  return pixel{hi(p.r), hi(p.g), hi(p.b)};
                              }),
              "");
}

TEST(Families, MayaTextChunksAtTheirFourBytePadding) {
    CELFLIP_SKIP_WITHOUT_PNG();
    // NAME of 5 bytes is padded to 8: read at 2-byte padding, AUTH would be lost.
    byte_vec file = fixture::maya_file(3, 2, card(3, 2), {});
    byte_vec texts = fixture::chunk4("NAME", byte_vec{'T', 'i', 't', 'l', 'e'});
    fixture::append(texts, fixture::chunk4("AUTH", byte_vec{'M', 'e'}));
    // Offset 12 is just past the FOR4 id, its size and the CIMG type, so the texts become the
    // first chunks inside the form.
    file.insert(file.begin() + 12, texts.begin(), texts.end());
    // The inserted bytes change the form's size. It is written back big-endian into bytes 4 to 7
    // as everything after the id and the size field.
    const auto size = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    const auto png = as_png(file);
    ASSERT_EQ(png.status, 0) << png.report;
    // The inserted AUTH comes before the writer's own, so both authors are expected in file order.
    EXPECT_EQ(
        fixture::read_png(png.files.at("pic0.png")).texts,
        (std::vector<std::pair<std::string, std::string>>{
            {"Title", "Title"}, {"Author", "Me"}, {"Author", "test"}})); // the writer's own AUTH
}

// ---- CD-i ----

std::vector<fixture::colour> distinct_colours(int n) {
    // Red is i * 37 taken to a byte. Since 37 is odd, no two of up to 256 indexes share a red, so
    // every colour differs from every other.
    std::vector<fixture::colour> out;
    for (int i = 0; i < n; ++i)
        out.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                       static_cast<std::uint8_t>(i * 101)});
    return out;
}

TEST(Families, CdiPaletteCodingsRoundTrip) {
    CELFLIP_SKIP_WITHOUT_PNG();
    struct cdi_case {
        const char* name;
        int model, depth, width, height, colours, offset;
    };
    // The last case has a 20-colour palette loaded from register 16, so pixel indexes run from 16
    // to 35 and the expected colour is palette[index - 16].
    const std::vector<cdi_case> cases{{"CLUT7", 5, 8, 11, 11, 128, 0},
                                      {"CLUT8", 4, 8, 9, 5, 256, 0},
                                      {"CLUT4, odd width", 6, 4, 7, 3, 16, 0},
                                      {"RL7", 8, 8, 13, 4, 128, 0},
                                      {"CLUT8, PLTE from register 16", 4, 8, 6, 2, 20, 16}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::uint8_t> indexes;
        // Each index is (x / 3 + 5y) mod colours, plus the offset. Row 0 of the CLUT8 case is 0 0
        // 0 1 1 1 2 2 2, and row 1 starts at 5.
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                indexes.push_back(static_cast<std::uint8_t>(
                    k.offset + (x / 3 + 5 * y) % k.colours)); // runs of 3 for RL7
        fixture::cdi_picture p;
        p.width = k.width, p.height = k.height, p.model = k.model, p.depth = k.depth;
        p.palette = distinct_colours(k.colours);
        p.palette_offset = k.offset;
        // Model 8 is stored run-length coded; the others are stored as rows of CLUT bytes at the
        // case's depth.
        if (k.model == 8) {
            p.idat = fixture::cdi_rl7(indexes, k.width, k.height);
        } else {
            // CLUT7 keeps the low 7 bits: set the top bit of some bytes.
            std::vector<std::uint8_t> stored = indexes;
            if (k.model == 5)
                for (std::size_t i = 0; i < stored.size(); i += 2) stored[i] |= 0x80;
            p.idat = fixture::cdi_clut_rows(stored, k.width, k.height, k.depth, 0x62);
        }
        const auto file = fixture::cdi_file(p);
        const auto c = fixture::convert_in_memory(file);
        ASSERT_EQ(c.status, 0) << c.report;
        // The report must name the CD-i family before the picture is compared.
        EXPECT_THAT(c.report, HasSubstr("Image (CD-i IMAG, CLUT, RL7 or DYUV)\n"));
        EXPECT_EQ(
            bmp_differences(
                c, "pic0.bmp", k.width, k.height,
                [&](int x, int y) {
                    const auto& col =
                        p.palette[indexes[static_cast<std::size_t>(y) * k.width + x] - k.offset];
                    return pixel{col.r, col.g, col.b};
                }),
            "");
        // A palette PNG.
        const auto png = as_png(file);
        ASSERT_EQ(png.status, 0);
        EXPECT_EQ(fixture::read_png(png.files.at("pic0.png")).colour_type, 3);
    }
}

TEST(Families, RunLengthSevenCutsRunsAtTheLineEnd) {
    // 4 x 2: a run to the end of the line (length 0); a pixel of 1, one of
    // 0, and a run of 1 to the end; then a run of 200 cut at the line's end.
    fixture::cdi_picture p;
    // A byte with the top bit set is a run of the colour in its low 7 bits, and the byte after it
    // is the length, 0 meaning to the line end; other bytes are single pixels. Byte by byte: 80 00
    // is row 0; 01 and 00 start row 1 and 81 00 ends it; 82 C8 (200) fills row 2 and is cut there.
    p.width = 4, p.height = 3, p.model = 8;
    p.palette = {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}};
    p.idat = {0x80, 0x00, 0x01, 0x00, 0x81, 0x00, 0x82, 200};
    const auto c = fixture::convert_in_memory(fixture::cdi_file(p));
    ASSERT_EQ(c.status, 0) << c.report;
    // Each row given as palette indexes, one digit per pixel.
    const char* rows[] = {"0000", "1011", "2222"};
    EXPECT_EQ(bmp_differences(c, "pic0.bmp", 4, 3,
                              [&](int x, int y) {
                                  const auto& col =
                                      p.palette[static_cast<std::size_t>(rows[y][x] - '0')];
                                  return pixel{col.r, col.g, col.b};
                              }),
              "");
}

TEST(Families, DyuvWorkedExample) {
    // The colours of two pixels of a reference picture.
    EXPECT_EQ(celflip::dyuv_colour(240, 128, 128), (std::array<std::uint8_t, 3>{240, 240, 240}));
    EXPECT_EQ(celflip::dyuv_colour(122, 130, 97), (std::array<std::uint8_t, 3>{79, 143, 125}));
    // A row starting 0C 0E 0F 00 from 0/128/128 gives Y 240, 236, 235, 235;
    // a second row steps U +1 +1, V -27 -4 and Y to 122 at pixel 2.
    celflip::cdi_header h;
    h.width = 4, h.height = 2, h.model = 3, h.depth = 8, h.y = 0, h.u = 128, h.v = 128;
    const byte_vec idat{0x0C, 0x0E, 0x0F, 0x00, 0x17, 0xB5, 0x14, 0xE0};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(celflip::bmp_stride(4) * 2));
    // Decoded straight into a pixel array rather than through a converted file, so that single
    // pixels can be read.
    ASSERT_TRUE(celflip::decode_dyuv(idat, h, {}, false, fixture::bmp_target(pixels, 4, 2)).ok());
    auto at = [&](int x, int y) { return fixture::pixel_array_at(pixels, 4, 2, x, y); };
    EXPECT_EQ(at(0, 0), (pixel{240, 240, 240}));
    EXPECT_EQ(at(1, 0), (pixel{236, 236, 236}));
    EXPECT_EQ(at(3, 0), (pixel{235, 235, 235}));
    EXPECT_EQ(at(2, 1), (pixel{79, 143, 125}));
}

TEST(Families, DyuvRoundTripWithStartsAfterTheData) {
    CELFLIP_SKIP_WITHOUT_PNG();
    // Grey pixels (U = V = 128) are their Y; every line starts from its own
    // YUVS values, stored after the IDAT as real files have it; of an odd
    // width the last pixel stays black.
    for (const int w : {10, 9}) {
        SCOPED_TRACE(w);
        const int h = 4;
        std::vector<fixture::yuv> wanted, starts;
        for (int y = 0; y < h; ++y) {
            // Row y starts at Y 16 + 40y and wants 9 more per pixel. Row 0 runs 16, 25, 34 and so
            // on; row 3 starts at 136 and reaches 217 at x = 9.
            starts.push_back({static_cast<std::uint8_t>(16 + 40 * y), 128, 128});
            for (int x = 0; x < w; ++x)
                wanted.push_back({static_cast<std::uint8_t>(16 + 40 * y + 9 * x), 128, 128});
        }
        std::vector<fixture::yuv> got;
        fixture::cdi_picture p;
        p.width = w, p.height = h, p.model = 3;
        // The encoder reports in `got` the values its steps actually reach, and the frame is
        // compared with those rather than with `wanted`.
        p.idat = fixture::cdi_dyuv(wanted, w, h, starts, &got);
        p.yuv_each_line = true;
        for (const auto& s : starts) p.yuvs.insert(p.yuvs.end(), {s.y, s.u, s.v});
        p.start = {200, 10, 250}; // not used: every line has its YUVS values
        p.aspect_x = 3, p.aspect_y = 4;
        const auto c = fixture::convert_in_memory(fixture::cdi_file(p));
        ASSERT_EQ(c.status, 0) << c.report;
        // The report must show the DYUV coding and the aspect taken from the picture.
        EXPECT_THAT(c.report, HasSubstr("--> Coding  :  DYUV 8 bits\n"));
        EXPECT_THAT(c.report, HasSubstr("--> Aspect  :  3  :  4\n"));
        EXPECT_EQ(bmp_differences(c, "pic0.bmp", w, h,
                                  [&](int x, int y) {
                                      if (x == w - 1 && w % 2 == 1) return pixel{0, 0, 0};
                                      const int v = got[static_cast<std::size_t>(y) * w + x].y;
                                      return pixel{v, v, v};
                                  }),
                  "");
        EXPECT_EQ(got[1].y, 25); // the steps reached what was wanted
        // IPAR 3 : 4 is the PNG's dots per unit across and down.
        const auto png = fixture::read_png(as_png(fixture::cdi_file(p)).files.at("pic0.png"));
        EXPECT_TRUE(png.has_phys);
        // Cross-multiplying checks phys_x : phys_y = 3 : 4 without depending on the unit chosen.
        EXPECT_EQ(png.phys_x * 4, png.phys_y * 3);
    }
}

// ---- RGFX ----

// Components of b * 257: their high byte, and their float v / 65535 times 255, are b.
std::vector<rgba16> rgfx_card(int width, int height) {
    std::vector<rgba16> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Only the low byte of b is kept. For example, x = 12, y = 0 gives 276 & 0xFF = 20,
            // stored as 20 * 257 = 0x1414.
            const auto v = [](int b) { return static_cast<std::uint16_t>((b & 0xFF) * 257); };
            out.push_back({v(x * 23 + y), v(y * 31 + 7), v(x * y + 100), v(x * 40 + y * 3)});
        }
    return out;
}

std::uint8_t widen5(std::uint8_t b) {
    // Keeps the top 5 bits and repeats their top 3 below them. 0xFF gives 31 << 3 | 7 = 255, and
    // 0x80 gives 16 << 3 | 4 = 132.
    const unsigned v = b >> 3;
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}

TEST(Families, RgfxLayoutsRoundTripPlainAndPacked) {
    CELFLIP_SKIP_WITHOUT_PNG();
    struct rgfx_case {
        const char* name;
        std::uint32_t type;
        bool five_bit;
        bool alpha; // the PNG carries it
    };
    // Each layout is tried both plain and zlib-packed. The five_bit cases are expected at 5-bit
    // precision, and only the alpha cases expect an RGBA PNG.
    const std::vector<rgfx_case> cases{
        {"Rgb24", fixture::rgfx_rgb24, false, false},
        {"Rgb32, HasAlpha", fixture::rgfx_rgb32 | fixture::rgfx_alpha, false, true},
        {"Rgb32 without HasAlpha: opaque", fixture::rgfx_rgb32, false, false},
        {"Rgb15", fixture::rgfx_rgb15, true, false},
        {"Rgb16: its alpha bit dropped", fixture::rgfx_rgb16, true, false},
        {"Rgb48", fixture::rgfx_rgb48, false, false},
        {"Rgb64, HasInvAlpha", fixture::rgfx_rgb64 | fixture::rgfx_inverted_alpha, false, true},
        {"Rgb96 float", fixture::rgfx_rgb96, false, false},
        {"Rgb128 float, HasAlpha", fixture::rgfx_rgb128 | fixture::rgfx_alpha, false, true},
    };
    const int w = 13, h = 5;
    const auto pixels = rgfx_card(w, h);
    for (const auto& k : cases)
        for (const std::uint32_t compression : {0u, 2u}) {
            SCOPED_TRACE(std::string(k.name) + (compression ? ", zlib" : ", plain"));
            if (compression != 0 && !celflip::inflate_available()) continue; // the malformed table
            fixture::rgfx_picture p;
            p.width = w, p.height = h, p.bitmap_type = k.type, p.compression = compression;
            p.body = fixture::rgfx_pixels(k.type, pixels);
            const auto file = fixture::rgfx_file(p);
            const auto c = fixture::convert_in_memory(file);
            ASSERT_EQ(c.status, 0) << c.report;
            EXPECT_THAT(c.report, HasSubstr("Image (RGFX, chunky or true colour)\n"));
            if (compression) {
                EXPECT_THAT(c.report, HasSubstr("--> Compression  :  2 (zlib)\n"));
                // The reported unpacked size must equal the body the writer packed.
                EXPECT_THAT(c.report, HasSubstr("--> Unpacked bytes  :  " +
                                                std::to_string(p.body.size()) + "\n"));
            }
            EXPECT_EQ(bmp_differences(
                          c, "pic0.bmp", w, h,
                          [&](int x, int y) {
                              const rgba16& q = pixels[static_cast<std::size_t>(y) * w + x];
                              if (k.five_bit)
                                  return pixel{widen5(hi(q.r)), widen5(hi(q.g)), widen5(hi(q.b))};
                              return pixel{hi(q.r), hi(q.g), hi(q.b)};
                          }),
                      "");
            const auto png = as_png(file);
            ASSERT_EQ(png.status, 0);
            const auto read = fixture::read_png(png.files.at("pic0.png"));
            // Colour type 6 carries alpha and 2 is plain RGB. The expected alpha is hi(a) for
            // HasInvAlpha as well as for HasAlpha.
            EXPECT_EQ(read.colour_type, k.alpha ? 6 : 2);
            if (k.alpha) {
                EXPECT_EQ(alpha_differences(read,
                                            [&](int x, int y) {
                                                return hi(
                                                    pixels[static_cast<std::size_t>(y) * w + x].a);
                                            }),
                          "");
            }
        }
}

TEST(Families, RgfxChunkyThroughItsColourTable) {
    CELFLIP_SKIP_WITHOUT_PNG();
    const int w = 16, h = 16;
    std::vector<std::uint8_t> indexes;
    // i * 7 taken to a byte uses each of the 256 indexes exactly once, since 7 is odd. Index 7
    // therefore occurs only at i = 1, which is pixel (1, 0).
    for (int i = 0; i < w * h; ++i) indexes.push_back(static_cast<std::uint8_t>(i * 7));
    const auto colours = distinct_colours(256);
    for (const std::uint32_t compression : {0u, 2u}) {
        SCOPED_TRACE(compression);
        fixture::rgfx_picture p;
        p.width = w, p.height = h, p.bitmap_type = fixture::rgfx_chunky8,
        p.compression = compression;
        p.body = indexes;
        p.colours = colours;
        p.transparent = true, p.transparent_index = 7;
        const auto file = fixture::rgfx_file(p);
        const auto c = fixture::convert_in_memory(file);
        ASSERT_EQ(c.status, 0) << c.report;
        // The report must name the transparent index.
        EXPECT_THAT(c.report, HasSubstr("--> Transparent colour  :  7\n"));
        EXPECT_EQ(bmp_differences(c, "pic0.bmp", w, h,
                                  [&](int x, int y) {
                                      const auto& col =
                                          colours[indexes[static_cast<std::size_t>(y) * w + x]];
                                      return pixel{col.r, col.g, col.b};
                                  }),
                  "");
        // A palette PNG whose colour 7 is transparent.
        const auto png = as_png(file);
        const auto read = fixture::read_png(png.files.at("pic0.png"));
        EXPECT_EQ(read.colour_type, 3);
        EXPECT_TRUE(read.has_trns);
        // Only pixels of index 7 are expected at alpha 0; every other pixel is expected at 255.
        EXPECT_EQ(alpha_differences(read,
                                    [&](int x, int y) {
                                        return indexes[static_cast<std::size_t>(y) * w + x] == 7
                                                   ? 0
                                                   : 255;
                                    }),
                  "");
    }
}

TEST(Families, RgfxAsSView5WritesIt) {
    // The FORM's size leaves out RDIP and RFLG, so that RBOD runs past it;
    // float ARGB with the BytesPerLine of float RGB; rows padded as a larger
    // BytesPerLine says.
    const int w = 9, h = 4;
    const auto pixels = rgfx_card(w, h);
    fixture::rgfx_picture bug;
    bug.width = w, bug.height = h, bug.sview5_form_size = true;
    // The default bitmap type, whose rows the padded copy below takes as w * 3 bytes.
    bug.body = fixture::rgfx_pixels(bug.bitmap_type, pixels);
    fixture::rgfx_picture wrong_line = bug;
    wrong_line.sview5_form_size = false;
    wrong_line.bitmap_type = fixture::rgfx_rgb128 | fixture::rgfx_alpha;
    // Four floats per pixel, but a BytesPerLine of w * 12, which is three floats.
    wrong_line.bytes_per_line = w * 12;
    wrong_line.body = fixture::rgfx_pixels(wrong_line.bitmap_type, pixels);
    fixture::rgfx_picture padded = bug;
    padded.sview5_form_size = false;
    padded.bytes_per_line = w * 3 + 5;
    padded.body.clear();
    // Each row of the default body is followed by 5 bytes of 0xEE, which must not reach the frame.
    for (int y = 0; y < h; ++y) {
        padded.body.insert(padded.body.end(), bug.body.begin() + y * w * 3,
                           bug.body.begin() + (y + 1) * w * 3);
        padded.body.insert(padded.body.end(), 5, 0xEE);
    }
    // All three files are expected to give the same pixels, the high bytes of the card.
    for (const auto* p : {&bug, &wrong_line, &padded}) {
        const auto c = fixture::convert_in_memory(fixture::rgfx_file(*p));
        ASSERT_EQ(c.status, 0) << c.report;
        EXPECT_EQ(bmp_differences(c, "pic0.bmp", w, h,
                                  [&](int x, int y) {
                                      const rgba16& q = pixels[static_cast<std::size_t>(y) * w + x];
                                      return pixel{hi(q.r), hi(q.g), hi(q.b)};
                                  }),
                  "");
    }
}

// ---- several pictures, and what is refused ----

byte_vec group(std::string_view id, std::string_view type, const std::vector<byte_vec>& parts) {
    // Builds a group chunk from its id, a big-endian size covering the type and the parts, the
    // type, and then the parts as given, with no padding added.
    byte_vec inner(type.begin(), type.end());
    for (const auto& p : parts) fixture::append(inner, p);
    byte_vec out(id.begin(), id.end());
    fixture::put_be32(out, static_cast<std::uint32_t>(inner.size()));
    fixture::append(out, inner);
    return out;
}

TEST(Families, EveryPictureOfAFileIsAFrame) {
    const auto pixels = rgfx_card(6, 3);
    fixture::rgfx_picture a;
    // a is 6 x 3 in the default layout; b keeps the same 18 pixels but as 3 x 6, with the SView5
    // form size.
    a.width = 6, a.height = 3, a.body = fixture::rgfx_pixels(a.bitmap_type, pixels);
    fixture::rgfx_picture b = a;
    b.width = 3, b.height = 6, b.sview5_form_size = true;
    fixture::cdi_picture cdi;
    cdi.width = 2, cdi.height = 2, cdi.palette = distinct_colours(4),
    cdi.idat = fixture::cdi_clut_rows({0, 1, 2, 3}, 2, 2, 8);
    // A CAT of pictures from two families becomes pic0 to pic2 in order.
    const auto cat = fixture::convert_in_memory(group(
        "CAT ", "RGFX", {fixture::rgfx_file(a), fixture::rgfx_file(b), fixture::cdi_file(cdi)}));
    ASSERT_EQ(cat.status, 0) << cat.report;
    EXPECT_EQ(cat.order, (std::vector<std::string>{"pic0.bmp", "pic1.bmp", "pic2.bmp"}));
    // The report must go on to a third frame, loaded as a FORM.
    EXPECT_THAT(cat.report, HasSubstr("Loading Frame  2\n--> ID  :  FORM\n--> Size  :  "));
    EXPECT_EQ(fixture::read_bmp_header(cat.files.at("pic1.bmp")).width, 3);
    // The CD-i rows hold indexes 0 to 3 row by row, so pixel (1, 1) is index 3.
    EXPECT_EQ(fixture::bmp_pixel(cat.files.at("pic2.bmp"), 1, 1),
              (pixel{cdi.palette[3].r, cdi.palette[3].g, cdi.palette[3].b}));
    // Two Maya pictures in a CAT4, whose chunks are padded to 4 bytes.
    const auto maya = fixture::maya_file(5, 3, card(5, 3), {});
    // A CAT4 of type CIMG holding two identical Maya forms.
    const auto cat4 = fixture::convert_in_memory(group("CAT4", "CIMG", {maya, maya}));
    ASSERT_EQ(cat4.status, 0) << cat4.report;
    EXPECT_EQ(cat4.order, (std::vector<std::string>{"pic0.bmp", "pic1.bmp"}));
}

TEST(Families, WhatCannotBeDrawnRightIsRefused) {
    // A 4 x 2 CD-i file in which only the model and depth vary, with 16 bytes of 1 as its IDAT.
    auto cdi_model = [](int model, int depth) {
        fixture::cdi_picture p;
        p.width = 4, p.height = 2, p.model = model, p.depth = depth;
        p.palette = distinct_colours(8), p.idat = byte_vec(16, 1);
        return fixture::cdi_file(p);
    };
    auto rgfx = [](std::uint32_t type, std::uint32_t compression) {
        fixture::rgfx_picture p;
        p.width = 4, p.height = 2, p.bitmap_type = type;
        p.body = byte_vec(8, 0);
        auto file = fixture::rgfx_file(p);
        // The compression field of RGHD (which the writer would have packed for).
        const std::size_t at = 12 + 8 + 36;
        file[at + 3] = static_cast<std::uint8_t>(compression);
        return file;
    };
    // A Maya tile that is packed (shorter than its pixels) with QRL.
    byte_vec qrl_tile{0, 0, 0, 0, 0, 1, 0, 1, 0x83, 0x00};
    const auto qrl =
        fixture::for4("CIMG", {fixture::chunk4("TBHD", fixture::tbhd_data(2, 2, 1, 0, 1, 2)),
                               fixture::for4("TBMP", {fixture::chunk4("RGBA", qrl_tile)})});
    const auto depth_map =
        fixture::for4("CIMG", {fixture::chunk4("TBHD", fixture::tbhd_data(2, 2, 4, 0, 0, 0))});
    struct refusal {
        const char* name;
        byte_vec file;
        std::string line;
    };
    const std::vector<refusal> cases{
        {"CD-i RL3", cdi_model(9, 4), "--> unsupported: CD-i 3-bit coding (CLUT3 or RL3)"},
        {"CD-i CLUT3", cdi_model(7, 4), "--> unsupported: CD-i 3-bit coding (CLUT3 or RL3)"},
        {"CD-i RGB555", cdi_model(2, 16),
         "--> unsupported: CD-i RGB coding (no sample to check its layout)"},
        {"CD-i RGB888", cdi_model(1, 24),
         "--> unsupported: CD-i RGB coding (no sample to check its layout)"},
        {"CD-i palette only", cdi_model(10, 8),
         "--> unsupported: CD-i palette-only file, no picture"},
        {"CD-i unknown model", cdi_model(11, 8), "--> unsupported: CD-i coding model unknown"},
        {"RGFX Planar8", rgfx(0, 0),
         "--> unsupported: RGFX Planar8 pixels (no sample to check their layout)"},
        {"RGFX XPK", rgfx(fixture::rgfx_chunky8, 1),
         "--> unsupported: RGFX body packed with XPK (an Amiga library)"},
        {"RGFX unknown packing", rgfx(fixture::rgfx_chunky8, 3),
         "--> unsupported: RGFX compression unknown"},
        {"RGFX unknown layout", rgfx(0x400, 0), "--> unsupported: RGFX pixel layout unknown"},
        {"Maya tile packed with QRL", qrl, "--> unsupported: RGBA tile packed with QRL or QR4"},
        {"Maya depth map", depth_map,
         "--> unsupported: Maya picture without RGB channels (a depth map or alpha alone)"},
    };
    // Each refusal must give its report line, return status 1 and write no frame file.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto c = fixture::convert_in_memory(k.file);
        EXPECT_EQ(c.status, 1);
        EXPECT_THAT(c.report, HasSubstr(k.line + "\n"));
        // The report still ends with the closing line, so a refused picture does not cut the
        // conversion short.
        EXPECT_THAT(c.report, testing::EndsWith("Finished IFF conversion!\n"));
        EXPECT_TRUE(c.files.empty());
    }
}

} // namespace
