// The program's conversion through the library's C API: each frame it hands
// out in the BMP layout is written as a file, those after the first by a
// thread of their own while the next is decoded (cli/bmp_frames.h), and the
// decoder's report lines are passed on in order around the files' lines.
// PNG frames (convert_png.cpp) and APNG (convert_apng.cpp) go their own ways.
#include "cli/convert_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "celflip/celflip.h"
#include "cli/bmp_frames.h"
#include "cli/convert_cycle.h"
#include "cli/convert_png.h"
#include "cli/decoding.h"
#include "cli/output_names.h"
#include "core/big_buffer.h"

namespace celflip {
namespace {

enum class read_result { ok, failed, too_long };

// Reads a whole file of at most `limit` bytes. A regular file is read straight
// into a buffer of its size, not zeroed first; whatever follows (a file that
// grew, a pipe) is read in blocks.
read_result read_file(const std::string& path, std::int64_t limit, big_unset_vector& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read_result::failed;
    struct stat st {};
    read_result result = read_result::ok;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (st.st_size > limit)
            result = read_result::too_long;
        else
            data.resize(static_cast<std::size_t>(st.st_size));
    }
    std::size_t got = 0;
    while (result == read_result::ok && got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = read_result::failed;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const bool more = result == read_result::ok && got == data.size();
    data.resize(got);
    std::uint8_t block[1 << 16];
    while (more && result == read_result::ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = read_result::failed;
        if (n <= 0) break;
        if (static_cast<std::int64_t>(data.size()) + n > limit)
            result = read_result::too_long;
        else
            data.insert(data.end(), block, block + n);
    }
    ::close(fd);
    return result;
}

} // namespace

int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out) {
    if (options.cycle) return convert_cycle(input, path, options, out);
    if (options.format == output_format::apng) return convert_to_apng(input, path, options, out);
    if (options.format == output_format::png) return convert_to_png(input, path, options, out);
    bmp_frame_writer writer(options.sink, options.bmp_writer_thread);
    celflip_decoder* decoder =
        open_decoding(input, options, CELFLIP_BGR24_BOTTOM_UP, bmp_frame_writer::hold, &writer);
    if (!decoder) {
        writer.finish(out);
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    const std::string stem = output_stem(path, options.output_dir);
    celflip_frame frame;
    celflip_status status;
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK)
        writer.put(frame, stem + std::to_string(frame.number) + ".bmp", out);
    bool failed = !writer.finish(out);
    if (close_decoding(decoder, status, out)) failed = true;
    return failed ? exit_failed : exit_ok;
}

int convert_file(const std::string& path, const convert_options& options, report& out) {
    big_unset_vector data;
    const read_result read = read_file(path, options.max_input_bytes, data);
    if (read == read_result::failed) {
        say(out, "Could not open the file...");
        return exit_failed;
    }
    if (read == read_result::too_long) {
        say(out, "Unsupported input: longer than", options.max_input_bytes, "bytes");
        return exit_failed;
    }
    return convert_bytes(data, path, options, out);
}

} // namespace celflip
