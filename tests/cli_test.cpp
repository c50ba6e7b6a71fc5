// The built program as a user runs it: banner, options, usage, exit statuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/iff_writer.h"

namespace {

namespace fs = std::filesystem;

struct outcome {
    std::string out;
    int status = -1;
};

// Runs the program with `args` in folder `dir`, keeping its standard output.
outcome run_celflip(const std::vector<std::string>& args, const fs::path& dir = ".") {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(CELFLIP_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(CELFLIP_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    outcome result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int wait_status = 0;
    if (pid > 0 && ::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    return result;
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
        const outcome r = run_celflip(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(Cli, AFileNamedLikeAnOptionConvertsThroughItsPath) {
    const fs::path dir = fs::temp_directory_path() / ("celflip-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto picture =
        fixture::ilbm(16, 2, 1, fixture::ramp_palette(2),
                      fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 1)));
    {
        std::ofstream f(dir / "--help", std::ios::binary);
        f.write(reinterpret_cast<const char*>(picture.data()),
                static_cast<std::streamsize>(picture.size()));
    }
    const outcome r = run_celflip({"./--help"}, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Saving as  ./--help0.bmp ...\n"), std::string::npos) << r.out;
    EXPECT_EQ(fs::file_size(dir / "--help0.bmp"), 54u + 48u * 2u);
    fs::remove_all(dir);
}

} // namespace
