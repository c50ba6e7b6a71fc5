// --format apng: an animation as one animated PNG. ffmpeg plays every frame
// back exactly as the BMP frames show it, for every delta method, with the
// changed rectangles, a palette that changes (stored as RGBA then) and a
// transparent colour; the frames show for the ANHD times of the frames after
// them; the loop frames of paint programs are left out exactly when they
// repeat the first two frames. pngcheck finds no fault in any file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/apng.h"
#include "output/png_chunks.h"
#include "support/anim_encoders.h"
#include "support/bmp_reader.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using fixture::shape;

celflip::convert_options as_apng(std::int32_t fps = celflip::default_zero_time_fps) {
    celflip::convert_options o;
    o.format = celflip::output_format::apng;
    o.zero_time_fps = fps;
    return o;
}

TEST(ChangedRectangle, BoundsEveryDifferingByte) {
    constexpr int w = 5, h = 4, bytes_a_pixel = 3;
    constexpr std::size_t stride = w * bytes_a_pixel;
    struct change {
        std::vector<std::size_t> bytes; // offsets changed
        celflip::pixel_rectangle expected;
    };
    const std::vector<change> cases{
        {{}, {0, 0, 0, 0}},
        {{0}, {0, 0, 1, 1}},
        {{stride * 3 + 14}, {4, 3, 1, 1}},
        {{stride + 4, stride * 2 + 9}, {1, 1, 3, 2}}, // the middle byte of pixel 1, then pixel 3
        {{2, stride * 3 + 12}, {0, 0, 5, 4}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> before(stride * h, 7), after = before;
        for (const auto at : c.bytes) after[at] ^= 1;
        const auto r =
            celflip::changed_rectangle(before.data(), after.data(), w, h, bytes_a_pixel, stride);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

// ---- animations ----

using delta_encoder = std::function<byte_vec(const byte_vec&, const byte_vec&, const shape&)>;

struct method {
    const char* name;
    int number;
    std::uint32_t bits;
    delta_encoder encode;
};

std::vector<method> methods() {
    using V = const byte_vec&;
    return {
        {"3", 3, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta3(b, a, s.width, s.height, s.planes);
         }},
        {"5", 5, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta5(b, a, s.width, s.height, s.planes);
         }},
        {"7", 7, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta7(b, a, s.width, s.height, s.planes, false);
         }},
        {"8", 8, 1,
         [](V b, V a, const shape& s) {
             return fixture::delta8(b, a, s.width, s.height, s.planes, true);
         }},
        {"J", 74, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_j(b, a, s.width, s.height, s.planes, false);
         }},
        {"l", 108, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_l(b, a, s.width, s.height, s.planes);
         }},
    };
}

// A still background with a block that moves by `step` pixels a frame
// (frames given by their positions), as planar buffers.
std::vector<byte_vec> moving_block(const shape& s, const std::vector<int>& positions) {
    std::vector<byte_vec> frames;
    const auto colours = 1u << s.planes;
    for (const int at : positions) {
        std::vector<std::uint32_t> v(static_cast<std::size_t>(s.width * s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const bool block = x >= at && x < at + 5 && y >= at / 2 && y < at / 2 + 4;
                v[static_cast<std::size_t>(y * s.width + x)] =
                    block ? colours - 1 : static_cast<std::uint32_t>((x / 4 + y / 3) % 3);
            }
        frames.push_back(fixture::planar_from_values(s.width, s.height, s.planes, v));
    }
    return frames;
}

struct anim_case {
    std::string name;
    byte_vec file;
    std::vector<int> reltimes; // of each frame's ANHD (frame 0: none, 0)
    std::size_t kept;          // frames in the APNG
    std::int32_t fps = celflip::default_zero_time_fps;
};

// An ANIM: frame 0 as a BODY, then one DLTA a frame against the frame two
// back, with the given ANHD times; `extra` chunks go into the FORM of frame n
// before its DLTA.
byte_vec anim(const shape& s, const std::vector<byte_vec>& frames, const method& how,
              const std::vector<int>& reltimes, const std::vector<fixture::colour>& palette,
              std::function<std::vector<byte_vec>(std::size_t)> extra = {}, int masking = 0) {
    std::vector<byte_vec> chunks{
        fixture::bmhd(s.width, s.height, s.planes, masking), fixture::cmap(palette),
        fixture::body(fixture::byterun1_rows(frames[0], fixture::row_bytes(s.width)))};
    std::vector<byte_vec> forms{fixture::form("ILBM", chunks)};
    for (std::size_t n = 1; n < frames.size(); ++n) {
        std::vector<byte_vec> c{
            fixture::anhd(how.number, static_cast<std::uint32_t>(reltimes[n]), 0, how.bits)};
        if (extra)
            for (auto& e : extra(n)) c.push_back(e);
        c.push_back(fixture::dlta(how.encode(frames[n >= 2 ? n - 2 : 0], frames[n], s)));
        forms.push_back(fixture::form("ILBM", c));
    }
    return fixture::form("ANIM", forms);
}

std::vector<anim_case> anim_cases() {
    const shape s{40, 20, 3};
    const auto palette = fixture::ramp_palette(8);
    const std::vector<int> times{0, 2, 0, 5, 1, 3};
    const auto frames = moving_block(s, {0, 3, 6, 9, 12, 15});
    std::vector<anim_case> out;
    for (const auto& m : methods())
        out.push_back(
            {"method " + std::string(m.name), anim(s, frames, m, times, palette), times, 6});
    const method five = methods()[1];
    // Loop frames: the last two repeat the first two, or only one of them does.
    const auto looped = moving_block(s, {0, 3, 6, 9, 0, 3});
    out.push_back({"loop frames", anim(s, looped, five, times, palette), times, 4});
    out.push_back({"loop frames at --fps 25", anim(s, looped, five, times, palette), times, 4, 25});
    const auto half = moving_block(s, {0, 3, 6, 9, 0, 6});
    out.push_back({"last frame not the second", anim(s, half, five, times, palette), times, 6});
    const auto two = moving_block(s, {0, 3, 0, 3});
    out.push_back({"two frames and their loop frames",
                   anim(s, two, five, {0, 1, 1, 1}, palette),
                   {0, 1, 1, 1},
                   2});
    const auto still = moving_block(s, {4, 4, 4});
    out.push_back(
        {"frames that change nothing", anim(s, still, five, {0, 7, 9}, palette), {0, 7, 9}, 3});
    // A palette that changes in frame 3: every frame is stored as RGBA.
    out.push_back(
        {"palette change",
         anim(s, frames, five, times, palette,
              [&](std::size_t n) {
                  return n == 3 ? std::vector<byte_vec>{fixture::cmap(fixture::ramp_palette(5))}
                                : std::vector<byte_vec>{};
              }),
         times, 6});
    out.push_back({"transparent colour", anim(s, frames, five, times, palette, {}, 2), times, 6});
    return out;
}

// The times at which ffmpeg should show each frame: frame k lasts for the
// ANHD time of frame k + 1 (the last for its own), 0 meaning 1 / fps.
std::vector<double> expected_times(const anim_case& c) {
    std::vector<double> out;
    double t = 0;
    const std::size_t n = c.reltimes.size();
    for (std::size_t k = 0; k < c.kept; ++k) {
        out.push_back(t);
        const int jiffies = c.reltimes[k + 1 < n ? k + 1 : k];
        t += jiffies > 0 ? jiffies / 60.0 : 1.0 / c.fps;
    }
    return out;
}

// The transparency of a BMP frame's pixels in the "transparent colour" case:
// entry 0 of ramp_palette(8), (0, 255, 0), is transparent, and no other
// entry has its colour.
std::vector<std::uint8_t> alpha_of(const anim_case& c, const std::vector<std::uint8_t>& bmp) {
    std::vector<std::uint8_t> out;
    if (c.name != "transparent colour") return out;
    const auto h = fixture::read_bmp_header(bmp);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            out.push_back(fixture::bmp_pixel(bmp, x, y) == fixture::pixel{0, 255, 0} ? 0 : 0xFF);
    return out;
}

TEST(Apng, FfmpegPlaysEveryFrameExactlyAndOnTime) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const auto cases = anim_cases();
    const fixture::temp_dir work("apng");
    std::vector<fs::path> paths;
    std::vector<fixture::captured> bmps;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        bmps.push_back(fixture::convert_in_memory(cases[i].file, "a.anim"));
        const auto apng =
            fixture::convert_in_memory(cases[i].file, as_apng(cases[i].fps), "a.anim");
        ASSERT_EQ(apng.status, 0) << apng.report;
        ASSERT_EQ(apng.order, std::vector<std::string>{"a.png"});
        paths.push_back(work.path() / (std::to_string(i) + ".png"));
        ASSERT_TRUE(fixture::write_file(paths.back(), apng.files.at("a.png")));
        // The report of the BMP run, with one Saving line at the end and the loop frames named.
        auto lines = bmps.back().lines();
        std::erase_if(lines, [](const std::string& l) {
            return l.starts_with("Saving as") || l.starts_with("Allocating");
        });
        if (cases[i].kept + 2 == cases[i].reltimes.size()) {
            const auto n = cases[i].reltimes.size();
            lines.insert(lines.end() - 1, "Loop frames " + std::to_string(n - 2) + " and " +
                                              std::to_string(n - 1) +
                                              " repeat frames 0 and 1: left out");
        }
        lines.insert(lines.end() - 1, "Allocating file header! (Once)");
        lines.insert(lines.end() - 1, "Saving as  a.png ...");
        EXPECT_EQ(apng.lines(), lines);
    }
    const auto decoded = fixture::ffmpeg_rgba_frames(paths, work.path() / "frames");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(decoded[i].size(), cases[i].kept);
        for (std::size_t k = 0; k < cases[i].kept; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const auto& bmp = bmps[i].files.at(bmps[i].order[k]);
            const auto alpha = alpha_of(cases[i], bmp);
            const auto& f = decoded[i][k];
            const auto h = fixture::read_bmp_header(bmp);
            ASSERT_EQ(f.width, h.width);
            ASSERT_EQ(f.height, h.height);
            long differing = 0;
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    const auto p = fixture::rgba_at(f.pixels, f.width, x, y);
                    const auto b = fixture::bmp_pixel(bmp, x, y);
                    const int a =
                        alpha.empty() ? 0xFF : alpha[static_cast<std::size_t>(y * f.width + x)];
                    // A transparent pixel's colour is what ffmpeg leaves under it.
                    if (a == 0 ? p.a != 0 : p != fixture::rgba{b.r, b.g, b.b, a}) ++differing;
                }
            EXPECT_EQ(differing, 0);
        }
        const auto times = fixture::ffprobe_frame_times(paths[i]);
        const auto expected = expected_times(cases[i]);
        ASSERT_EQ(times.size(), expected.size());
        for (std::size_t k = 0; k < times.size(); ++k)
            EXPECT_NEAR(times[k], expected[k], 1e-3) << "frame " << k;
    }
    if (!fixture::have_pngcheck()) GTEST_SKIP() << "pngcheck not installed";
    EXPECT_EQ(fixture::pngcheck_errors(paths), "");
}

// PNG frames of the animations: the report of the BMP frames but for the
// file names, the same files whether compressed by worker threads or not,
// and the BMP frames' pixels.
TEST(PngFrames, AnimationsGiveTheReportAndPixelsOfTheBmpFrames) {
    for (const auto& c : anim_cases()) {
        SCOPED_TRACE(c.name);
        const auto bmp = fixture::convert_in_memory(c.file, "a.anim");
        celflip::convert_options png;
        png.format = celflip::output_format::png;
        const auto threaded = fixture::convert_in_memory(c.file, png, "a.anim");
        png.png_threads = 0;
        const auto alone = fixture::convert_in_memory(c.file, png, "a.anim");
        ASSERT_EQ(threaded.status, 0) << threaded.report;
        std::string expected = bmp.report;
        for (std::size_t at; (at = expected.find(".bmp ...")) != std::string::npos;)
            expected.replace(at, 4, ".png");
        EXPECT_EQ(threaded.report, expected);
        EXPECT_EQ(alone.report, expected);
        EXPECT_EQ(threaded.files, alone.files);
        ASSERT_EQ(threaded.order.size(), bmp.order.size());
        for (std::size_t k = 0; k < bmp.order.size(); ++k) {
            EXPECT_EQ(threaded.order[k], "a" + std::to_string(k) + ".png");
            const auto p = fixture::read_png(threaded.files.at(threaded.order[k]));
            ASSERT_TRUE(p.ok);
            const auto& b = bmp.files.at(bmp.order[k]);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const auto q = fixture::rgba_at(p.rgba, p.width, x, y);
                    ASSERT_EQ((fixture::pixel{q.r, q.g, q.b}), fixture::bmp_pixel(b, x, y))
                        << "frame " << k << " at " << x << "," << y;
                }
        }
    }
}

// The file is an APNG with the frames' number in acTL, or, for a picture, a
// plain PNG; a palette that changes makes it RGBA.
TEST(Apng, FrameCountAndColourType) {
    for (const auto& c : anim_cases()) {
        SCOPED_TRACE(c.name);
        const auto apng = fixture::convert_in_memory(c.file, as_apng(), "a.anim");
        const auto& file = apng.files.at("a.png");
        const auto png = fixture::read_png(file);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.colour_type, c.name == "palette change" ? 6 : 3);
        EXPECT_EQ(png.bit_depth, 8); // see apng_encoder::area_picture
        std::uint32_t frames = 0;
        for (const auto& chunk : celflip::png_chunks(file))
            if (chunk.type == "acTL") frames = celflip::be32_at(chunk.data, 0);
        EXPECT_EQ(frames, c.kept);
    }
    const auto picture =
        fixture::ilbm(8, 2, 1, fixture::ramp_palette(2),
                      fixture::planar_from_values(8, 2, 1, std::vector<std::uint32_t>(16, 1)));
    const auto c = fixture::convert_in_memory(picture, as_apng(), "p.iff");
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.order, std::vector<std::string>{"p.png"});
    for (const auto& chunk : celflip::png_chunks(c.files.at("p.png")))
        EXPECT_NE(chunk.type, "acTL");
    EXPECT_TRUE(fixture::read_png(c.files.at("p.png")).ok);
}

// A frame of another size cannot join the animation: it is reported as a file
// that could not be encoded and the run fails, but the other frames are written.
TEST(Apng, AFrameOfAnotherSizeIsLeftOutAndFailsTheRun) {
    const shape s{16, 4, 1};
    const auto frames = moving_block(s, {0, 2});
    const auto other = fixture::planar_from_values(8, 2, 1, std::vector<std::uint32_t>(16, 1));
    const auto file = fixture::form(
        "ANIM",
        {fixture::ilbm(16, 4, 1, fixture::ramp_palette(2), frames[0]),
         fixture::form("ILBM", {fixture::anhd(5),
                                fixture::dlta(fixture::delta5(frames[0], frames[1], 16, 4, 1))}),
         fixture::ilbm(8, 2, 1, fixture::ramp_palette(2), other)});
    const auto c = fixture::convert_in_memory(file, as_apng(), "a.anim");
    EXPECT_EQ(c.status, 1);
    EXPECT_THAT(c.report,
                testing::HasSubstr("Error Writing Save File:\nencode a.png: frame 2 is 8 x 2, "
                                   "the animation 16 x 4\n"));
    ASSERT_EQ(c.order, std::vector<std::string>{"a.png"});
    std::uint32_t frames_written = 0;
    for (const auto& chunk : celflip::png_chunks(c.files.at("a.png")))
        if (chunk.type == "acTL") frames_written = celflip::be32_at(chunk.data, 0);
    EXPECT_EQ(frames_written, 2u);
}

// Damaged inputs (cut at every byte, or one byte changed) give in PNG and
// APNG what they give in BMP: the same exit status, every frame as a PNG that
// libpng reads with the BMP frame's colours, and one APNG of every frame.
// Where a damaged BMHD makes a picture of no pixels, the BMP is an empty
// picture but no PNG can be: that frame is an encoding error (exit status 1);
// an APNG may also fail where a damaged header changes a frame's size.
TEST(PngOutputSafety, DamagedAnimationsGiveTheFramesTheyCan) {
    const shape s{24, 10, 2};
    const auto frames = moving_block(s, {0, 2, 4, 6});
    const byte_vec intact =
        fixture::anim5(s.width, s.height, s.planes, fixture::ramp_palette(4), frames);
    std::vector<std::pair<std::string, byte_vec>> damaged;
    for (std::size_t n = 0; n < intact.size(); ++n)
        damaged.emplace_back(
            "cut to " + std::to_string(n),
            byte_vec(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(n)));
    for (std::size_t at = 0; at < intact.size(); at += 3)
        for (const std::uint8_t v : {0x00, 0x80, 0xFF}) {
            byte_vec f = intact;
            f[at] = v;
            damaged.emplace_back("byte " + std::to_string(at) + " = " + std::to_string(v), f);
        }
    celflip::convert_options png;
    png.format = celflip::output_format::png;
    int empty_pictures = 0;
    for (const auto& [name, file] : damaged) {
        SCOPED_TRACE(name);
        const auto bmp = fixture::convert_in_memory(file, "a.anim");
        const auto pngs = fixture::convert_in_memory(file, png, "a.anim");
        const auto apng = fixture::convert_in_memory(file, as_apng(), "a.anim");
        bool empty = false;
        for (std::size_t k = 0; k < bmp.order.size(); ++k) {
            const auto& b = bmp.files.at(bmp.order[k]);
            const auto h = fixture::read_bmp_header(b);
            std::string png_name = bmp.order[k];
            png_name.replace(png_name.size() - 3, 3, "png");
            if (h.width == 0 || h.height == 0) {
                empty = true;
                EXPECT_EQ(pngs.files.count(png_name), 0u);
                EXPECT_NE(pngs.report.find("encode " + png_name + ": empty picture\n"),
                          std::string::npos);
                continue;
            }
            const auto p = fixture::read_png(pngs.files.at(png_name));
            ASSERT_TRUE(p.ok) << png_name;
            ASSERT_EQ(p.width, h.width);
            ASSERT_EQ(p.height, h.height);
            for (int y = 0; y < h.height; ++y)
                for (int x = 0; x < h.width; ++x) {
                    const auto c = fixture::bmp_pixel(b, x, y);
                    const auto q = fixture::rgba_at(p.rgba, p.width, x, y);
                    // The colours; a damaged BMHD may ask for a mask or a transparent colour.
                    ASSERT_EQ((fixture::pixel{q.r, q.g, q.b}), c)
                        << png_name << " at " << x << "," << y;
                }
        }
        empty_pictures += empty;
        EXPECT_EQ(pngs.status, empty ? 1 : bmp.status) << pngs.report;
        EXPECT_GE(apng.status, bmp.status) << apng.report;
        if (bmp.order.empty() || empty) continue;
        ASSERT_EQ(apng.order, std::vector<std::string>{"a.png"});
        const auto& out = apng.files.at("a.png");
        EXPECT_TRUE(fixture::read_png(out).ok);
        std::uint32_t count = 1;
        for (const auto& chunk : celflip::png_chunks(out))
            if (chunk.type == "acTL") count = celflip::be32_at(chunk.data, 0);
        if (apng.status == bmp.status) {
            EXPECT_EQ(count, bmp.order.size());
        }
    }
    EXPECT_GT(empty_pictures, 0); // the case above occurs
}

} // namespace
