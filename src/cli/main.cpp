// celflip: converts Amiga IFF pictures and animations into BMP or PNG files,
// one a frame, or one animated PNG, reporting every chunk it reads on standard
// output.
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/run.h"
#include "cli/terminal.h"

namespace {

// Report lines go to standard output, through its buffer of 64 KiB.
void print_line(void*, const char* line, std::size_t length) {
    std::fwrite(line, 1, length, stdout);
    std::fputc('\n', stdout);
}

// On a terminal, bytes of the input that would be obeyed as controls are shown as \xNN.
void print_line_safely(void*, const char* line, std::size_t length) {
    const std::string safe = celflip::terminal_safe({line, length});
    print_line(nullptr, safe.data(), safe.size());
}

void print_error(void* context, const char* line, std::size_t length) {
    const std::string text =
        context ? celflip::terminal_safe({line, length}) : std::string{line, length};
    std::fflush(stdout); // what is reported comes first
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

// The progress line on standard error, a terminal: drawn over itself.
void draw_progress(void*, std::string_view line) {
    std::fflush(stdout);
    std::string text = "\r";
    text += line;
    text += "\x1b[K";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    const bool out_terminal = ::isatty(STDOUT_FILENO) == 1;
    const bool err_terminal = ::isatty(STDERR_FILENO) == 1;
    celflip::report out, raw, err;
    out.sink = out_terminal ? print_line_safely : print_line;
    raw.sink = print_line;
    err.sink = print_error;
    err.context = err_terminal ? &err : nullptr;
    celflip::run_io io{out, raw, err};
    if (err_terminal) {
        io.progress = draw_progress;
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            io.progress_width = size.ws_col;
    }
    const int status = celflip::run(argc, argv, io);
    std::fflush(stdout);
    return status;
}
