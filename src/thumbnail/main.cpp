// celflip-thumbnailer: the thumbnail of an Amiga IFF picture or animation as
// a PNG file, for the file managers of the Linux desktop (the
// celflip.thumbnailer file runs it with the size, the input's URI and the
// output's path). A client of the C API of include/celflip/celflip.h.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "celflip/celflip.h"
#include "thumbnail/input_path.h"
#include "thumbnail/limits.h"
#include "thumbnail/thumbnail.h"

namespace {

using namespace celflip::thumbnail;

// 0 also answers --help and --version. 1 is any failure after the arguments parsed, and 2 a bad
// command line.
constexpr int exit_written = 0, exit_failed = 1, exit_usage = 2;
constexpr std::int32_t default_size = 256, largest_size = 4096;
constexpr std::string_view short_size = "-s", long_size = "--size";
constexpr mode_t new_file_mode = 0666; // read and write for all, less the umask

void say_usage(std::FILE* to) {
    std::fputs("Usage: celflip-thumbnailer [-s SIZE] INPUT OUTPUT\n", to);
}

void say_help() {
    say_usage(stdout);
    std::printf("Writes OUTPUT, a PNG thumbnail of the first frame of INPUT, an IFF picture or\n"
                "animation Celflip reads (ILBM, PBM, ACBM, RGBN, RGB8, DEEP, ANIM, Maya IFF,\n"
                "CD-i IMAG, RGFX). INPUT is a path or a file:// URI.\n"
                "  -s, --size SIZE  at most SIZE pixels on the longer side, 1 to %d (default %d)\n"
                "  -h, --help       this text\n"
                "      --version    the version\n"
                "The frame is drawn at its pixel aspect (the BMHD's x and y aspect), by\n"
                "narrowing or lowering it, never stretching it, then shrunk by averaging areas\n"
                "(transparency kept) when it is larger than SIZE; a smaller picture keeps its\n"
                "size. A damaged picture gives the thumbnail of what could be drawn.\n"
                "Limits, for files a file manager meets: %u s of time (wall clock and processor),\n"
                "%lld MiB of address space, pictures of at most %lld MiB of pixels, the first\n"
                "%lld MiB of the input; only the first frame is decoded.\n"
                "OUTPUT is written under a temporary name beside it and renamed when whole.\n"
                "Exit status: 0 written, 1 no thumbnail (not a picture, a limit reached, a file\n"
                "that could not be read or written; nothing is left at OUTPUT), 2 wrong usage.\n",
                largest_size, default_size, time_limit_seconds,
                static_cast<long long>(address_space_bytes >> 20),
                static_cast<long long>(max_buffer_bytes >> 20),
                static_cast<long long>(max_input_bytes >> 20));
}

void say_error(std::string_view subject, std::string_view what) {
    std::fprintf(stderr, "celflip-thumbnailer: %.*s: %.*s\n", static_cast<int>(subject.size()),
                 subject.data(), static_cast<int>(what.size()), what.data());
}

// from_chars must use up the whole text, so "", "12px" and "+12" are refused, as is anything
// outside 1..largest_size. On failure size keeps its value.
bool parse_size(std::string_view text, std::int32_t& size) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 ||
        value > largest_size)
        return false;
    size = value;
    return true;
}

struct arguments {
    std::int32_t size = default_size;
    std::string_view input, output;
};

enum class parsed { run, help, version, usage };

// Options and paths may come in any order. Help and version answer at once, whatever else is
// given. Exactly two paths are needed, input first.
parsed parse(int argc, char** argv, arguments& args) {
    std::vector<std::string_view> paths;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // A lone "-" or anything not starting with "-" is a path, and after "--" every argument
        // is.
        if (options_end || a.size() < 2 || a[0] != '-') {
            paths.push_back(a);
        } else if (a == "--") {
            options_end = true;
        } else if (a == "-h" || a == "--help") {
            return parsed::help;
        } else if (a == "--version") {
            return parsed::version;
        } else if (a == short_size || a == long_size) {
            // The next argument is the size. A missing or unparsable one is a usage error.
            if (i + 1 >= argc || !parse_size(argv[++i], args.size)) return parsed::usage;
        } else if (a.starts_with(long_size) && a[long_size.size()] == '=') { // --size=N
            if (!parse_size(a.substr(long_size.size() + 1), args.size)) return parsed::usage;
        } else if (a.starts_with(short_size)) { // -sN
            if (!parse_size(a.substr(short_size.size()), args.size)) return parsed::usage;
        } else {
            return parsed::usage;
        }
    }
    if (paths.size() != 2) return parsed::usage;
    args.input = paths[0];
    args.output = paths[1];
    return parsed::run;
}

// The input, mapped: at most max_input_bytes of a regular file.
struct mapped_input {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Unmaps the length that was mapped, which may be less than the file's size.
    ~mapped_input() {
        if (data) ::munmap(const_cast<std::uint8_t*>(data), size);
    }
};

// Opens without waiting (a FIFO with no writer would block) and takes only
// regular files: a device or FIFO never ends.
bool map_input(const std::string& path, mapped_input& in, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) why = std::strerror(errno);
    // Directories, devices and FIFOs are refused before anything is mapped.
    if (ok && !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        ok = false;
    }
    // An empty file has nothing to decode, and mmap refuses a zero length.
    if (ok && info.st_size == 0) {
        why = "empty file";
        ok = false;
    }
    // The mapping stays valid after the descriptor is closed below, which happens on every path.
    if (ok) {
        // At most max_input_bytes are mapped. A 300 MiB file gives a 256 MiB view, and the decoder
        // sees only that view.
        const auto size = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(info.st_size), max_input_bytes));
        void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ok = at != MAP_FAILED;
        if (ok) {
            in.data = static_cast<const std::uint8_t*>(at);
            in.size = size;
        } else {
            why = std::strerror(errno);
        }
    }
    ::close(fd);
    return ok;
}

// The write callback for write_png: context points to the descriptor. It returns 1 once every byte
// is written and 0 on the first error. An interrupted write is retried, and a write of 0 bytes
// counts as a failure so the loop cannot spin.
int write_all(void* context, const std::uint8_t* data, std::size_t size) {
    const int fd = *static_cast<int*>(context);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 1;
}

// Writes the PNG under a temporary name in OUTPUT's folder, then renames it,
// so that OUTPUT is only ever a whole file.
bool write_output(const picture& thumbnail, const std::string& output, std::string& why) {
    // The temporary file goes in OUTPUT's folder, or the current one when OUTPUT has no "/". This
    // keeps the rename on one file system, where it replaces OUTPUT in a single step.
    const std::size_t slash = output.rfind('/');
    std::string temp = slash == std::string::npos ? std::string{} : output.substr(0, slash + 1);
    temp += ".celflip-thumbnailer-XXXXXX";
    // mkstemp replaces the six X's with a name of its own and creates the file, never opening one
    // that already exists.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        why = std::string{"create a file beside it: "} + std::strerror(errno);
        return false;
    }
    // From here until the rename or unlink, a stopping signal removes this partial file.
    remove_if_stopped(temp.c_str());
    // mkstemp makes the file private; give it the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, new_file_mode & ~mask);
    // A local copy of the descriptor, whose address write_all receives as its context.
    int out = fd;
    const celflip_status encoded = write_png(thumbnail, write_all, &out);
    // A write failure is reported with errno. Other failures use the library's status text.
    if (encoded != CELFLIP_OK)
        why = encoded == CELFLIP_WRITE_FAILED
                  ? std::string{"write: "} + std::strerror(errno)
                  : std::string{"encode: "} + celflip_status_string(encoded);
    bool ok = encoded == CELFLIP_OK;
    // close can report a write error held back until then, so it fails the output. It only
    // replaces the reason when encoding had succeeded, which keeps the first error.
    if (::close(fd) != 0 && ok) {
        why = std::string{"write: "} + std::strerror(errno);
        ok = false;
    }
    // Runs only when the file is whole and closed, so OUTPUT never holds a partial PNG.
    if (ok && ::rename(temp.c_str(), output.c_str()) != 0) {
        why = std::string{"rename: "} + std::strerror(errno);
        ok = false;
    }
    // On any failure the temporary file is removed, so nothing is left beside OUTPUT. The signal
    // handler's path is then cleared in both cases.
    if (!ok) ::unlink(temp.c_str());
    remove_if_stopped(nullptr);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    arguments args;
    switch (parse(argc, argv, args)) {
    case parsed::help:
        say_help();
        return exit_written;
    case parsed::version:
        std::printf("celflip-thumbnailer %s\n", celflip_version());
        return exit_written;
    case parsed::usage:
        say_usage(stderr);
        return exit_usage;
    case parsed::run:
        break;
    }
    // Armed after argument handling, so help and usage are never cut short. Armed before the input
    // is opened, so mapping, decoding and writing all fall under the limits.
    arm_limits();

    // Nothing for an empty argument or an unusable file URI. Any other text is taken as a path.
    const std::optional<std::string> path = local_path(args.input);
    if (!path) {
        say_error(args.input, "not a local file path or file:// URI");
        return exit_failed;
    }
    mapped_input in;
    std::string why;
    if (!map_input(*path, in, why)) {
        say_error(*path, why);
        return exit_failed;
    }
    picture thumbnail;
    std::string failure;
    // The longer side and the buffer cap go to make_thumbnail. failure may carry a more exact
    // message, which is preferred over the status text.
    const celflip_status made =
        make_thumbnail(in.data, in.size, args.size, max_buffer_bytes, thumbnail, failure);
    if (made != CELFLIP_OK) {
        say_error(*path,
                  "no picture Celflip can draw: " +
                      (failure.empty() ? std::string{celflip_status_string(made)} : failure));
        return exit_failed;
    }
    // A damaged picture still gives a thumbnail: the fault goes to stderr, and the exit status is
    // 0 if the write succeeds.
    if (thumbnail.fault != CELFLIP_OK)
        say_error(*path, "damaged, the thumbnail shows what could be drawn: " +
                             (failure.empty() ? std::string{celflip_status_string(thumbnail.fault)}
                                              : failure));
    // Copied into a std::string because write_output hands the path to rename, which needs a
    // NUL-terminated string.
    const std::string output{args.output};
    if (!write_output(thumbnail, output, why)) {
        say_error(output, why);
        return exit_failed;
    }
    return exit_written;
}
