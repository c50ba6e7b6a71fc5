// celflip: converts an Amiga IFF picture or animation into one 24-bit BMP
// file per frame, reporting every chunk it reads on standard output.
#include <cstdio>

#include "convert/convert.h"

int main(int argc, char** argv) {
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    celflip::report out{{}, stdout};
    const int status = celflip::run(argc, argv, out);
    celflip::report_flush(out);
    return status;
}
