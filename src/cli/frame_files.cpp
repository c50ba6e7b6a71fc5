// Frame files, written whole under a temporary name and renamed into place.
#include "cli/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "output/bmp.h"

namespace celflip {
namespace {

// "<title>\n<what> <name>: <reason>\n", the shape of every file error; the
// second line is kept with the sink's written files.
void report_file_error(report& out, const file_sink& sink, const char* title, const char* what,
                       const std::string& name, std::string_view reason) {
    // The second line is built once, so the same text goes to the report and to the sink's
    // failures list.
    std::string line = what;
    line.append(" ").append(name).append(": ").append(reason);
    report_append(out, title);
    report_append(out, ":");
    report_end_line(out);
    report_append(out, line);
    report_end_line(out);
    if (sink.written) sink.written->failures.push_back(std::move(line));
}

void report_file_error(report& out, const file_sink& sink, const char* title, const char* what,
                       const std::string& name, int error) {
    // The errno is turned into the C library's message for it, as in "open NAME: <message>".
    report_file_error(out, sink, title, what, name, std::string_view{std::strerror(error)});
}

void keep_written(const file_sink& sink, const std::string& name, std::string temp,
                  std::uint64_t bytes) {
    // temp is empty unless the file was left under its temporary name for the caller to rename.
    if (sink.written) sink.written->files.push_back({name, std::move(temp), bytes});
}

// Opens a new file, creating its missing folders first when the sink asks.
int create_file(const std::string& path, bool make_folders) {
    // O_TRUNC makes a leftover temporary of the same name be overwritten, not extended; mode 0666
    // leaves the permissions to the umask.
    constexpr int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = ::open(path.c_str(), flags, 0666);
    // Folders are created only when the open failed for a missing path; any other error is
    // returned as it is.
    if (fd < 0 && errno == ENOENT && make_folders) {
        std::error_code ignored; // the open below says what is wrong
        // Failures here are ignored, because the second open sets the errno that gets reported.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        fd = ::open(path.c_str(), flags, 0666);
    }
    return fd;
}

// Writes the header and the pixels in turn, with as few calls as the system allows.
bool write_all(int fd, bytes header, bytes pixels) {
    while (!header.empty() || !pixels.empty()) {
        // iovec takes non-const pointers, but writev only reads them. A part that is done has size
        // zero and is skipped.
        iovec parts[2] = {{const_cast<std::uint8_t*>(header.data()), header.size()},
                          {const_cast<std::uint8_t*>(pixels.data()), pixels.size()}};
        const ssize_t n = ::writev(fd, parts, 2);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // With bytes left, a write of zero would loop forever, so it becomes a failure with EIO
        // for the report.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(n);
        // Partial writes are resumed across both parts. Example: with a 54-byte header and 1000
        // pixel bytes, a return of 30 advances the header by 30. A later return of 1024 takes the
        // header's last 24 bytes and all 1000 pixel bytes.
        const std::size_t from_header = std::min(done, header.size());
        header = header.subspan(from_header);
        pixels = pixels.subspan(done - from_header);
    }
    return true;
}

bool write_file(const std::string& name, bytes header, bytes pixels, const file_sink& sink,
                report& out) {
    // A defer tag only matters when the sink keeps a record of its writes.
    const bool deferred = sink.written && !sink.written->defer_tag.empty();
    // The temporary sits beside the target, so the rename stays on one file system. The pid keeps
    // apart two processes writing the same name, and the tag keeps apart two inputs of one run.
    std::string temp = name + ".part" + std::to_string(::getpid());
    if (deferred) temp += "-" + sink.written->defer_tag;
    const int fd = create_file(temp, sink.make_folders);
    if (fd < 0) {
        report_file_error(out, sink, "Error Creating Save File", "open", name, errno);
        return false;
    }
    bool ok = write_all(fd, header, pixels);
    // errno is saved before close can overwrite it.
    int error = errno;
    // A close error counts only when the write succeeded, so a write error stays the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A deferred file is not renamed here; the caller moves it into place.
    if (ok && !deferred && ::rename(temp.c_str(), name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // On any failure the temporary is removed and the reason is reported under the final name, so
    // the target never holds part of a frame.
    if (!ok) {
        ::unlink(temp.c_str());
        report_file_error(out, sink, "Error Writing Save File", "write", name, error);
        return false;
    }
    // The size is summed in 64 bits.
    keep_written(sink, name, deferred ? std::move(temp) : std::string{},
                 std::uint64_t{header.size()} + pixels.size());
    return true;
}

} // namespace

void announce_file(bmp_writer_state& state, const std::string& name, report& out) {
    // The state is shared by the files of one input, so the "Once" line comes before the first
    // file only.
    if (!state.announced) {
        say(out, "Allocating file header! (Once)");
        state.announced = true;
    }
    say(out, "Saving as ", name, "...");
}

bool save_file(const std::string& name, bytes file, const file_sink& sink, report& out) {
    if (sink.write) {
        // The sink gets the whole file in one call. A false result carries no errno, so EIO is
        // reported.
        if (sink.write(sink.context, name, file)) {
            keep_written(sink, name, {}, file.size());
            return true;
        }
        report_file_error(out, sink, "Error Writing Save File", "write", name, EIO);
        return false;
    }
    // The whole file goes as the header with empty pixels; write_all then writes it alone.
    return write_file(name, file, {}, sink, out);
}

void report_encode_error(const std::string& name, const std::string& reason, const file_sink& sink,
                         report& out) {
    report_file_error(out, sink, "Error Writing Save File", "encode", name,
                      std::string_view{reason});
}

bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, bytes pixels,
              const std::string& name, const file_sink& sink, report& out) {
    announce_file(state, name, out);
    return write_bmp(width, height, pixels, name, sink, out);
}

bool write_bmp(std::int32_t width, std::int32_t height, bytes pixels, const std::string& name,
               const file_sink& sink, report& out) {
    // The header is built on the stack from the width and height for each file.
    std::uint8_t header[bmp_header_bytes];
    build_bmp_header(header, width, height);
    if (sink.write) {
        // A sink needs the file in one piece, so header and pixels are copied into one buffer. The
        // disk path avoids this copy by writing both parts with writev.
        std::vector<std::uint8_t> file(header, header + bmp_header_bytes);
        file.insert(file.end(), pixels.begin(), pixels.end());
        if (sink.write(sink.context, name, file)) {
            keep_written(sink, name, {}, file.size());
            return true;
        }
        report_file_error(out, sink, "Error Writing Save File", "write", name, EIO);
        return false;
    }
    return write_file(name, header, pixels, sink, out);
}

} // namespace celflip
