// BMP writer: a 14-byte BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER (24 bits
// a pixel, no compression, positive height so rows run bottom-up) and the
// pixel array, all integers little-endian. The file is written under a
// temporary name in the same folder and renamed into place when complete.
#include "output/bmp.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/image.h"

namespace celflip {
namespace {

constexpr std::uint32_t info_header_bytes = 40;
constexpr std::uint16_t bits_per_pixel = 24;

void put_le16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* at, std::uint32_t v) {
    put_le16(at, v & 0xFFFF);
    put_le16(at + 2, v >> 16);
}

// "<title>\n<what> <name>: <reason>\n", the shape of every file error.
void report_file_error(report& out, const char* title, const char* what, const std::string& name,
                       int error) {
    out.text.append(title);
    out.text.append(":\n");
    out.text.append(what);
    out.text.push_back(' ');
    out.text.append(name);
    out.text.append(": ");
    out.text.append(std::strerror(error));
    out.text.push_back('\n');
}

bool write_all(int fd, bytes data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

bool write_file(const std::string& name, bytes data, report& out) {
    const std::string temp = name + ".part" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        report_file_error(out, "Error Creating Save File", "open", name, errno);
        return false;
    }
    bool ok = write_all(fd, data);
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

void build_bmp_header(std::uint8_t* h, std::int32_t width, std::int32_t height) {
    std::memset(h, 0, bmp_header_bytes);
    const std::int64_t rows = height > 0 ? height : 0;
    const auto file_size = static_cast<std::uint32_t>(static_cast<std::int64_t>(bmp_header_bytes) +
                                                      bmp_stride(width) * rows);
    h[0] = 'B';
    h[1] = 'M';
    put_le32(h + 2, file_size);
    put_le32(h + 10, static_cast<std::uint32_t>(bmp_header_bytes));
    std::uint8_t* info = h + 14;
    put_le32(info, info_header_bytes);
    put_le32(info + 4, static_cast<std::uint32_t>(width));
    put_le32(info + 8, static_cast<std::uint32_t>(height));
    put_le16(info + 12, 1);
    put_le16(info + 14, bits_per_pixel);
}

bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, frame_file& file,
              const std::string& name, const bmp_sink& sink, report& out) {
    if (!state.announced) {
        say(out, "Allocating file header! (Once)");
        state.announced = true;
    }
    say(out, "Saving as ", name, "...");
    if (file.data.size() < bmp_header_bytes) return false;
    build_bmp_header(file.data.data(), width, height);
    if (sink.write) {
        if (sink.write(sink.context, name, file.data)) return true;
        report_file_error(out, "Error Writing Save File", "write", name, EIO);
        return false;
    }
    return write_file(name, file.data, out);
}

} // namespace celflip
