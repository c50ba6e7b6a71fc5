// The built program as a user runs it: banner, options, usage, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(Cli, AnswersWithoutConverting) {
    struct cli_case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const std::vector<cli_case> cases{
        {{"--version"}, banner, 0},
        {{"--help"}, banner + rule + usage, 0},
        {{"-h"}, banner + rule + usage, 0},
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

} // namespace
