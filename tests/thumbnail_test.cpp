// The desktop's thumbnailer: the thumbnail's size for a picture and its pixel
// aspect, the box filter against an area integral worked out apart, the file
// URIs file managers pass, and the program run as the Exec line of
// desktop/celflip.thumbnailer says, on a file of every form and on the real
// files (each thumbnail against the library's first frame shrunk here), and on
// files with no picture (no thumbnail, nothing left behind).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>

#include "celflip/celflip.h"
#include "support/desktop_fixtures.h"
#include "support/file_bytes.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "thumbnail/input_path.h"
#include "thumbnail/scale.h"

namespace celflip::thumbnail {
// Lets gtest print an extent as width x height when a comparison of extents fails.
void PrintTo(const extent& e, std::ostream* out) {
    *out << e.width << " x " << e.height;
}
} // namespace celflip::thumbnail

namespace {

namespace fs = std::filesystem;
using celflip::thumbnail::extent;

// The shared files sit beside the source folder; the test that uses them skips when the folder is
// not there.
const fs::path corpus_dir = fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";

// ---- size and aspect ----

TEST(ThumbnailExtent, ShownAtItsPixelAspectThenShrunk) {
    // Each case gives a picture's size, its pixel aspect and the size asked: narrow pixels scale
    // the width, wide ones the height, then the longer side comes down to size. Example: 640 x 200
    // at 10:11 shows as 581.8 x 200, and 128/581.8 of that is 128 x 44; 3 x 3 at 1:8 shows as
    // 0.375 x 3, rounded and kept at 1 x 3.
    const struct {
        std::int32_t width, height, aspect_x, aspect_y, size;
        extent want;
        const char* what;
    } cases[] = {
        {320, 256, 1, 1, 128, {128, 102}, "square pixels: the longer side to 128"},
        {640, 200, 10, 11, 128, {128, 44}, "10:11 pixels narrow it to 581.8 x 200"},
        {640, 200, 5, 11, 256, {256, 176}, "hires 5:11 shows as 290.9 x 200"},
        {320, 400, 20, 11, 128, {128, 88}, "wide pixels lower it to 320 x 220"},
        {37, 37, 10, 11, 128, {34, 37}, "a small picture keeps its shown size"},
        {100, 100, 1, 1, 100, {100, 100}, "as large as asked: unchanged"},
        {4000, 1, 1, 1, 128, {128, 1}, "never less than one pixel"},
        {3, 3, 1, 8, 128, {1, 3}, "1:8, the narrowest pixel taken"},
        {100, 50, 1, 9, 128, {100, 50}, "past 1:8: square"},
        {100, 50, 9, 1, 128, {100, 50}, "past 8:1: square"},
        {100, 50, 0, 11, 128, {100, 50}, "aspect unknown: square"},
        {300, 200, 1, 1, 1, {1, 1}, "size 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            celflip::thumbnail::thumbnail_extent(c.width, c.height, c.aspect_x, c.aspect_y, c.size),
            c.want)
            << c.what;
}

// ---- the box filter ----

struct rgba_picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // packed rows
};

// Alpha-weighted mean of the source area under each thumbnail pixel, by
// integrating over the source pixels it overlaps, in floating point.
std::vector<double> area_average(const std::uint8_t* pixels, int width, int height,
                                 std::size_t stride, extent to) {
    std::vector<double> out(static_cast<std::size_t>(to.width) * to.height * 4);
    for (int ty = 0; ty < to.height; ++ty)
        for (int tx = 0; tx < to.width; ++tx) {
            // The thumbnail pixel covers source columns x0 to x1 and rows y0 to y1 in source pixel
            // units. Example: 7 wide to 3, tx 1 spans 2.333 to 4.667, parts of columns 2 and 4 and
            // all of column 3.
            const double x0 = double(tx) * width / to.width, x1 = double(tx + 1) * width / to.width;
            const double y0 = double(ty) * height / to.height,
                         y1 = double(ty + 1) * height / to.height;
            double colour[3] = {0, 0, 0}, alpha = 0, area = 0;
            for (int sy = int(std::floor(y0)); sy < int(std::ceil(y1)); ++sy)
                for (int sx = int(std::floor(x0)); sx < int(std::ceil(x1)); ++sx) {
                    // The overlap of this source pixel with that span: column 2 above contributes
                    // 0.667 of its width.
                    const double part = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                                        (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
                    const std::uint8_t* p = pixels + sy * stride + std::size_t(sx) * 4;
                    // Colour is weighted by alpha so transparent pixels add nothing to it, while
                    // alpha itself is averaged over the area covered.
                    for (int c = 0; c < 3; ++c) colour[c] += part * p[3] * p[c];
                    alpha += part * p[3];
                    area += part;
                }
            double* o = &out[(std::size_t(ty) * to.width + tx) * 4];
            // An area with no alpha gets colour 0, which first_difference ignores when the alpha
            // read back is also 0.
            for (int c = 0; c < 3; ++c) o[c] = alpha > 0 ? colour[c] / alpha : 0;
            o[3] = alpha / area;
        }
    return out;
}

// The first pixel that differs by more than one step, or "".
std::string first_difference(const std::vector<std::uint8_t>& got, const std::vector<double>& want,
                             int width) {
    // Each channel may differ from the floating-point value by up to one step for rounding; the
    // message gives the pixel's x, y and channel.
    if (got.size() != want.size()) return "sizes differ";
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::size_t pixel = i / 4;
        // The colour of a pixel with no alpha is not part of the picture.
        if (i % 4 != 3 && std::lround(want[pixel * 4 + 3]) == 0 && got[pixel * 4 + 3] == 0)
            continue;
        if (std::fabs(got[i] - want[i]) > 1.0) {
            std::ostringstream s;
            s << "pixel " << pixel % width << "," << pixel / width << " channel " << i % 4 << ": "
              << int(got[i]) << " for " << want[i];
            return s.str();
        }
    }
    return "";
}

// A fixed seed gives the same pixels on every run, so a failure repeats. The sizes cover uneven
// ratios, a 1 x 1 result, no shrink at all (9 x 4) and one axis only.
TEST(BoxShrink, EqualsTheAreaIntegral) {
    std::mt19937 rng(1987);
    const struct {
        int width, height;
        extent to;
    } cases[] = {{7, 5, {3, 2}},    {10, 10, {5, 5}}, {9, 4, {9, 4}},       {13, 11, {1, 1}},
                 {100, 3, {17, 3}}, {5, 97, {2, 13}}, {320, 200, {128, 80}}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(std::size_t(c.width) * c.height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(rng());
        // Whole runs of transparent and of opaque pixels, as masks make them.
        for (std::size_t p = 0; p < pixels.size() / 4; ++p)
            if (p % 5 < 2) pixels[p * 4 + 3] = p % 5 == 0 ? 0 : 255;
        // box_shrink gets the pixels, width, height and row stride in bytes, the same buffer and
        // stride area_average reads.
        const auto got = celflip::thumbnail::box_shrink(
            {pixels.data(), c.width, c.height, std::size_t(c.width) * 4}, c.to);
        EXPECT_EQ(first_difference(got,
                                   area_average(pixels.data(), c.width, c.height,
                                                std::size_t(c.width) * 4, c.to),
                                   c.to.width),
                  "")
            << c.width << "x" << c.height << " to " << c.to.width << "x" << c.to.height;
    }
}

// Opaque red beside transparent green: the green has weight 0, and alpha averages 255 and 0 to
// 127.5, expected here as 128.
TEST(BoxShrink, ColourUnderTransparentPixelsNeverShows) {
    const std::vector<std::uint8_t> red_and_hidden_green{255, 0, 0, 255, 0, 255, 0, 0};
    EXPECT_EQ(celflip::thumbnail::box_shrink({red_and_hidden_green.data(), 2, 1, 8}, {1, 1}),
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
    // With every pixel transparent, the colour bytes are dropped and the result is all zeros.
    const std::vector<std::uint8_t> all_hidden{9, 9, 9, 0, 200, 7, 7, 0};
    EXPECT_EQ(celflip::thumbnail::box_shrink({all_hidden.data(), 2, 1, 8}, {1, 1}),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(celflip::thumbnail::box_shrink({all_hidden.data(), 2, 1, 8}, {3, 1}).empty())
        << "never enlarges";
}

// ---- paths and URIs ----

TEST(LocalPath, PathsAsTheyAreFileUrisDecoded) {
    // Plain arguments pass through untouched, percent signs included; file URIs are accepted with
    // an empty or localhost host in any letter case, or as file:/path, escapes decode in either
    // hex case, and query and fragment are dropped. Other hosts, short or bad escapes, an escaped
    // NUL, file:relative and empty input give no path.
    const struct {
        const char* argument;
        std::optional<std::string> want;
    } cases[] = {
        {"/home/a b/p.iff", "/home/a b/p.iff"},
        {"pics/100%25.iff", "pics/100%25.iff"},
        {"file:///home/a%20b/p%23.iff", "/home/a b/p#.iff"},
        {"file://localhost/x.iff", "/x.iff"},
        {"FILE://LocalHost/x.iff", "/x.iff"},
        {"file:/x.iff", "/x.iff"},
        {"file:///caf%C3%a9.iff", "/caf\xC3\xA9.iff"},
        {"file:///x.iff?query#part", "/x.iff"},
        {"file://server/x.iff", std::nullopt},
        {"file:///x%2", std::nullopt},
        {"file:///x%zz.iff", std::nullopt},
        {"file:///x%00.iff", std::nullopt},
        {"file:x.iff", std::nullopt},
        {"file://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(celflip::thumbnail::local_path(c.argument), c.want) << c.argument;
}

// ---- the program, as a file manager runs it ----

bool have_thumbnailer() {
    // An empty CELFLIP_THUMBNAILER means the build made no thumbnailer, and the program tests
    // skip.
    return std::string_view{CELFLIP_THUMBNAILER} != "";
}

// The words of the Exec line of desktop/celflip.thumbnailer.
std::vector<std::string> exec_words() {
    // Takes the first line starting with Exec= and splits the rest at whitespace; no words when
    // the file or the line is not there.
    std::ifstream in(fs::path(CELFLIP_SOURCE_DIR) / "desktop" / "celflip.thumbnailer");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("Exec=")) {
            std::istringstream words(line.substr(5));
            std::vector<std::string> out;
            for (std::string w; words >> w;) out.push_back(w);
            return out;
        }
    return {};
}

// A file URI as GIO makes one: every byte but the unreserved ones and "/"
// escaped.
std::string file_uri(const fs::path& path) {
    // Built from the absolute path byte by byte, each byte other than letters, digits and / - . _
    // ~ becoming %XX in upper-case hex. Example: a space becomes %20, and the two bytes of é
    // become %C3%A9.
    std::string uri = "file://";
    for (const unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// Runs the thumbnailer the build made, through the emulator that runs the
// tests' own binaries when they are built for another machine.
fixture::child_result run_thumbnailer(std::vector<std::string> args,
                                      const fixture::run_options& options) {
    // With no runner the thumbnailer runs directly; otherwise the runner is the program and the
    // thumbnailer's path becomes its first argument.
    const std::string runner = CELFLIP_RUNNER;
    if (runner.empty()) return fixture::run_program(CELFLIP_THUMBNAILER, args, options);
    args.insert(args.begin(), CELFLIP_THUMBNAILER);
    return fixture::run_program(runner, args, options);
}

// Runs the Exec line with its codes filled in as file managers fill them
// (%s size, %u the input's URI, %i its path, %o the output, %% a percent
// sign), the program found where the build put it.
fixture::child_result run_exec_line(const fs::path& input, const fs::path& output, int size) {
    // Each word is expanded on its own; a % ending a word is kept as it is, and an unknown code
    // fails the test and adds nothing.
    std::vector<std::string> words = exec_words();
    EXPECT_FALSE(words.empty()) << "no Exec line";
    if (words.empty()) return {};
    for (std::string& w : words) {
        std::string expanded;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '%' || i + 1 == w.size()) {
                expanded += w[i];
                continue;
            }
            switch (w[++i]) {
            case 's':
                expanded += std::to_string(size);
                break;
            case 'u':
                expanded += file_uri(input);
                break;
            case 'i':
                expanded += input.string();
                break;
            case 'o':
                expanded += output.string();
                break;
            case '%':
                expanded += '%';
                break;
            default:
                ADD_FAILURE() << "unknown code %" << w[i];
            }
        }
        w = expanded;
    }
    // The first word must name the program as installed; it is dropped because run_thumbnailer
    // supplies the build's own path.
    EXPECT_EQ(words[0], "celflip-thumbnailer");
    words.erase(words.begin());
    return run_thumbnailer(words, {.quiet = true, .watchdog_seconds = 120});
}

// What the thumbnail of the file must be: the library's first frame in RGBA,
// shown at its pixel aspect and shrunk to fit `size`, worked out here.
struct expected_thumbnail {
    extent size;
    std::vector<double> rgba;
};

// Decodes the first frame as RGBA and works out the thumbnail apart from thumbnail_extent and
// box_shrink; no value when the file does not open or yields no frame.
std::optional<expected_thumbnail> expected_of(const fixture::byte_vec& file, int size) {
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_RGBA32;
    celflip_decoder* d = nullptr;
    if (celflip_open(file.data(), file.size(), &options, &d) != CELFLIP_OK) return std::nullopt;
    celflip_frame f;
    std::optional<expected_thumbnail> out;
    if (celflip_next_frame(d, &f) == CELFLIP_OK) {
        double shown_w = f.width, shown_h = f.height;
        // Only one side changes: narrow pixels (aspect_x < aspect_y) reduce the width, wide ones
        // the height, and an aspect with a 0 part keeps both.
        if (f.aspect_x > 0 && f.aspect_y > 0 && f.aspect_x < f.aspect_y)
            shown_w = f.width * double(f.aspect_x) / f.aspect_y;
        if (f.aspect_x > 0 && f.aspect_y > 0 && f.aspect_x > f.aspect_y)
            shown_h = f.height * double(f.aspect_y) / f.aspect_x;
        // k never exceeds 1, so a picture already within size keeps its shown size; each side
        // rounds to the nearest pixel but never below 1. Example: shown 581.8 x 200 at size 128
        // gives k 0.22 and 128 x 44.
        const double k = std::min(1.0, size / std::max(shown_w, shown_h));
        const extent to{std::max(1, int(std::lround(shown_w * k))),
                        std::max(1, int(std::lround(shown_h * k)))};
        // The average reads the frame's stored pixels; the aspect only changes the extent they are
        // shrunk to.
        out = expected_thumbnail{to, area_average(f.pixels, f.width, f.height, f.stride, to)};
    }
    celflip_close(d);
    return out;
}

// Runs the Exec line on `file` (written under `name` in a folder whose name
// needs escaping in a URI) and checks the thumbnail against the first frame.
void expect_thumbnail(const std::string& name, const fixture::byte_vec& file, int size) {
    SCOPED_TRACE(name + " at " + std::to_string(size));
    fixture::temp_dir work("thumbnail");
    // The folder name has a space, #, parentheses and a non-ASCII letter, so the %u URI needs
    // escapes while the %i path is passed as it is.
    const fs::path dir = work.path() / "Amiga pictures #1 (café)";
    fs::create_directory(dir);
    const fs::path input = dir / name, output = dir / "thumbnail.png";
    ASSERT_TRUE(fixture::write_file(input, file));
    const auto run = run_exec_line(input, output, size);
    ASSERT_TRUE(run.exited && run.status == 0) << "status " << run.status;
    // The folder must not be empty and must then hold exactly two entries, so no temporary file
    // stays beside the output.
    EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator{}, false);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2)
        << "only the input and the thumbnail";
    const auto png = fixture::read_png(fixture::read_file(output));
    ASSERT_TRUE(png.ok);
    const auto want = expected_of(file, size);
    ASSERT_TRUE(want.has_value());
    // The PNG must have the extent worked out here, and its longer side must stay within size.
    EXPECT_EQ((extent{png.width, png.height}), want->size);
    EXPECT_LE(std::max(png.width, png.height), size);
    // Every channel within one step of the expected average, colour ignored where both alphas are
    // 0.
    EXPECT_EQ(first_difference(png.rgba, want->rgba, png.width), "");
}

TEST(Thumbnailer, EveryFormThroughTheExecLine) {
    if (!have_thumbnailer()) GTEST_SKIP() << "built without the PNG writer: no thumbnailer";
    for (const auto& sample : fixture::one_of_each_form())
        for (const int size : {32, 256}) expect_thumbnail(sample.name, sample.data, size);
}

TEST(Thumbnailer, RealFilesThroughTheExecLine) {
    if (!have_thumbnailer()) GTEST_SKIP() << "built without the PNG writer: no thumbnailer";
    if (!fs::is_directory(corpus_dir)) GTEST_SKIP() << "no " << corpus_dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus_dir)) {
        const auto ext = entry.path().extension();
        // Only regular files ending in .iff or .anim are taken; anything else in the folder is
        // passed over.
        if (!entry.is_regular_file() || (ext != ".iff" && ext != ".anim")) continue;
        expect_thumbnail(entry.path().filename().string(), fixture::read_file(entry.path()), 128);
        ++files;
    }
    // Fails when no such file was found, so an empty folder does not pass unnoticed.
    EXPECT_GT(files, 0);
}

// Each input has no picture or cannot be read as one; the program must end by itself with status 1
// and leave the folder as it was, with no thumbnail.png.
TEST(Thumbnailer, NoPictureNoFileLeftBehind) {
    if (!have_thumbnailer()) GTEST_SKIP() << "built without the PNG writer: no thumbnailer";
    fixture::temp_dir work("thumbnail-none");
    const fs::path out = work.path() / "thumbnail.png";
    std::vector<std::string> inputs;
    for (const auto& sample : fixture::files_without_a_picture()) {
        ASSERT_TRUE(fixture::write_file(work.path() / sample.name, sample.data));
        inputs.push_back((work.path() / sample.name).string());
    }
    const fs::path fifo = work.path() / "fifo.iff";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    inputs.push_back(fifo.string());                          // no writer: would block
    inputs.push_back(work.path().string());                   // a folder
    inputs.push_back((work.path() / "missing.iff").string()); // not there
    inputs.push_back("file://server/share/pic.iff");          // not a local file
    // The listing taken after the samples and the pipe are made is compared after each run, so any
    // output or partial file left behind shows.
    const auto before = work.names();
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const auto run = run_thumbnailer({"-s", "128", input, out.string()},
                                         {.quiet = true, .watchdog_seconds = 120});
        EXPECT_TRUE(run.exited) << "ended by signal " << -run.status;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(work.names(), before);
    }
}

TEST(Thumbnailer, SizeOptionInEachSpelling) {
    if (!have_thumbnailer()) GTEST_SKIP() << "built without the PNG writer: no thumbnailer";
    fixture::temp_dir work("thumbnail-size");
    const auto sample = fixture::one_of_each_form().front(); // 96 x 60 shown as 44 x 60
    const std::string in = (work.path() / sample.name).string();
    const std::string out = (work.path() / "thumbnail.png").string();
    ASSERT_TRUE(fixture::write_file(in, sample.data));
    // At size 30 the shown 44 x 60 scales by 30/60 = 0.5 to 22 x 30.
    const struct {
        std::vector<std::string> args;
        extent want;
    } cases[] = {
        {{"-s", "30", in, out}, {22, 30}},
        {{"-s30", in, out}, {22, 30}},
        {{"--size", "30", in, out}, {22, 30}},
        {{"--size=30", in, out}, {22, 30}},
        {{in, out}, {44, 60}}, // 256 by default: kept at its shown size
        {{"-s", "30", "--", in, out}, {22, 30}},
    };
    for (const auto& c : cases) {
        const auto run = run_thumbnailer(c.args, {.quiet = true});
        // ASSERT stops at the first failed run, before an output that is not there is read.
        ASSERT_EQ(run.status, 0) << c.args.front();
        const auto png = fixture::read_png(fixture::read_file(out));
        EXPECT_EQ((extent{png.width, png.height}), c.want) << c.args.front();
        fs::remove(out);
    }
}

// Sizes 0, 4097, 12px or with no value, too few or too many file arguments and an unknown option
// must each exit with status 2 and write no output.
TEST(Thumbnailer, WrongUsageWritesNothing) {
    if (!have_thumbnailer()) GTEST_SKIP() << "built without the PNG writer: no thumbnailer";
    fixture::temp_dir work("thumbnail-usage");
    const auto sample = fixture::one_of_each_form().front();
    const std::string in = (work.path() / sample.name).string();
    const std::string out = (work.path() / "thumbnail.png").string();
    ASSERT_TRUE(fixture::write_file(in, sample.data));
    const std::vector<std::vector<std::string>> cases = {{"-s", "0", in, out},
                                                         {"-s", "4097", in, out},
                                                         {"-s", "12px", in, out},
                                                         {"-s", in, out},
                                                         {in},
                                                         {"--colour", in, out},
                                                         {in, out, out}};
    for (const auto& args : cases) {
        const auto run = run_thumbnailer(args, {.quiet = true});
        EXPECT_EQ(run.status, 2) << args.front();
        EXPECT_FALSE(fs::exists(out));
    }
    // An output in a folder that does not exist fails at run time with status 1, and afterwards
    // only the input may remain: no output and no new folder.
    const auto missing_folder =
        run_thumbnailer({in, (work.path() / "no" / "t.png").string()}, {.quiet = true});
    EXPECT_EQ(missing_folder.status, 1);
    EXPECT_EQ(work.names(), (std::vector<std::string>{sample.name}));
}

} // namespace
