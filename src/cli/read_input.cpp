// Reading an input whole. A regular file is read straight into a buffer of
// its size, not zeroed first; whatever follows (a file that grew, a pipe) is
// read in blocks.
#include "cli/read_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace celflip {

// fstat sizes the buffer for a regular, non-empty file, or marks it too_long at once without
// reading. Anything else, such as a pipe or an empty file, reads only in blocks.
read_outcome read_descriptor(int fd, std::int64_t limit, big_unset_vector& data) {
    struct stat st {};
    read_outcome outcome;
    outcome.step = "read";
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (st.st_size > limit)
            outcome.result = read_result::too_long;
        else
            data.resize(static_cast<std::size_t>(st.st_size));
    }
    const auto fail = [&] {
        outcome.result = read_result::failed;
        outcome.error = errno;
    };
    std::size_t got = 0;
    // Fills the sized buffer. EINTR retries the read. End of file stops early when the file
    // shrank, and got then holds what came.
    while (outcome.result == read_result::ok && got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Block reading goes on only if the sized buffer filled exactly, which covers a file that
    // grew. For a pipe, size and got are both 0, so it reads on.
    const bool more = outcome.result == read_result::ok && got == data.size();
    data.resize(got);
    std::uint8_t block[1 << 16];
    while (more && outcome.result == read_result::ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail();
        if (n <= 0) break;
        // The limit is checked before each append. With a limit of 100, 90 bytes held and a
        // 20-byte block, the result is too_long and the 90 bytes stay in data.
        if (static_cast<std::int64_t>(data.size()) + n > limit)
            outcome.result = read_result::too_long;
        else
            data.insert(data.end(), block, block + n);
    }
    return outcome;
}

// A failed open reports step "open". Once opened, the descriptor is closed whatever the read
// returned.
read_outcome read_path(const std::string& path, std::int64_t limit, big_unset_vector& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {read_result::failed, errno, "open"};
    const read_outcome outcome = read_descriptor(fd, limit, data);
    ::close(fd);
    return outcome;
}

// Gives "step name: message" from the errno of the step that failed.
std::string unread_reason(const read_outcome& read, std::string_view name) {
    std::string line = read.step;
    line.append(" ").append(name).append(": ").append(std::strerror(read.error));
    return line;
}

} // namespace celflip
