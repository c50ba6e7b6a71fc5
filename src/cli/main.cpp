// celflip: converts Amiga IFF pictures and animations into BMP or PNG files,
// one a frame, or one animated PNG, reporting every chunk it reads on standard
// output.
#include <cstdio>

#include "cli/convert_file.h"

namespace {

// Report lines go to standard output, through its buffer of 64 KiB.
void print_line(void*, const char* line, std::size_t length) {
    std::fwrite(line, 1, length, stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    celflip::report out;
    out.sink = print_line;
    const int status = celflip::run(argc, argv, out);
    std::fflush(stdout);
    return status;
}
