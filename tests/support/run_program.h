#pragma once
// Child processes for the tests that need one: a program run as a user runs
// it, or part of a test run apart (under limits of its own, or beside the test
// as the other end of a pipe).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace fixture {

struct child_result {
    bool exited = false;         // false: ended by a signal, or never started
    int status = -1;             // its exit status, or minus the signal's number
    std::string out;             // its standard output, when kept
    std::string err;             // its standard error, when kept (run_options::keep_err)
    std::int64_t peak_bytes = 0; // its peak resident memory
};

// Where a child's standard output goes: back to the parent, to /dev/null, or
// where the parent's goes.
enum class child_output { keep, discard, inherit };

// A forked copy of this process that runs `body`, writes what `body` left in
// `out` to its standard output and exits with the status `body` returns (125
// if it throws). It runs beside the caller until wait().
class child_process {
  public:
    using body_fn = std::function<int(std::string& out)>;
    explicit child_process(const body_fn& body, child_output output = child_output::keep);
    ~child_process(); // waits, if wait() was not called
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    // Reads the kept output to its end, then waits for the child to end.
    child_result wait();

  private:
    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::optional<child_result> result_;
};

struct run_options {
    std::filesystem::path dir = "."; // the working folder
    child_output output = child_output::keep;
    bool quiet = false;            // standard error to /dev/null
    unsigned watchdog_seconds = 0; // killed by SIGALRM after this long; 0: never
    bool keep_err = false;         // standard error kept in child_result::err
    std::string input = {};        // its standard input (empty: none)
    // Standard output and error are one terminal (a pseudo-terminal without
    // line-end translation), read into child_result::out.
    bool terminal = false;
};

// Runs `program` (a path, or a name looked up in PATH) with `args` and waits
// for it; exit status 127 when it cannot be started, 126 when `dir` cannot be
// entered.
// Runs the celflip program built with the tests, through the emulator that
// runs the tests' own binaries when they are built for another machine.
child_result run_celflip(const std::vector<std::string>& args, const run_options& options = {});

child_result run_program(const std::string& program, const std::vector<std::string>& args,
                         const run_options& options = {});

// Whether `tool -version` runs and succeeds: tests that compare with an
// independent decoder skip when it is not installed.
bool tool_installed(const std::string& tool);

} // namespace fixture
