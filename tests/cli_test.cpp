// The built program as a user runs it: banner, options, usage, exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/record.h"
#include "support/build_features.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with `args` in folder `dir`, keeping its standard output.
fixture::child_result run_celflip(const std::vector<std::string>& args, const fs::path& dir = ".") {
    // Only the working folder is set here, so this wrapper suits tests that check standard output
    // and status alone; tests that also compare standard error call fixture::run_celflip directly
    // with keep_err.
    return fixture::run_celflip(args, {.dir = dir});
}

// Every run's standard output begins with this line and is compared byte for byte, so a change to
// the program's version line must be made here too.
const std::string banner = "Celflip 0.3 (31/01/26)\n";
// Fifty-six dashes and a newline follow the banner on every output the tests check, except
// --version, which prints the banner alone.
const std::string rule = std::string(56, '-') + "\n";
// Printed after the one-line message of a wrong command line, and on its own after the banner and
// rule when no argument is given.
const std::string usage = "Usage: celflip [options] PATH...\n";
// The whole text that --help and -h print after the banner and the rule; the comparison is exact,
// so any change to an option's wording, spacing or line breaks must be repeated here.
const std::string help =
    usage + "Converts Amiga IFF pictures and animations into BMP or PNG files, one a frame,\n"
            "reporting every chunk read. Each PATH is a file, a folder (every IFF file in it\n"
            "and its subfolders, whatever its name), or - for standard input. A disk image\n"
            "(ADF, HDF, ADZ, DMS), an archive (LhA, zip, gzip) or a crunched file\n"
            "(PowerPacker, XPK, Imploder), named or in a folder, is opened and every IFF\n"
            "file inside converted: disk.adf:Pics/Title, written as\n"
            "disk.adf_files/Pics/Title0.bmp.\n"
            "  --format bmp|png|apng   bmp: one 24-bit BMP file a frame (the default);\n"
            "                          png: one PNG file a frame, palette, transparency,\n"
            "                          pixel aspect and texts kept; apng: one PNG file an\n"
            "                          input, animated (looping) when it has more frames\n"
            "  --output-dir DIR        write the files into DIR (made when missing); a\n"
            "                          file's path below a folder named stays as its\n"
            "                          subfolders\n"
            "  --fps N                 in an APNG, show the frames whose ANHD time is 0\n"
            "                          (as fast as possible) for 1/N s (default 60); it\n"
            "                          changes no other frame's time: see --speed\n"
            "  --speed FACTOR          play an APNG FACTOR times as fast (0.5: half as\n"
            "                          fast): every time of an animation or a colour\n"
            "                          cycle is multiplied by 1/FACTOR (0.001 to 1000)\n"
            "  --cycle                 play a picture's colour cycling (CRNG, CCRT, DRNG):\n"
            "                          with --format apng one looping APNG of the whole\n"
            "                          cycle, with png or bmp one file a frame of its\n"
            "                          loop; a picture that does not cycle is written\n"
            "                          still, an animation as without --cycle\n"
            "  --cycle-frames N        cut the cycle's loop after N frames (default 1000,\n"
            "                          at most 8191)\n"
            "  --cycle-clock HZ        count the ranges' rates at 50 Hz (PAL Amigas) or\n"
            "                          60 (the default)\n"
            "  --frame-names PATTERN   name the files by PATTERN: %s the name up to its\n"
            "                          first dot, %n the whole name, %d or %04d the frame\n"
            "                          number, %% a percent sign (the default is %s%d:\n"
            "                          pics/title.iff gives pics/title0.bmp)\n"
            "  --max-frames N          convert only the first N frames of each input\n"
            "  -j, --jobs N            convert N files at once (default: the processors)\n"
            "  --time-limit SECONDS    stop a file that takes longer and go on (default\n"
            "                          120 with several inputs, none with one; 0: none)\n"
            "  --container-limit SIZE  unpack at most SIZE bytes from one disk image or\n"
            "                          archive, the containers inside it included (4G;\n"
            "                          K, M, G, T: KiB, MiB, GiB, TiB)\n"
            "  --container-depth N     open containers at most N deep, the input too (8)\n"
            "  --quiet                 print only the lines that report a fault, and the\n"
            "                          summary\n"
            "  --json FILE             write a JSON record of each input, then one of the\n"
            "                          run, to FILE (- for standard output, without the\n"
            "                          reports)\n"
            "  --describe              write no files: print the JSON record of each input\n"
            "  -h, --help              print this help; --version prints the version\n"
            "Example: a folder tree into another folder as PNG files, with a JSON report:\n"
            "  celflip --format png --output-dir png --json report.jsonl pics\n";

// Runs that only answer (version, help, usage, an unopenable file) and the exit status each one
// gives.
TEST(Cli, AnswersWithoutConverting) {
    struct cli_case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // A command line the program refuses exits 2, while a valid one naming a missing file exits 1;
    // --help with any other argument counts as refused.
    const std::vector<cli_case> cases{
        {{"--version"}, banner, 0},
        {{"--help"}, banner + rule + help, 0},
        {{"-h"}, banner + rule + help, 0},
        {{}, banner + rule + usage, 2},
        {{"--help", "--version"}, banner + rule + "--help is given alone\n" + usage, 2},
        {{"/nonexistent/celflip-test.iff"},
         banner + rule +
             "Could not open the file...\n"
             "open /nonexistent/celflip-test.iff: No such file or directory\n",
         1},
    };
    for (const auto& c : cases) {
        // With no argument, c.args[0] would read past the end of an empty vector, so that case
        // gets a fixed label.
        SCOPED_TRACE(c.args.empty() ? std::string{"(no argument)"} : c.args[0]);
        const auto r = run_celflip(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

// A path that starts with "./" is never taken for an option, even when the file's name is
// "--help".
TEST(Cli, AFileNamedLikeAnOptionConvertsThroughItsPath) {
    const fixture::temp_dir temp("cli");
    const fs::path& dir = temp.path();
    // A 16 by 2 picture with one plane and every pixel set to 1, using a two-colour ramp palette.
    const auto picture =
        fixture::ilbm(16, 2, 1, fixture::ramp_palette(2),
                      fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 1)));
    ASSERT_TRUE(fixture::write_file(dir / "--help", picture));
    const auto r = run_celflip({"./--help"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saving as  ./--help0.bmp ...\n"), std::string::npos) << r.out;
    // 54 bytes of BMP headers (a 14-byte file header and a 40-byte info header) plus 2 rows of 48
    // bytes: 16 pixels times 3 bytes is already a multiple of 4, so the rows need no padding.
    EXPECT_EQ(fs::file_size(dir / "--help0.bmp"), 54u + 48u * 2u);
}

// A wrong command line says what is wrong in one line before the usage
// line, on standard output and on standard error, and exits with status 2.
TEST(Cli, BadOptionsSayWhatIsWrong) {
    // The list of formats that ends every unknown-format message.
    const std::string formats = "(bmp, png, apng)";
    // One message covers four refusals: a limit of 0, one above 1T, an unknown suffix (4X) and a
    // suffix with no number before it (G).
    const std::string container_limit =
        "--container-limit needs a size from 1 to 1T, in bytes or with K, M, G or T (4G)";
    // An option that needs a value takes the next argument even when it looks like a path
    // ("--format a.iff"); only one at the very end has none. "-a.iff" is refused as an option
    // because no "--" comes before it. "-jx" shows a value joined to a short option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--format", "gif", "a.iff"}, "unknown format 'gif' " + formats},
        {{"--format", "a.iff"}, "unknown format 'a.iff' " + formats},
        {{"--format=", "a.iff"}, "unknown format '' " + formats},
        {{"a.iff", "--format"}, "--format needs a value (bmp|png|apng)"},
        {{"--fps", "0", "a.iff"}, "--fps needs a whole number from 1 to 65535"},
        {{"--fps", "12x", "a.iff"}, "--fps needs a whole number from 1 to 65535"},
        {{"--fps=65536", "a.iff"}, "--fps needs a whole number from 1 to 65535"},
        {{"--output-dir=", "a.iff"}, "--output-dir needs a folder"},
        {{"--colour", "a.iff"}, "unknown option '--colour'"},
        {{"--format", "png", "-a.iff"}, "unknown option '-a.iff'"},
        {{"--format", "png"}, "no file or folder to convert"},
        {{"-h", "a.iff"}, "-h is given alone"},
        {{"-", "a.iff", "-"}, "standard input (-) can be read only once"},
        {{"--quiet=1", "a.iff"}, "--quiet takes no value"},
        {{"-j", "0", "a.iff"}, "--jobs needs a whole number from 1 to 1024"},
        {{"-jx", "a.iff"}, "--jobs needs a whole number from 1 to 1024"},
        {{"--max-frames", "0", "a.iff"}, "--max-frames needs a whole number from 1 to 2147483647"},
        {{"--time-limit=-1", "a.iff"},
         "--time-limit needs a whole number of seconds from 0 (none) to 86400"},
        {{"--json=", "a.iff"}, "--json needs a file, or - for standard output"},
        {{"--container-limit", "0", "a.iff"}, container_limit},
        {{"--container-limit=2T", "a.iff"}, container_limit},
        {{"--container-limit", "4X", "a.iff"}, container_limit},
        {{"--container-limit", "G", "a.iff"}, container_limit},
        {{"--container-depth", "65", "a.iff"},
         "--container-depth needs a whole number from 1 to 64"},
        {{"--frame-names", "%s", "a.iff"},
         "--frame-names needs the frame number (%d or %0Nd) for --format bmp and png"},
        {{"--frame-names", "x/%d", "a.iff"},
         "--frame-names names files, not folders: it cannot hold '/'"},
        {{"--cycle=1", "a.iff"}, "--cycle takes no value"},
        {{"--cycle-frames", "0", "a.iff"}, "--cycle-frames needs a whole number from 1 to 8191"},
        {{"--cycle-frames=8192", "a.iff"}, "--cycle-frames needs a whole number from 1 to 8191"},
        {{"--cycle-clock", "55", "a.iff"}, "--cycle-clock needs 50 or 60"},
        {{"--speed", "0", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
        {{"--speed", "0.0005", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
        {{"--speed", "1000.5", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
        {{"--speed", "1e3", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
        {{"--speed", "-2", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
        {{"--speed", ".5", "a.iff"},
         "--speed needs a number from 0.001 to 1000, with at most three decimals"},
    };
    // The trace joins args[0] and args[1], so every case here must hold at least two arguments.
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        const auto r = fixture::run_celflip(args, {.keep_err = true});
        // Standard output gets the banner, rule, message and usage; standard error gets only the
        // message after the program's name.
        EXPECT_EQ(r.out, banner + rule + message + "\n" + usage);
        EXPECT_EQ(r.err, "celflip: " + message + "\n");
        EXPECT_EQ(r.status, 2);
    }
}

// A build without nlohmann-json refuses --json and --describe before
// anything is read, as a value the option does not take.
TEST(Cli, JsonNeedsABuildWithIt) {
    // The run happens in a fresh folder so that an out.jsonl left behind by a refused --json would
    // be found there.
    const fixture::temp_dir temp("json-option");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "out.jsonl", "missing.iff"},
          std::vector<std::string>{"--describe", "missing.iff"}}) {
        const auto r = fixture::run_celflip(args, {.dir = temp.path(), .keep_err = true});
        // When JSON is built in, both options are accepted and only the missing input fails, which
        // gives status 1 rather than the usage status 2.
        if (celflip::json_available()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_THAT(r.err, testing::HasSubstr("celflip: missing.iff: open missing.iff"));
            continue;
        }
        const std::string message = "This build has no JSON writer (it was built without "
                                    "nlohmann-json): leave out --json and --describe";
        EXPECT_EQ(r.out, banner + rule + message + "\n" + usage);
        EXPECT_EQ(r.status, 2);
        // The refusal comes before anything is opened or written.
        EXPECT_FALSE(fs::exists(temp.path() / "out.jsonl"));
    }
}

// Options may come after the paths; "--" ends them.
TEST(Cli, OptionsGoAnywhereAndTwoDashesEndThem) {
    const fixture::temp_dir temp("anywhere");
    const auto picture =
        fixture::ilbm(16, 2, 1, fixture::ramp_palette(2),
                      fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 1)));
    ASSERT_TRUE(fixture::write_file(temp.path() / "pic.iff", picture));
    ASSERT_TRUE(fixture::write_file(temp.path() / "-x.iff", picture));
    // "--output-dir" after the first path still applies to it, and "--" makes the later "-x.iff" a
    // path instead of an unknown option.
    const auto r = run_celflip({"pic.iff", "--output-dir", "out", "--", "-x.iff"}, temp.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(temp.path() / "out/pic0.bmp"));
    EXPECT_TRUE(fs::exists(temp.path() / "out/-x0.bmp"));
}

// Files go into --output-dir under the input's name, one a frame as BMP or
// PNG, or one for the whole input as APNG; a folder that is not there fails
// the run before anything is read.
TEST(Cli, FormatsAndOutputFolder) {
    const fixture::temp_dir temp("cli-options");
    const fs::path& dir = temp.path();
    fs::create_directory(dir / "out");
    // Builds 16 by 2 one-plane data with every pixel set to v; the animation below uses 1 and then
    // 0 for its two frames.
    const auto planar = [](std::uint32_t v) {
        return fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, v));
    };
    ASSERT_TRUE(fixture::write_file(dir / "pic.iff",
                                    fixture::ilbm(16, 2, 1, fixture::ramp_palette(2), planar(1))));
    // The stem ends at the first dot, so "anim.x.anim" gives names that start with "anim".
    ASSERT_TRUE(
        fixture::write_file(dir / "anim.x.anim", fixture::anim5(16, 2, 1, fixture::ramp_palette(2),
                                                                {planar(1), planar(0)})));
    struct run_case {
        std::vector<std::string> args;
        std::vector<std::string> files; // in out/ afterwards
    };
    // bmp and png write one numbered file per frame (anim0, anim1), while apng writes one
    // unnumbered file per input, even for a still picture. A trailing slash on the folder is
    // accepted.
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
        // Every case starts with an option, so args[1] exists and serves as the label.
        SCOPED_TRACE(c.args[1]);
        // The folder is emptied and made again before each case, so the listing shows only that
        // case's files.
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        const auto r = run_celflip(c.args, dir);
        // A case counts as PNG when its last expected file ends in .png; a build without PNG
        // refuses those runs with status 2 and writes nothing.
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
        // directory_iterator gives no set order, so the names are sorted, and each case lists its
        // files already sorted.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.files);
        // The save line joins the folder and the name with one slash, even for
        // "--output-dir=out/": "out/" plus "pic0.png" gives "out/pic0.png".
        EXPECT_NE(r.out.find("Saving as  out/" + c.files.back() + " ..."), std::string::npos)
            << r.out;
    }
    // A folder that is missing is made; a file is no folder.
    EXPECT_EQ(run_celflip({"--output-dir", "missing/new", "pic.iff"}, dir).status, 0);
    EXPECT_TRUE(fs::exists(dir / "missing/new/pic0.bmp"));
    // The command line is valid here, so naming a regular file as the output folder fails with
    // status 1, not 2.
    const auto r = run_celflip({"--output-dir", "pic.iff", "pic.iff"}, dir);
    EXPECT_EQ(r.out, banner + rule + "Could not open the output folder pic.iff: Not a directory\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
