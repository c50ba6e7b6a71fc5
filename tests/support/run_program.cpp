/*
 * Runs functions and programs in forked children and gathers their exit status, output and peak
 * memory. child_process forks a child that runs a function and leaves by _exit, optionally with
 * its standard output on a pipe. Its wait drains the pipe before reaping, so a child that fills
 * the pipe cannot stall, and it caches the result. run_program builds argv and runs the program
 * either on a pseudo-terminal or through child_process, with unlinked temporary files for standard
 * input and captured standard error.
 */
#include "support/run_program.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace fixture {
namespace {

// In the child: `fd` becomes /dev/null.
void to_null(int fd) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    ::dup2(null_fd, fd);
    ::close(null_fd);
}

// Partial writes continue where they stopped and EINTR retries; any other error, or a zero write,
// gives up silently.
void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

child_process::child_process(const body_fn& body, child_output output) {
    int fds[2] = {-1, -1};
    // When the pipe cannot be made, no child is forked and wait returns this empty result.
    if (output == child_output::keep && ::pipe(fds) != 0) {
        result_ = child_result{};
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // The child never returns into the test: it leaves by _exit, which
        // also keeps it from flushing the parent's buffered output again.
        if (output == child_output::keep) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
        } else if (output == child_output::discard) {
            to_null(STDOUT_FILENO);
        }
        // 125 stays the status if body throws; whatever the body puts in out is written to
        // standard output, which is the pipe when output is kept.
        int status = 125;
        try {
            std::string out;
            status = body(out);
            write_all(STDOUT_FILENO, out);
        } catch (...) {
        }
        ::_exit(status);
    }
    // The parent closes the write end so its read sees end of file once the child exits; after a
    // failed fork the read end is closed too.
    if (output == child_output::keep) {
        ::close(fds[1]);
        if (pid_ > 0)
            out_fd_ = fds[0];
        else
            ::close(fds[0]);
    }
    if (pid_ < 0) result_ = child_result{};
}

child_process::~child_process() {
    wait();
}

child_result child_process::wait() {
    // The result is cached, so a second wait, or the destructor after a wait, returns it without
    // reaping again.
    if (result_) return *result_;
    child_result r;
    if (out_fd_ >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            r.out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out_fd_);
        out_fd_ = -1;
    }
    int wait_status = 0;
    rusage usage{};
    pid_t waited;
    while ((waited = ::wait4(pid_, &wait_status, 0, &usage)) < 0 && errno == EINTR) {
    }
    if (waited == pid_) {
        r.exited = WIFEXITED(wait_status);
        // A child killed by a signal gets the negated signal number, such as -9 for SIGKILL;
        // ru_maxrss is in kilobytes on Linux, hence the factor of 1024.
        r.status = r.exited ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
        r.peak_bytes = std::int64_t{usage.ru_maxrss} * 1024;
    }
    result_ = r;
    return r;
}

namespace {

// A file of its own, already unlinked, holding `text`: a child's standard
// input, or where its standard error goes.
int scratch_file(std::string_view text) {
    // The dup keeps the open file after fclose, and its offset is shared, so it is rewound for the
    // reader. tmpfile failing gives -1, and the input is then dropped.
    std::FILE* file = std::tmpfile();
    if (!file) return -1;
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    write_all(fd, text);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // a terminal whose other side is closed ends with EIO
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The program with its standard output and error on a pseudo-terminal.
child_result run_in_terminal(std::vector<char*>& argv, const run_options& options) {
    child_result r;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    // Raw mode keeps the terminal from echoing or from turning newlines into CR LF, so output
    // arrives as it was written.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    // Input comes from a file, not the terminal; with empty input the child keeps the parent's
    // standard input.
    const int in = options.input.empty() ? -1 : scratch_file(options.input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        // 126 marks a failed chdir, and 127 below a failed exec.
        if (::chdir(options.dir.c_str()) != 0) ::_exit(126);
        if (options.watchdog_seconds > 0) ::alarm(options.watchdog_seconds);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(slave);
    if (in >= 0) ::close(in);
    // The parent's copy of the slave is already closed, so this read ends once the child's copies
    // are closed.
    if (pid > 0) r.out = read_all(master);
    ::close(master);
    int wait_status = 0;
    pid_t waited;
    while (pid > 0 && (waited = ::waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
    }
    if (pid > 0 && waited == pid) {
        r.exited = WIFEXITED(wait_status);
        r.status = r.exited ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
    }
    return r;
}

} // namespace

child_result run_program(const std::string& program, const std::vector<std::string>& args,
                         const run_options& options) {
    // Everything exec needs is made before the fork.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (options.terminal) return run_in_terminal(argv, options);
    const int in = options.input.empty() ? -1 : scratch_file(options.input);
    const int err = options.keep_err ? scratch_file({}) : -1;
    child_process child(
        [&](std::string&) {
            if (::chdir(options.dir.c_str()) != 0) return 126;
            if (options.quiet) to_null(STDERR_FILENO);
            // Standard error is redirected after quiet, so keep_err wins when both are set.
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            if (in >= 0) ::dup2(in, STDIN_FILENO);
            if (options.watchdog_seconds > 0) ::alarm(options.watchdog_seconds); // kept across exec
            ::execvp(argv[0], argv.data());
            return 127;
        },
        options.output);
    child_result r = child.wait();
    if (in >= 0) ::close(in);
    // The child wrote through a copy of this descriptor that shares its offset, so it is rewound
    // before reading.
    if (err >= 0) {
        ::lseek(err, 0, SEEK_SET);
        r.err = read_all(err);
        ::close(err);
    }
    return r;
}

child_result run_celflip(const std::vector<std::string>& args, const run_options& options) {
    const std::string runner = CELFLIP_RUNNER;
    // With a runner set, the binary becomes the runner's first argument.
    if (runner.empty()) return run_program(CELFLIP_BINARY, args, options);
    std::vector<std::string> all{CELFLIP_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(runner, all, options);
}

bool tool_installed(const std::string& tool) {
    const auto r =
        run_program(tool, {"-version"}, {.output = child_output::discard, .quiet = true});
    // A missing tool fails exec with 127, so this is true only when the tool runs and `tool
    // -version` exits 0.
    return r.exited && r.status == 0;
}

} // namespace fixture
