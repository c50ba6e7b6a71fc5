// Many inputs in one run, as a user runs the program: each input's report is
// what a run on it alone prints, in input order, whatever the number of
// threads; folders are walked; names never collide; a file that cannot be
// read or runs too long is reported in its place and the run goes on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/output_names.h"
#include "cli/terminal.h"
#include "support/build_features.h"
#include "support/convert_capture.h"
#include "support/file_bytes.h"
#include "support/file_tree.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/small_inputs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using fixture::file_tree;
using testing::HasSubstr;

const std::string banner = "Celflip 0.3 (31/01/26)\n" + std::string(56, '-') + "\n";

// The small inputs of the tests of whole runs, by short names.
const auto& planar = fixture::small_planar;
const auto& picture = fixture::small_picture;
const auto& animation = fixture::small_animation;
const auto& damaged_animation = fixture::damaged_small_animation;

const byte_vec png_bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                         0,    0,   0,   13,  'I',  'H',  'D',  'R'};

fixture::child_result celflip(const std::vector<std::string>& args, const fs::path& dir,
                              const std::string& input = {}) {
    return fixture::run_celflip(args, {.dir = dir, .keep_err = true, .input = input});
}

// What the program writes for one input, converted in memory: its report
// after the banner, and its files.
fixture::captured alone(const byte_vec& file, const std::string& path,
                        celflip::output_format format = celflip::output_format::bmp) {
    celflip::convert_options options;
    options.format = format;
    return fixture::convert_in_memory(file, options, path);
}

// One input prints what it always has: the banner and the library's
// report, the same files, the same exit status; a failure adds one line on
// standard error that names the file and its first fault.
TEST(Collection, OneInputPrintsWhatItAlwaysHas) {
    struct one_case {
        std::string name;
        byte_vec file;
        std::string fault_line; // on standard error; empty when it converts
    };
    const std::vector<one_case> cases{
        {"pic.iff", picture(1), ""},
        {"anim.x.anim", animation(3), ""},
        {"bad.anim", damaged_animation(), "--> malformed: DLTA plane 1 points past the data"},
        {"image.png", png_bytes, "No picture found: not an IFF file (it begins with 89 50 4E 47)"},
        {"empty.iff", {}, "No picture found: the file is empty"},
    };
    using celflip::output_format;
    for (const output_format format :
         {output_format::bmp, output_format::png, output_format::apng}) {
        if (format != output_format::bmp && !celflip::png_available()) continue;
        const char* format_name = format == output_format::bmp   ? "bmp"
                                  : format == output_format::png ? "png"
                                                                 : "apng";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string{format_name} + " " + c.name);
            const fixture::temp_dir temp("one");
            ASSERT_TRUE(fixture::write_file(temp.path() / c.name, c.file));
            const auto expected = alone(c.file, c.name, format);
            const auto r = celflip({"--format", format_name, c.name}, temp.path());
            EXPECT_EQ(r.out, banner + expected.report);
            EXPECT_EQ(r.status, expected.status);
            EXPECT_EQ(r.err, c.fault_line.empty()
                                 ? ""
                                 : "celflip: " + c.name + ": " + c.fault_line + "\n");
            file_tree files = fixture::read_tree(temp.path());
            files.erase(c.name);
            EXPECT_EQ(files, file_tree(expected.files.begin(), expected.files.end()));
        }
    }
}

// A tree of inputs: IFF files whatever their names, files that are not IFF
// (skipped in a folder, tried when named), an animation with damage.
const file_tree collection{
    {"pics/a.iff", picture(1)},
    {"pics/b/c.anim", animation(3)},
    {"pics/b/notes.txt", {'h', 'i', '\n'}},
    {"pics/b/title", picture(2)},
    {"pics/damaged.anim", damaged_animation()},
    {"pics/z.png", png_bytes},
    {"extra.bin", png_bytes},
};
// The inputs of `celflip pics extra.bin`, in the order the walk takes them.
const std::vector<std::string> collection_inputs{"pics/a.iff", "pics/b/c.anim", "pics/b/title",
                                                 "pics/damaged.anim", "extra.bin"};

std::string summary(std::uint64_t bytes) {
    return "Summary\n"
           "--> Files  :  5\n"
           "--> Converted  :  3\n"
           "--> Converted with damage  :  1\n"
           "--> Not pictures  :  1\n"
           "--> Unsupported  :  0\n"
           "--> Unreadable  :  0\n"
           "--> Stopped (time limit)  :  0\n"
           "--> Not written  :  0\n"
           "--> Skipped (not IFF)  :  2\n"
           "--> Frames written  :  7\n"
           "--> Bytes written  :  " +
           std::to_string(bytes) + "\n--> Time  :  0 s\n";
}

// Several inputs print their lone runs' reports one after another in input
// order, then a summary; the files and the exit status are those of the
// lone runs; any number of threads gives the same.
TEST(Collection, SeveralInputsPrintTheirLoneReportsInOrder) {
    const fixture::temp_dir temp("several");
    ASSERT_TRUE(fixture::write_tree(temp.path(), collection));
    std::string expected, errors;
    file_tree expected_files = collection;
    std::uint64_t bytes = 0;
    for (const std::string& input : collection_inputs) {
        const auto lone = alone(collection.at(input), input);
        expected += banner + lone.report;
        for (const auto& [name, file] : lone.files) {
            expected_files[name] = file;
            bytes += file.size();
        }
    }
    errors = "celflip: pics/damaged.anim: --> malformed: DLTA plane 1 points past the data\n"
             "celflip: extra.bin: No picture found: not an IFF file (it begins with 89 50 4E 47)\n";
    expected += summary(bytes);
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string{"-j "} + jobs);
        const auto r = celflip({"-j", jobs, "pics", "extra.bin"}, temp.path());
        EXPECT_EQ(fixture::without_times(r.out), expected);
        EXPECT_EQ(r.err, errors);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fixture::read_tree(temp.path()), expected_files);
        for (const auto& [name, file] : expected_files) fs::remove(temp.path() / name);
        ASSERT_TRUE(fixture::write_tree(temp.path(), collection));
    }
}

// --quiet prints the lines of the reports that name a fault, each after its
// input's path, and the summary.
TEST(Collection, QuietPrintsTheFaultLinesAndTheSummary) {
    const fixture::temp_dir temp("quiet");
    ASSERT_TRUE(fixture::write_tree(temp.path(), collection));
    const auto r = celflip({"--quiet", "pics", "extra.bin"}, temp.path());
    std::uint64_t bytes = 0;
    for (const std::string& input : collection_inputs)
        for (const auto& [name, file] : alone(collection.at(input), input).files)
            bytes += file.size();
    EXPECT_EQ(fixture::without_times(r.out),
              "pics/damaged.anim: --> malformed: DLTA plane 1 points past the data\n"
              "extra.bin: Input ended early: chunk header cut short\n"
              "extra.bin: No picture found: not an IFF file (it begins with 89 50 4E 47)\n" +
                  summary(bytes));
    EXPECT_EQ(r.status, 1);
}

// --output-dir is made when missing and keeps each file's path below the
// folder named; standard input is named stdin there.
TEST(Collection, OutputFolderKeepsTheSubfolders) {
    const fixture::temp_dir temp("subfolders");
    ASSERT_TRUE(fixture::write_tree(temp.path(), collection));
    const byte_vec from_stdin = picture(3);
    const auto r = celflip({"pics", "--output-dir", "out/new", "-"}, temp.path(),
                           std::string(from_stdin.begin(), from_stdin.end()));
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> names;
    for (const auto& [name, file] : fixture::read_tree(temp.path() / "out/new"))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a0.bmp", "b/c0.bmp", "b/c1.bmp", "b/c2.bmp",
                                               "b/title0.bmp", "damaged0.bmp", "damaged1.bmp",
                                               "stdin0.bmp"}));
    EXPECT_EQ(fixture::read_file(temp.path() / "out/new/stdin0.bmp"),
              alone(from_stdin, "stdin").files.at("stdin0.bmp"));
    EXPECT_THAT(r.out, HasSubstr("Saving as  out/new/b/title0.bmp ...\n"));
}

// Two inputs whose names give the same file: the later one's names gain its
// extension (or a number), its report says so, and both survive. The same
// with a name that only the frame number makes the same, a name that
// differs in case, an APNG and a pattern.
TEST(Collection, NamesWrittenEarlierInTheRunAreNeverReplaced) {
    struct written {
        std::string name, input, alone; // the file, its input, its name in a run alone
    };
    struct names_case {
        std::string what;
        file_tree inputs;
        std::vector<std::string> args;
        std::vector<written> files;
        std::string note;
    };
    const std::vector<names_case> cases{
        {"same stem",
         {{"pic.iff", picture(1)}, {"pic.lbm", picture(2)}},
         {"pic.iff", "pic.lbm"},
         {{"pic0.bmp", "pic.iff", "pic0.bmp"}, {"pic_lbm0.bmp", "pic.lbm", "pic0.bmp"}},
         "Name taken: pic0.bmp was written earlier in this run; this file's names add _lbm\n"},
        {"case",
         {{"Pic", picture(1)}, {"pic", picture(2)}},
         {"."},
         {{"Pic0.bmp", "Pic", "Pic0.bmp"}, {"pic_2_0.bmp", "pic", "pic0.bmp"}},
         "Name taken: ./Pic0.bmp was written earlier in this run; this file's names add _2_\n"},
        {"frame number",
         {{"balls.anim", animation(11)}, {"balls1.iff", picture(3)}},
         {"."},
         {{"balls10.bmp", "balls.anim", "balls10.bmp"},
          {"balls1_iff0.bmp", "balls1.iff", "balls10.bmp"}},
         "Name taken: ./balls10.bmp was written earlier in this run; this file's names add _iff\n"},
        {"apng",
         {{"pic.iff", picture(1)}, {"pic.lbm", picture(2)}},
         {"--format", "apng", "pic.iff", "pic.lbm"},
         {{"pic.png", "pic.iff", "pic.png"}, {"pic_lbm.png", "pic.lbm", "pic.png"}},
         "Name taken: pic.png was written earlier in this run; this file's names add _lbm\n"},
        {"pattern",
         {{"a.iff", picture(1)}, {"b.iff", picture(2)}},
         {"--frame-names", "frame%03d", "a.iff", "b.iff"},
         {{"frame000.bmp", "a.iff", "a0.bmp"}, {"frame_iff000.bmp", "b.iff", "b0.bmp"}},
         "Name taken: frame000.bmp was written earlier in this run; this file's names add _iff\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool apng = c.args[0] == "--format";
        if (apng && !celflip::png_available()) continue;
        const fixture::temp_dir temp("names");
        ASSERT_TRUE(fixture::write_tree(temp.path(), c.inputs));
        const auto r = celflip(c.args, temp.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.note));
        // Each file holds what its input alone gives for that frame.
        for (const written& w : c.files) {
            const auto lone =
                alone(c.inputs.at(w.input), w.input,
                      apng ? celflip::output_format::apng : celflip::output_format::bmp);
            EXPECT_EQ(fixture::read_file(temp.path() / w.name), lone.files.at(w.alone)) << w.name;
        }
    }
}

// A file that cannot be read is reported in its place and the run goes on:
// a link to nothing in a folder, a file named that is not there. A
// symlinked folder is not followed.
TEST(Collection, UnreadableInputsAreReportedInTheirPlace) {
    const fixture::temp_dir temp("unreadable");
    ASSERT_TRUE(fixture::write_tree(
        temp.path(),
        {{"pics/a.iff", picture(1)}, {"pics/c.iff", picture(2)}, {"elsewhere/d.iff", picture(3)}}));
    fs::create_symlink("nowhere.iff", temp.path() / "pics/b.iff");
    fs::create_directory_symlink("../elsewhere", temp.path() / "pics/linked");
    const auto r = celflip({"pics", "missing.iff"}, temp.path());
    const std::string gone =
        "Could not open the file...\nopen pics/b.iff: No such file or directory\n";
    EXPECT_THAT(r.out, HasSubstr("Saving as  pics/a0.bmp ...\nFinished IFF conversion!\n" + banner +
                                 gone + banner));
    EXPECT_THAT(r.out,
                HasSubstr(banner + "Could not open the file...\n"
                                   "open missing.iff: No such file or directory\nSummary\n"));
    EXPECT_THAT(r.out, HasSubstr("--> Unreadable  :  2\n"));
    EXPECT_THAT(r.out, HasSubstr("--> Skipped (not IFF)  :  1\n")); // the linked folder
    EXPECT_EQ(r.err, "celflip: pics/b.iff: open pics/b.iff: No such file or directory\n"
                     "celflip: missing.iff: open missing.iff: No such file or directory\n");
    EXPECT_TRUE(fs::exists(temp.path() / "pics/c0.bmp"));
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere/d0.bmp"));
    EXPECT_EQ(r.status, 1);
}

// An animation that takes far longer than the limit: 5,000 frames of a
// picture of a million pixels, each one changing every pixel, so that no
// frame is cheap to draw or to store.
byte_vec slow_animation() {
    constexpr int width = 1024, height = 1024, planes = 1;
    const byte_vec a(static_cast<std::size_t>(width / 8) * height, 0x55);
    const byte_vec b(a.size(), 0xAA);
    const byte_vec to_b = fixture::delta5(a, b, width, height, planes);
    const byte_vec to_a = fixture::delta5(b, a, width, height, planes);
    std::vector<byte_vec> chunks{fixture::ilbm(width, height, planes, fixture::ramp_palette(2), a)};
    for (int n = 1; n < 5000; ++n)
        chunks.push_back(
            fixture::form("ILBM", {fixture::anhd(5), fixture::dlta(n % 2 ? to_b : to_a)}));
    return fixture::form("ANIM", chunks);
}

// A file past the time limit is stopped and reported in its place; the run
// goes on. On a terminal, standard error shows a progress line meanwhile,
// removed before the reports, and bytes of a file in report lines are
// shown as \xNN.
TEST(Collection, APastTheTimeLimitStopsAndTheRunGoesOn) {
    CELFLIP_SKIP_WITHOUT_PNG(); // an APNG is written at the end: no file a frame meanwhile
    const fixture::temp_dir temp("limit");
    const byte_vec hostile = fixture::form("\x1b]0;", {fixture::chunk("\x1b[2J", byte_vec(4, 0))});
    ASSERT_TRUE(fixture::write_tree(
        temp.path(),
        {{"slow.anim", slow_animation()}, {"pic.iff", picture(1)}, {"hostile.iff", hostile}}));
    const auto r = fixture::run_celflip(
        {"--format", "apng", "--time-limit", "1", "-j", "2", "slow.anim", "pic.iff", "hostile.iff"},
        {.dir = temp.path(), .watchdog_seconds = 300, .terminal = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("Stopped: longer than the time limit (1 s)\n"));
    EXPECT_THAT(r.out,
                HasSubstr("\ncelflip: slow.anim: Stopped: longer than the time limit (1 s)\n"));
    EXPECT_THAT(r.out, HasSubstr("Saving as  pic.png ...\nFinished IFF conversion!\n"));
    EXPECT_THAT(r.out, HasSubstr("--> Stopped (time limit)  :  1\n"));
    EXPECT_THAT(r.out, HasSubstr("Chunk ID \\x1B]0;\nUnknown Chunk!  \\x1B[2J\n"));
    EXPECT_THAT(r.out, HasSubstr("files, "));           // the progress line ...
    EXPECT_THAT(r.out, HasSubstr("\r\x1b[K" + banner)); // ... removed before a report
    // Piped, the bytes go out as they are.
    const auto piped = celflip({"hostile.iff"}, temp.path());
    EXPECT_THAT(piped.out, HasSubstr("Chunk ID \x1b]0;\n"));
}

// Output names: the stem and the frame number, or a pattern's fields, and
// the addition of a later input whose names were taken.
TEST(Collection, OutputNamesFollowTheirPattern) {
    struct name_case {
        std::string base, pattern, addition;
        std::int32_t frame;
        std::string name;
    };
    const std::vector<name_case> cases{
        {"pics/title.iff", "", "", 12, "pics/title12.bmp"},
        {"pics/title.iff", "", "_iff", 0, "pics/title_iff0.bmp"},
        {"pics/title.iff", "", "_iff", -1, "pics/title_iff.bmp"},
        {"pics/title.v2.iff", "%s_%04d", "", 7, "pics/title_0007.bmp"},
        {"pics/title.v2.iff", "%n-%d", "", 7, "pics/title.v2.iff-7.bmp"},
        {"pics/.hidden.iff", "%%%s%d", "_x", 3, "pics/%.hidden_x3.bmp"},
        {"title", "f%03d", "_2_", 5, "f_2_005.bmp"},
        {"title", "cover", "_2", -1, "cover_2.bmp"},
    };
    for (const auto& c : cases) {
        const celflip::name_rule rule{c.pattern, c.addition};
        EXPECT_EQ(celflip::output_file_name(c.base, rule, c.frame, ".bmp"), c.name)
            << c.base << " " << c.pattern;
    }
    EXPECT_EQ(celflip::name_addition("pics/pic.lbm", 1, true), "_lbm");
    EXPECT_EQ(celflip::name_addition("pics/pic.lbm", 2, true), "_lbm_2_");
    EXPECT_EQ(celflip::name_addition("pics/pic.x.y", 1, true), "_x_y");
    EXPECT_EQ(celflip::name_addition("pic", 1, false), "_2");
    EXPECT_EQ(celflip::check_name_pattern("%s_%04d", true), "");
    EXPECT_EQ(celflip::check_name_pattern("%s", true),
              "--frame-names needs the frame number (%d or %0Nd) for --format bmp and png");
    EXPECT_EQ(celflip::check_name_pattern("%s", false), "");
    EXPECT_EQ(celflip::check_name_pattern("a/%d", true),
              "--frame-names names files, not folders: it cannot hold '/'");
    EXPECT_EQ(celflip::check_name_pattern("%x%d", true),
              "--frame-names: unknown field at '%x%d' (%s, %n, %d, %0Nd, %%)");
}

// On a terminal, what cannot be shown as text is shown as \xNN: control
// characters, C1 controls, bytes that are not UTF-8; text and UTF-8 stay.
TEST(Collection, TerminalTextEscapesWhatIsNotText) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Chunk ID ILBM", "Chunk ID ILBM"},
        {"Chunk ID \x1b[2J", "Chunk ID \\x1B[2J"},
        {std::string("a\0b\x7f", 4), "a\\x00b\\x7F"},
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"},                                        // CSI as a C1 control
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"}, // é and €
        {"\xff\xc3", "\\xFF\\xC3"},          // not UTF-8, and a sequence cut short
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"}, // a surrogate
    };
    for (const auto& [line, shown] : cases) EXPECT_EQ(celflip::terminal_safe(line), shown) << line;
}

} // namespace
