// Frame files, written whole under a temporary name and renamed into place.
#include "cli/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "output/bmp.h"

namespace celflip {
namespace {

// "<title>\n<what> <name>: <reason>\n", the shape of every file error.
void report_file_error(report& out, const char* title, const char* what, const std::string& name,
                       std::string_view reason) {
    report_append(out, title);
    report_append(out, ":");
    report_end_line(out);
    report_append(out, what);
    report_append(out, " ");
    report_append(out, name);
    report_append(out, ": ");
    report_append(out, reason);
    report_end_line(out);
}

void report_file_error(report& out, const char* title, const char* what, const std::string& name,
                       int error) {
    report_file_error(out, title, what, name, std::string_view{std::strerror(error)});
}

// Writes the header and the pixels in turn, with as few calls as the system allows.
bool write_all(int fd, bytes header, bytes pixels) {
    while (!header.empty() || !pixels.empty()) {
        iovec parts[2] = {{const_cast<std::uint8_t*>(header.data()), header.size()},
                          {const_cast<std::uint8_t*>(pixels.data()), pixels.size()}};
        const ssize_t n = ::writev(fd, parts, 2);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(n);
        const std::size_t from_header = std::min(done, header.size());
        header = header.subspan(from_header);
        pixels = pixels.subspan(done - from_header);
    }
    return true;
}

bool write_file(const std::string& name, bytes header, bytes pixels, report& out) {
    const std::string temp = name + ".part" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        report_file_error(out, "Error Creating Save File", "open", name, errno);
        return false;
    }
    bool ok = write_all(fd, header, pixels);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        report_file_error(out, "Error Writing Save File", "write", name, error);
    }
    return ok;
}

} // namespace

void announce_file(bmp_writer_state& state, const std::string& name, report& out) {
    if (!state.announced) {
        say(out, "Allocating file header! (Once)");
        state.announced = true;
    }
    say(out, "Saving as ", name, "...");
}

bool save_file(const std::string& name, bytes file, const file_sink& sink, report& out) {
    if (sink.write) {
        if (sink.write(sink.context, name, file)) return true;
        report_file_error(out, "Error Writing Save File", "write", name, EIO);
        return false;
    }
    return write_file(name, file, {}, out);
}

void report_encode_error(const std::string& name, const std::string& reason, report& out) {
    report_file_error(out, "Error Writing Save File", "encode", name, std::string_view{reason});
}

bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, bytes pixels,
              const std::string& name, const file_sink& sink, report& out) {
    announce_file(state, name, out);
    return write_bmp(width, height, pixels, name, sink, out);
}

bool write_bmp(std::int32_t width, std::int32_t height, bytes pixels, const std::string& name,
               const file_sink& sink, report& out) {
    std::uint8_t header[bmp_header_bytes];
    build_bmp_header(header, width, height);
    if (sink.write) {
        std::vector<std::uint8_t> file(header, header + bmp_header_bytes);
        file.insert(file.end(), pixels.begin(), pixels.end());
        if (sink.write(sink.context, name, file)) return true;
        report_file_error(out, "Error Writing Save File", "write", name, EIO);
        return false;
    }
    return write_file(name, header, pixels, out);
}

} // namespace celflip
