// The floor of a conversion: writes COUNT files of SIZE bytes each, named
// PREFIX0.bmp, PREFIX1.bmp, ..., each with one write call and nothing else.
// The data comes from one buffer allocated as the converter allocates its
// frame file (main/big_buffer.h), so that both pay the same for its pages.
//   celflip_floor PREFIX COUNT SIZE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/big_buffer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: celflip_floor PREFIX COUNT SIZE\n");
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::size_t size = std::strtoull(argv[3], nullptr, 10);
    celflip::big_vector data(size, 'x'); // touched, as a converted frame is
    for (long n = 0; n < count; ++n) {
        const std::string name = std::string{argv[1]} + std::to_string(n) + ".bmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, data.data(), size) != static_cast<ssize_t>(size) ||
            ::close(fd) != 0) {
            std::perror(name.c_str());
            return 1;
        }
    }
    return 0;
}
