// The built program as a user runs it: banner, options, usage, exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/build_features.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with `args` in folder `dir`, keeping its standard output.
fixture::child_result run_celflip(const std::vector<std::string>& args, const fs::path& dir = ".") {
    return fixture::run_celflip(args, {.dir = dir});
}

const std::string banner = "Celflip 0.3 (31/01/26)\n";
const std::string rule = std::string(56, '-') + "\n";
const std::string usage = "Usage: celflip myfile.iff\n";
const std::string help =
    usage + "       celflip [--format bmp|png|apng] [--output-dir DIR] [--fps N]\n"
            "               [--speed FACTOR] [--cycle [--cycle-frames N] [--cycle-clock HZ]]\n"
            "               myfile.iff\n"
            "  --format bmp      one 24-bit BMP file a frame (the default)\n"
            "  --format png      one PNG file a frame: palette kept, transparency, pixel\n"
            "                    aspect, the file's texts and its colour ranges\n"
            "  --format apng     one PNG file for the whole input, animated when it holds\n"
            "                    more than one frame; it loops forever\n"
            "  --output-dir DIR  write the files into DIR (which must exist)\n"
            "  --fps N           in an APNG, show the frames whose ANHD time is 0 (as fast\n"
            "                    as possible) for 1/N s (default 60); it changes no other\n"
            "                    frame's time: see --speed\n"
            "  --speed FACTOR    play an APNG FACTOR times as fast (0.5: half as fast):\n"
            "                    every time of an animation or a colour cycle is\n"
            "                    multiplied by 1/FACTOR (0.001 to 1000)\n"
            "  --cycle           play a picture's colour cycling (CRNG, CCRT, DRNG): with\n"
            "                    --format apng one looping APNG of the whole cycle, with\n"
            "                    png or bmp one file a frame of its loop; a picture that\n"
            "                    does not cycle is written still, an animation as without\n"
            "                    --cycle\n"
            "  --cycle-frames N  cut the cycle's loop after N frames (default 1000, at\n"
            "                    most 8191)\n"
            "  --cycle-clock HZ  count the ranges' rates at 50 Hz (PAL Amigas) or 60 (the\n"
            "                    default)\n";

TEST(Cli, AnswersWithoutConverting) {
    struct cli_case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const std::vector<cli_case> cases{
        {{"--version"}, banner, 0},
        {{"--help"}, banner + rule + help, 0},
        {{"-h"}, banner + rule + help, 0},
        {{}, banner + rule + usage, 2},
        {{"a.iff", "b.iff"}, banner + rule + usage, 2},
        {{"--help", "--version"}, banner + rule + usage, 2},
        {{"/nonexistent/celflip-test.iff"}, banner + rule + "Could not open the file...\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string{"(no argument)"} : c.args[0]);
        const auto r = run_celflip(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Cli, AFileNamedLikeAnOptionConvertsThroughItsPath) {
    const fixture::temp_dir temp("cli");
    const fs::path& dir = temp.path();
    const auto picture =
        fixture::ilbm(16, 2, 1, fixture::ramp_palette(2),
                      fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 1)));
    ASSERT_TRUE(fixture::write_file(dir / "--help", picture));
    const auto r = run_celflip({"./--help"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saving as  ./--help0.bmp ...\n"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(dir / "--help0.bmp"), 54u + 48u * 2u);
}

// Options go before the path; an unknown one, a missing or bad value, or an
// option after the path is a wrong command line.
TEST(Cli, BadOptionsPrintTheUsageLine) {
    const std::vector<std::vector<std::string>> cases{
        {"--format", "a.iff"},
        {"--format", "gif", "a.iff"},
        {"--format=", "a.iff"},
        {"--fps", "0", "a.iff"},
        {"--fps", "12x", "a.iff"},
        {"--fps=65536", "a.iff"},
        {"--output-dir=", "a.iff"},
        {"--colour", "a.iff"},
        {"--format", "png"},
        {"a.iff", "--format", "png"},
        {"--format", "png", "-a.iff"},
        {"-h", "a.iff"},
        {"--cycle=1", "a.iff"},
        {"--cycle-frames", "0", "a.iff"},
        {"--cycle-frames=8192", "a.iff"},
        {"--cycle-clock", "55", "a.iff"},
        {"--speed", "0", "a.iff"},
        {"--speed=0.0005", "a.iff"},
        {"--speed", "1000.5", "a.iff"},
        {"--speed", "1e3", "a.iff"},
        {"--speed", "-2", "a.iff"},
        {"--speed", ".5", "a.iff"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto r = run_celflip(args);
        EXPECT_EQ(r.out, banner + rule + usage);
        EXPECT_EQ(r.status, 2);
    }
}

// Files go into --output-dir under the input's name, one a frame as BMP or
// PNG, or one for the whole input as APNG; a folder that is not there fails
// the run before anything is read.
TEST(Cli, FormatsAndOutputFolder) {
    const fixture::temp_dir temp("cli-options");
    const fs::path& dir = temp.path();
    fs::create_directory(dir / "out");
    const auto planar = [](std::uint32_t v) {
        return fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, v));
    };
    ASSERT_TRUE(fixture::write_file(dir / "pic.iff",
                                    fixture::ilbm(16, 2, 1, fixture::ramp_palette(2), planar(1))));
    ASSERT_TRUE(
        fixture::write_file(dir / "anim.x.anim", fixture::anim5(16, 2, 1, fixture::ramp_palette(2),
                                                                {planar(1), planar(0)})));
    struct run_case {
        std::vector<std::string> args;
        std::vector<std::string> files; // in out/ afterwards
    };
    const std::vector<run_case> cases{
        {{"--output-dir", "out", "pic.iff"}, {"pic0.bmp"}},
        {{"--format", "png", "--output-dir=out/", "pic.iff"}, {"pic0.png"}},
        {{"--format=png", "--output-dir", "out", "anim.x.anim"}, {"anim0.png", "anim1.png"}},
        {{"--fps", "25", "--format", "apng", "--output-dir", "out", "anim.x.anim"}, {"anim.png"}},
        {{"--format", "apng", "--output-dir", "out", "pic.iff"}, {"pic.png"}},
        {{"--cycle", "--cycle-frames", "3", "--cycle-clock=50", "--speed", "0.5", "--output-dir",
          "out", "pic.iff"},
         {"pic0.bmp"}},
        {{"--speed=2.25", "--format", "apng", "--cycle", "--output-dir", "out", "anim.x.anim"},
         {"anim.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const auto r = run_celflip(c.args, dir);
        if (!celflip::png_available() && c.files.back().ends_with(".png")) {
            // Refused like a value the option does not take, before anything is read.
            EXPECT_EQ(r.status, 2);
            EXPECT_THAT(r.out, testing::HasSubstr("This build has no PNG writer"));
            EXPECT_TRUE(fs::is_empty(dir / "out"));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out"))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.files);
        EXPECT_NE(r.out.find("Saving as  out/" + c.files.back() + " ..."), std::string::npos)
            << r.out;
    }
    if (celflip::png_available()) {
        const auto r = run_celflip({"--format", "png", "--output-dir", "missing", "pic.iff"}, dir);
        EXPECT_EQ(r.out,
                  banner + rule +
                      "Could not open the output folder missing: No such file or directory\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(run_celflip({"--output-dir", "pic.iff", "pic.iff"}, dir).status, 1);
}

} // namespace
