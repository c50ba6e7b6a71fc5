// --format png: one PNG file a frame. Every display mode and picture form is
// written in memory and read back with libpng: the PNG's colour type and
// depth follow the picture (indexed for one palette, RGB for HAM, per-line
// palettes and true colour, RGBA with transparency), its colours equal those
// of the BMP frame and its alpha the picture's mask, transparent colour or
// alpha planes. ffmpeg and pngcheck then check the same files and the
// corpus; the text chunks and pHYs are read back with libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "output/png.h"
#include "support/bmp_reader.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"
#include "support/variant_writer.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;

constexpr int palette_png = 3, rgb_png = 2, rgba_png = 6;

celflip::convert_options as_png() {
    celflip::convert_options o;
    o.format = celflip::output_format::png;
    return o;
}

// A BMHD with the fields the writer leaves at their defaults set.
byte_vec bmhd_with(int w, int h, int planes, int masking, int transparent, int x_aspect = 10,
                   int y_aspect = 11) {
    byte_vec c = fixture::bmhd(w, h, planes, masking, 1);
    constexpr std::size_t data = 8; // after the chunk header
    c[data + 12] = static_cast<std::uint8_t>(transparent >> 8);
    c[data + 13] = static_cast<std::uint8_t>(transparent);
    c[data + 14] = static_cast<std::uint8_t>(x_aspect);
    c[data + 15] = static_cast<std::uint8_t>(y_aspect);
    return c;
}

byte_vec packed_body(const byte_vec& planar, int width) {
    return fixture::body(fixture::byterun1_rows(planar, fixture::row_bytes(width)));
}

// What a case's PNG must be, and the alpha of its pixels (empty: opaque).
struct png_case {
    std::string name;
    byte_vec file;
    int colour_type;
    int bit_depth;
    std::vector<std::uint8_t> alpha;
};

constexpr int W = 13, H = 6; // an odd width, past one byte column

struct case_maker {
    std::mt19937 rng{1313};
    std::vector<png_case> cases;

    std::vector<std::uint32_t> values(std::uint32_t limit) {
        std::vector<std::uint32_t> v(W * H);
        for (auto& x : v) x = static_cast<std::uint32_t>(rng() % limit);
        return v;
    }
    std::vector<fixture::colour> palette(int n) {
        std::vector<fixture::colour> p(static_cast<std::size_t>(n));
        for (auto& c : p)
            c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                 static_cast<std::uint8_t>(rng())};
        return p;
    }
    // An ILBM of random values, with the chunks given before the BODY.
    byte_vec ilbm(int planes, std::vector<byte_vec> chunks, const std::vector<std::uint32_t>& v) {
        chunks.push_back(packed_body(fixture::planar_from_values(W, H, planes, v), W));
        return fixture::form("ILBM", chunks);
    }
    void add(std::string name, byte_vec file, int type, int depth,
             std::vector<std::uint8_t> alpha = {}) {
        cases.push_back({std::move(name), std::move(file), type, depth, std::move(alpha)});
    }
};

std::vector<png_case> display_mode_cases() {
    case_maker m;
    // Palette pictures: the smallest bit depth that holds 2^planes entries.
    for (const auto& [planes, depth] : {std::pair{1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {8, 8}})
        m.add("palette " + std::to_string(planes) + " planes",
              m.ilbm(planes, {fixture::bmhd(W, H, planes), fixture::cmap(m.palette(1 << planes))},
                     m.values(1u << planes)),
              palette_png, depth);
    m.add("Extra-Half-Brite",
          m.ilbm(6, {fixture::bmhd(W, H, 6), fixture::cmap(m.palette(32)), fixture::camg(0x80)},
                 m.values(64)),
          palette_png, 8);
    m.add("9 planes",
          m.ilbm(9, {fixture::bmhd(W, H, 9), fixture::cmap(m.palette(256))}, m.values(512)),
          rgb_png, 8);
    for (const int planes : {6, 8})
        m.add("HAM" + std::to_string(planes),
              m.ilbm(planes,
                     {fixture::bmhd(W, H, planes), fixture::cmap(m.palette(1 << (planes - 2))),
                      fixture::camg(0x800)},
                     m.values(1u << planes)),
              rgb_png, 8);
    m.add("SHAM",
          m.ilbm(4,
                 {fixture::bmhd(W, H, 4), fixture::cmap(m.palette(16)),
                  fixture::chunk("SHAM", fixture::sham_data(std::vector<std::vector<std::uint16_t>>(
                                             H, std::vector<std::uint16_t>(16, 0x0F0))))},
                 m.values(16)),
          rgb_png, 8);
    // True colour: 8 bits a component below 48 planes, 16 from 48; alpha with 32 and 64.
    for (const int planes : {24, 32, 48, 64}) {
        std::vector<std::array<std::uint16_t, 4>> px(W * H);
        std::vector<std::uint8_t> alpha;
        for (auto& p : px)
            for (auto& c : p) c = static_cast<std::uint16_t>(m.rng());
        if (planes == 32 || planes == 64)
            for (const auto& p : px) alpha.push_back(static_cast<std::uint8_t>(p[3] >> 8));
        m.add(
            std::to_string(planes) + " planes",
            fixture::form("ILBM", {fixture::bmhd(W, H, planes),
                                   packed_body(fixture::true_colour_planar(W, H, planes, px), W)}),
            alpha.empty() ? rgb_png : rgba_png, 8, alpha);
    }
    // Transparency: the mask plane, and the transparent colour where it applies.
    {
        const auto v = m.values(64); // bit 5: the mask plane
        std::vector<std::uint8_t> alpha;
        for (const auto x : v) alpha.push_back(x & 32 ? 0xFF : 0);
        m.add("mask plane", m.ilbm(6, {fixture::bmhd(W, H, 5, 1), fixture::cmap(m.palette(32))}, v),
              rgba_png, 8, alpha);
    }
    {
        const auto v = m.values(16);
        std::vector<std::uint8_t> alpha;
        for (const auto x : v) alpha.push_back(x == 3 ? 0 : 0xFF);
        m.add("transparent colour",
              m.ilbm(4, {bmhd_with(W, H, 4, 2, 3), fixture::cmap(m.palette(16))}, v), palette_png,
              4, alpha);
        m.add("transparent colour, per-line palette",
              m.ilbm(4,
                     {bmhd_with(W, H, 4, 2, 3), fixture::cmap(m.palette(16)),
                      fixture::chunk("SHAM",
                                     fixture::sham_data(std::vector<std::vector<std::uint16_t>>(
                                         H, std::vector<std::uint16_t>(16, 0x00F))))},
                     v),
              rgba_png, 8, alpha);
        m.add("transparent colour out of reach",
              m.ilbm(4, {bmhd_with(W, H, 4, 2, 200), fixture::cmap(m.palette(16))}, v), palette_png,
              4);
        m.add("transparent colour in HAM6 (ignored)",
              m.ilbm(6,
                     {bmhd_with(W, H, 6, 2, 3), fixture::cmap(m.palette(16)), fixture::camg(0x800)},
                     m.values(64)),
              rgb_png, 8);
        m.add("lasso (masking 3, opaque)",
              m.ilbm(4, {bmhd_with(W, H, 4, 3, 3), fixture::cmap(m.palette(16))}, v), palette_png,
              4);
    }
    // The other picture forms.
    {
        std::vector<std::uint8_t> indexes(W * H);
        for (auto& i : indexes) i = static_cast<std::uint8_t>(m.rng());
        m.add("PBM",
              fixture::form("PBM ", {fixture::bmhd(W, H, 8), fixture::cmap(m.palette(256)),
                                     fixture::body(fixture::pbm_body(indexes, W, H, 1))}),
              palette_png, 8);
        m.add("PBM without CMAP",
              fixture::form("PBM ", {fixture::bmhd(W, H, 8),
                                     fixture::body(fixture::pbm_body(indexes, W, H, 1))}),
              palette_png, 8);
        const auto planar = fixture::planar_from_values(W, H, 3, m.values(8));
        m.add("ACBM",
              fixture::form("ACBM",
                            {fixture::bmhd(W, H, 3, 0, 0), fixture::cmap(m.palette(8)),
                             fixture::chunk("ABIT", fixture::abit_from_planar(planar, W, H, 3))}),
              palette_png, 4);
        m.add("RGBN",
              fixture::form("RGBN", {fixture::bmhd(W, H, 13, 0, 4),
                                     fixture::body(fixture::rgbn_item(0x5A3, W * H))}),
              rgb_png, 8);
        m.add("RGB8",
              fixture::form("RGB8", {fixture::bmhd(W, H, 25, 0, 4),
                                     fixture::body(fixture::rgb8_item({9, 99, 199}, W * H))}),
              rgb_png, 8);
        for (const int elements : {3, 4}) {
            byte_vec pixels(static_cast<std::size_t>(W * H * elements));
            for (auto& b : pixels) b = static_cast<std::uint8_t>(m.rng());
            std::vector<std::uint8_t> alpha;
            if (elements == 4)
                for (std::size_t i = 3; i < pixels.size(); i += 4) alpha.push_back(pixels[i]);
            std::vector<std::array<std::uint16_t, 2>> dpel{{1, 8}, {2, 8}, {3, 8}, {4, 8}};
            dpel.resize(static_cast<std::size_t>(elements));
            m.add("DEEP " + std::to_string(elements) + " elements",
                  fixture::form("DEEP", {fixture::chunk("DGBL", fixture::dgbl_data(W, H, 0)),
                                         fixture::chunk("DPEL", fixture::dpel_data(dpel)),
                                         fixture::chunk("DBOD", pixels)}),
                  elements == 4 ? rgba_png : rgb_png, 8, alpha);
        }
    }
    return m.cases;
}

// The BMP frames of a file, and its PNG frames, converted in memory.
struct both {
    fixture::captured bmp, png;
    explicit both(const byte_vec& file)
        : bmp(fixture::convert_in_memory(file)), png(fixture::convert_in_memory(file, as_png())) {}
};

// Compares a PNG's pixels, read as RGBA, with the BMP frame's colours and
// the expected alpha (empty: opaque).
void expect_same_pixels(const std::vector<std::uint8_t>& bmp, const fixture::rgba_frame& png,
                        const std::vector<std::uint8_t>& alpha) {
    const auto header = fixture::read_bmp_header(bmp);
    ASSERT_EQ(png.width, header.width);
    ASSERT_EQ(png.height, header.height);
    long differing = 0;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x) {
            const auto p = fixture::rgba_at(png.pixels, png.width, x, y);
            const auto b = fixture::bmp_pixel(bmp, x, y);
            const int a = alpha.empty() ? 0xFF : alpha[static_cast<std::size_t>(y * png.width + x)];
            if (p != fixture::rgba{b.r, b.g, b.b, a} && differing++ == 0)
                ADD_FAILURE() << "first at " << x << "," << y << ": " << p.r << " " << p.g << " "
                              << p.b << " " << p.a << ", BMP " << b.r << " " << b.g << " " << b.b
                              << " alpha " << a;
        }
    EXPECT_EQ(differing, 0);
}

TEST(PngOutput, EveryDisplayModeKeepsItsPixelsPaletteAndTransparency) {
    for (const auto& c : display_mode_cases()) {
        SCOPED_TRACE(c.name);
        const both out(c.file);
        ASSERT_EQ(out.bmp.status, 0) << out.bmp.report;
        ASSERT_EQ(out.png.status, 0) << out.png.report;
        ASSERT_EQ(out.png.order, std::vector<std::string>{"pic0.png"});
        // The same report but for the file names.
        std::string expected = out.bmp.report;
        expected.replace(expected.find("pic0.bmp"), 8, "pic0.png");
        EXPECT_EQ(out.png.report, expected);
        const auto png = fixture::read_png(out.png.files.at("pic0.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colour_type, c.colour_type);
        EXPECT_EQ(png.bit_depth, c.bit_depth);
        expect_same_pixels(out.bmp.files.at("pic0.bmp"), {png.width, png.height, png.rgba},
                           c.alpha);
    }
}

// NAME, AUTH, "(c) " and ANNO become tEXt Title, Author, Copyright and
// Comment, Latin-1 with the control characters but the line feed dropped;
// the BMHD aspect becomes pHYs when both fields are set and differ.
TEST(PngOutput, TextsAndPixelAspectReadBack) {
    const auto text = [](std::string_view s) { return byte_vec(s.begin(), s.end()); };
    struct aspect_case {
        int x, y;
        bool phys;
    };
    for (const auto [x, y, phys] : {aspect_case{10, 11, true},
                                    {44, 52, true},
                                    {5, 5, false},
                                    {0, 11, false},
                                    {10, 0, false}}) {
        SCOPED_TRACE(std::to_string(x) + ":" + std::to_string(y));
        const auto file = fixture::form(
            "ILBM",
            {bmhd_with(W, H, 1, 0, 0, x, y), fixture::cmap(fixture::ramp_palette(2)),
             fixture::chunk("NAME", text("Boing\x01\tBall\0")),
             fixture::chunk("AUTH", text("R. J. Mical")),
             fixture::chunk("(c) ", text("\xA9 1985 Commodore-Amiga\r\n")),
             fixture::chunk("ANNO", text("\x07\x1B")),
             fixture::chunk("ANNO", text("line 1\nline 2")),
             packed_body(fixture::planar_from_values(W, H, 1, std::vector<std::uint32_t>(W * H, 1)),
                         W)});
        const auto c = fixture::convert_in_memory(file, as_png());
        ASSERT_EQ(c.status, 0) << c.report;
        const auto png = fixture::read_png(c.files.at("pic0.png"));
        ASSERT_TRUE(png.ok);
        const std::vector<std::pair<std::string, std::string>> texts{
            {"Title", "BoingBall"},
            {"Author", "R. J. Mical"},
            {"Copyright", "\xA9 1985 Commodore-Amiga\n"},
            {"Comment", "line 1\nline 2"}};
        EXPECT_EQ(png.texts, texts);
        EXPECT_EQ(png.has_phys, phys);
        if (phys) {
            // A pixel x wide and y high: y pixels across span what x span down.
            EXPECT_EQ(png.phys_x, static_cast<std::uint32_t>(y));
            EXPECT_EQ(png.phys_y, static_cast<std::uint32_t>(x));
            EXPECT_EQ(png.phys_unit, 0); // unknown
        }
    }
}

// ---- the C API ----

int keep_bytes(void* context, const uint8_t* data, size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    out->insert(out->end(), data, data + size);
    return 1;
}

int refuse_bytes(void*, const uint8_t*, size_t) {
    return 0;
}

// Frames of a palette picture come as indexes into their palette, equal to
// the colours of the RGB frames, in pictures and from frame to frame of an
// animation (where only the rows that changed are made again); others come
// as RGB, or RGBA with transparency. celflip_write_png makes the same file of a frame as the
// command line.
TEST(PngApi, IndexedFramesAndWritePng) {
    auto cases = display_mode_cases();
    std::mt19937 rng(7);
    std::vector<byte_vec> frames;
    for (int n = 0; n < 6; ++n) {
        std::vector<std::uint32_t> v(W * H, 3);
        for (int k = 0; k < 5; ++k) v[rng() % v.size()] = static_cast<std::uint32_t>(rng() % 32);
        frames.push_back(fixture::planar_from_values(W, H, 5, v));
    }
    cases.push_back({"animation",
                     fixture::anim5(W, H, 5, fixture::ramp_palette(32), frames),
                     palette_png,
                     8,
                     {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        celflip_options options;
        celflip_options_init(&options);
        options.format = CELFLIP_INDEXED8;
        celflip_decoder* indexed = nullptr;
        celflip_decoder* rgb = nullptr;
        ASSERT_EQ(celflip_open(c.file.data(), c.file.size(), &options, &indexed), CELFLIP_OK);
        options.format = CELFLIP_RGB24;
        ASSERT_EQ(celflip_open(c.file.data(), c.file.size(), &options, &rgb), CELFLIP_OK);
        celflip_frame f, r;
        int count = 0;
        while (celflip_next_frame(indexed, &f) == CELFLIP_OK) {
            SCOPED_TRACE("frame " + std::to_string(count++));
            ASSERT_EQ(celflip_next_frame(rgb, &r), CELFLIP_OK);
            EXPECT_EQ(f.format, c.colour_type == palette_png ? CELFLIP_INDEXED8
                                : c.alpha.empty()            ? CELFLIP_RGB24
                                                             : CELFLIP_RGBA32);
            EXPECT_EQ(f.has_alpha != 0, !c.alpha.empty());
            const int pixel_bytes = f.format == CELFLIP_RGBA32 ? 4 : 3;
            for (int i = 0; i < f.width * f.height; ++i) {
                const std::uint8_t* colour = f.format == CELFLIP_INDEXED8
                                                 ? f.palette + 3 * f.pixels[i]
                                                 : f.pixels + pixel_bytes * i;
                ASSERT_TRUE(std::equal(colour, colour + 3, r.pixels + 3 * i)) << "pixel " << i;
                if (f.format == CELFLIP_INDEXED8) {
                    ASSERT_LT(f.pixels[i], f.palette_size);
                }
            }
        }
        EXPECT_EQ(count, c.name == "animation" ? 6 : 1);
        celflip_close(indexed);
        celflip_close(rgb);
    }
    const auto& picture = cases.front();
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_INDEXED8;
    celflip_decoder* d = nullptr;
    ASSERT_EQ(celflip_open(picture.file.data(), picture.file.size(), &options, &d), CELFLIP_OK);
    celflip_frame f;
    ASSERT_EQ(celflip_next_frame(d, &f), CELFLIP_OK);
    std::vector<std::uint8_t> file;
    EXPECT_EQ(celflip_write_png(d, &f, keep_bytes, &file), CELFLIP_OK);
    EXPECT_EQ(file, fixture::convert_in_memory(picture.file, as_png()).files.at("pic0.png"));
    EXPECT_EQ(celflip_write_png(d, &f, refuse_bytes, nullptr), CELFLIP_WRITE_FAILED);
    EXPECT_EQ(celflip_write_png(nullptr, &f, keep_bytes, &file), CELFLIP_OK); // no texts
    EXPECT_EQ(celflip_write_png(d, nullptr, keep_bytes, &file), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_write_png(d, &f, nullptr, nullptr), CELFLIP_INVALID_ARGUMENT);
    celflip_frame broken = f;
    broken.stride = 0;
    EXPECT_EQ(celflip_write_png(d, &broken, keep_bytes, &file), CELFLIP_INVALID_ARGUMENT);
    broken = f;
    broken.palette = nullptr;
    EXPECT_EQ(celflip_write_png(d, &broken, keep_bytes, &file), CELFLIP_INVALID_ARGUMENT);
    celflip_close(d);
}

// ---- independent decoders ----

fs::path corpus_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// The alpha of each frame of a file as the C API hands it out in RGBA (empty
// for a frame without transparency).
std::vector<std::vector<std::uint8_t>> rgba_alphas(const byte_vec& file) {
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_RGBA32;
    celflip_decoder* d = nullptr;
    std::vector<std::vector<std::uint8_t>> out;
    if (celflip_open(file.data(), file.size(), &options, &d) != CELFLIP_OK) return out;
    celflip_frame f;
    while (celflip_next_frame(d, &f) == CELFLIP_OK) {
        out.emplace_back();
        if (f.has_alpha)
            for (std::size_t i = 3; i < f.size; i += 4) out.back().push_back(f.pixels[i]);
    }
    celflip_close(d);
    return out;
}

// ffmpeg decodes every PNG as we wrote it (the corpus's frames and the
// display modes'), colours and alpha equal to the BMP frames and the
// pictures' transparency, and pngcheck finds no fault in any.
TEST(PngIndependent, FfmpegAndPngcheckReadEveryFile) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    struct written {
        std::string name;
        std::vector<std::uint8_t> bmp, png;
        std::vector<std::uint8_t> alpha;
    };
    std::vector<written> files;
    for (const auto& c : display_mode_cases()) {
        const both out(c.file);
        files.push_back(
            {c.name, out.bmp.files.at("pic0.bmp"), out.png.files.at("pic0.png"), c.alpha});
    }
    if (fs::is_directory(corpus_dir()))
        for (const auto& e : fs::directory_iterator(corpus_dir())) {
            if (e.path().extension() != ".iff" && e.path().extension() != ".anim") continue;
            const auto file = fixture::read_file(e.path());
            const both out(file);
            const auto alphas = rgba_alphas(file);
            ASSERT_EQ(alphas.size(), out.png.order.size());
            for (std::size_t n = 0; n < out.png.order.size(); ++n)
                files.push_back({e.path().filename().string() + " frame " + std::to_string(n),
                                 out.bmp.files.at(out.bmp.order[n]),
                                 out.png.files.at(out.png.order[n]), alphas[n]});
        }
    const fixture::temp_dir work("png");
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
        paths.push_back(work.path() / (std::to_string(i) + ".png"));
        ASSERT_TRUE(fixture::write_file(paths.back(), files[i].png));
    }
    const auto decoded = fixture::ffmpeg_rgba_frames(paths, work.path() / "frames");
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        ASSERT_EQ(decoded[i].size(), 1u);
        expect_same_pixels(files[i].bmp, decoded[i][0], files[i].alpha);
    }
    if (!fixture::have_pngcheck()) GTEST_SKIP() << "pngcheck not installed";
    EXPECT_EQ(fixture::pngcheck_errors(paths), "");
}

// ffmpeg's own reading of the IFF files with transparency (mask plane,
// transparent colour, 32 planes, DEEP), as RGBA, against our PNG of them
// read by libpng. Left out, as ffmpeg departs from the format there: 64
// planes (it reads no more than 32) and per-line palettes (it ignores SHAM).
// ffmpeg keeps only the top 4 bits of a DEEP alpha element (0xCB as 0xCC),
// so that alpha is compared so.
TEST(PngIndependent, TransparencyAsFfmpegReadsTheIffFiles) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    std::vector<png_case> cases;
    for (auto& c : display_mode_cases())
        if (!c.alpha.empty() && c.name != "64 planes" &&
            c.name.find("per-line") == std::string::npos)
            cases.push_back(std::move(c));
    const fixture::temp_dir work("png-alpha");
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        paths.push_back(work.path() / (std::to_string(i) + ".iff"));
        ASSERT_TRUE(fixture::write_file(paths.back(), cases[i].file));
    }
    const auto decoded = fixture::ffmpeg_rgba_frames(paths, work.path() / "frames");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto ours = fixture::read_png(
            fixture::convert_in_memory(cases[i].file, as_png()).files.at("pic0.png"));
        ASSERT_EQ(decoded[i].size(), 1u);
        auto expected = ours.rgba;
        if (cases[i].name.starts_with("DEEP"))
            for (std::size_t a = 3; a < expected.size(); a += 4)
                expected[a] = static_cast<std::uint8_t>((expected[a] >> 4) * 17);
        EXPECT_EQ(decoded[i][0].pixels, expected);
    }
}

} // namespace

namespace {

// The encoder on its own: frames of every layout the library hands it
// (indexes packed to 1, 2, 4 or 8 bits, RGB, RGBA with and without alpha, the
// BMP array's BGR rows bottom-up), wide and tall enough that the rows are
// filtered and compressed in several bands, read back by libpng (which checks
// the zlib stream's Adler-32) with every pixel equal, both ways of
// compressing.
TEST(PngEncoder, EveryLayoutReadsBackWithItsPixels) {
    using celflip::pixel_format;
    struct layout {
        const char* name;
        pixel_format format;
        int entries;
        bool has_alpha;
    };
    const layout layouts[] = {
        {"2 colours", pixel_format::indexes, 2, false},
        {"4 colours", pixel_format::indexes, 4, false},
        {"13 colours", pixel_format::indexes, 13, false},
        {"256 colours", pixel_format::indexes, 256, false},
        {"RGB", pixel_format::rgb, 0, false},
        {"RGBA without alpha", pixel_format::rgba, 0, false},
        {"RGBA", pixel_format::rgba, 0, true},
        {"BGR bottom-up", pixel_format::bgr, 0, false},
    };
    constexpr int width = 333, height = 411; // rows of odd lengths, several 64 KiB bands
    std::mt19937 random(7);
    for (const layout& l : layouts)
        for (const auto method : {celflip::png_method::deflate, celflip::png_method::runs}) {
            SCOPED_TRACE(std::string(l.name) +
                         (method == celflip::png_method::runs ? ", runs" : ", deflate"));
            const auto g = celflip::make_geometry(width, height);
            std::vector<std::uint8_t> pixels(
                static_cast<std::size_t>(celflip::frame_bytes(l.format, *g)));
            // Runs and noise, so that both filters and zlib's matches have work.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<std::uint8_t>((i / 97) % 3 == 0 ? random() : (i / 5) * 7);
            std::vector<std::uint8_t> palette;
            if (l.entries > 0) {
                for (auto& p : pixels) p = static_cast<std::uint8_t>(p % l.entries);
                for (int e = 0; e < l.entries; ++e)
                    palette.insert(palette.end(), {static_cast<std::uint8_t>(e),
                                                   static_cast<std::uint8_t>(255 - e),
                                                   static_cast<std::uint8_t>(e * 3)});
            }
            const celflip::pixel_target rows = celflip::make_target(pixels, l.format, *g);
            celflip::frame_image picture;
            picture.width = width;
            picture.height = height;
            picture.format = l.format;
            picture.has_alpha = l.has_alpha;
            picture.palette = palette;
            picture.storage = pixels;
            picture.first_row = rows.first_row;
            picture.stride = rows.stride;
            std::vector<std::uint8_t> file;
            ASSERT_TRUE(celflip::encode_png(picture, {}, {method}, file).ok());
            const auto png = fixture::read_png(file);
            ASSERT_TRUE(png.ok);
            ASSERT_EQ(png.width, width);
            ASSERT_EQ(png.height, height);
            const auto n = static_cast<int>(celflip::bytes_a_pixel(l.format));
            const bool bgr = l.format == pixel_format::bgr;
            long differing = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = picture.row(y) + x * n;
                    fixture::rgba want{};
                    if (l.entries > 0) {
                        want = {palette[3u * p[0]], palette[3u * p[0] + 1], palette[3u * p[0] + 2],
                                0xFF};
                    } else {
                        const int red = bgr ? p[2] : p[0], blue = bgr ? p[0] : p[2];
                        want = {red, p[1], blue, l.has_alpha ? p[3] : 0xFF};
                    }
                    if (fixture::rgba_at(png.rgba, width, x, y) != want) ++differing;
                }
            EXPECT_EQ(differing, 0);
        }
}

} // namespace

namespace {

// The encoder keeps whichever method makes the smaller file: a dithered
// picture of palette indexes compresses best with zlib's matches, a smooth
// gradient with a filter and runs. Pictures over 1 MiB of rows are judged on
// two bands of their rows; the choice must still be the smaller whole file.
TEST(PngEncoder, KeepsTheMethodThatMakesTheSmallerFile) {
    using celflip::pixel_format;
    struct choice_case {
        const char* name;
        pixel_format format;
        int width, height;
        celflip::png_method smaller;
    };
    const choice_case cases[] = {
        {"dithered indexes", pixel_format::indexes, 160, 100, celflip::png_method::deflate},
        {"gradient", pixel_format::rgb, 160, 100, celflip::png_method::runs},
        {"large dithered indexes", pixel_format::indexes, 1500, 800, celflip::png_method::deflate},
        {"large gradient", pixel_format::rgb, 800, 600, celflip::png_method::runs},
    };
    std::vector<std::uint8_t> palette;
    for (int e = 0; e < 16; ++e)
        palette.insert(palette.end(),
                       {static_cast<std::uint8_t>(e * 17), static_cast<std::uint8_t>(e * 5), 40});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = celflip::make_geometry(c.width, c.height);
        std::vector<std::uint8_t> pixels(
            static_cast<std::size_t>(celflip::frame_bytes(c.format, *g)));
        const celflip::pixel_target t = celflip::make_target(pixels, c.format, *g);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if (c.format == pixel_format::indexes) // an ordered dither of 4 x 4 cells
                    t.put_index(x, y,
                                static_cast<std::uint8_t>(((x & 3) * 4 + (y & 3) + x / 64) & 15));
                else
                    t.put(x, y, static_cast<std::uint8_t>(x * 255 / c.width),
                          static_cast<std::uint8_t>(y * 255 / c.height), 128);
            }
        celflip::frame_image image;
        image.width = c.width;
        image.height = c.height;
        image.format = c.format;
        image.storage = pixels;
        image.first_row = t.first_row;
        image.stride = t.stride;
        if (c.format == pixel_format::indexes) image.palette = palette;
        std::vector<std::uint8_t> deflated, runs, chosen;
        ASSERT_TRUE(celflip::encode_png(image, {}, {celflip::png_method::deflate}, deflated).ok());
        ASSERT_TRUE(celflip::encode_png(image, {}, {celflip::png_method::runs}, runs).ok());
        ASSERT_EQ(deflated.size() < runs.size(), c.smaller == celflip::png_method::deflate)
            << deflated.size() << " against " << runs.size(); // the case is what it says
        celflip::png_method used = celflip::png_method::deflate;
        ASSERT_TRUE(celflip::encode_smallest_png(image, {}, chosen, used).ok());
        EXPECT_EQ(used, c.smaller);
        EXPECT_EQ(chosen.size(), std::min(deflated.size(), runs.size()));
        EXPECT_EQ(celflip::choose_png_method(image), c.smaller);
    }
}

} // namespace
