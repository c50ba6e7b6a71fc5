// Listing the inputs: files named are taken as they are, folders are walked.
#include "cli/inputs.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "celflip/celflip.h"

namespace celflip {
namespace {

// The probe is only asked about files of at least these four bytes; shorter ones count as other.
constexpr std::size_t sniff_bytes = 4; // a group ID
constexpr const char* standard_input_name = "-";

class disk_files final : public input_source {
  public:
    read_outcome read(const input_entry& entry, std::int64_t limit,
                      big_unset_vector& data) const override {
        return read_path(entry.path, limit, data);
    }
};

// The entry is ignored: each read takes all of standard input.
class standard_input final : public input_source {
  public:
    read_outcome read(const input_entry&, std::int64_t limit,
                      big_unset_vector& data) const override {
        return read_descriptor(STDIN_FILENO, limit, data);
    }
};

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // This avoids a doubled slash when the folder was named with a trailing '/': "pics/" and
    // "a.iff" give "pics/a.iff". An empty folder gives the bare name, which is how each `below`
    // starts at the named folder.
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The walk of the folders named: every entry in byte order of the names,
// each folder (by device and inode) entered once.
class folder_walk {
  public:
    folder_walk(input_list& list, const input_source& files) : list_(list), files_(files) {}

    void walk(const std::string& path, const std::string& below) {
        struct stat st {};
        // If stat fails, the walk goes on and opendir reports the reason. A false second member
        // from insert means this device and inode pair was already walked.
        if (::stat(path.c_str(), &st) == 0 && !visited_.insert({st.st_dev, st.st_ino}).second)
            return; // a folder reached twice (named twice, or a bind mount)
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            add_unlistable(path, below, errno);
            return;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error; only errno, cleared first, tells
        // the two apart.
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        const int error = errno;
        ::closedir(dir);
        if (error != 0) {
            add_unlistable(path, below, error);
            return;
        }
        // Sorting std::string compares chars, which gives byte order whatever order readdir used,
        // so runs list files alike.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) visit(join(path, name), join(below, name));
    }

  private:
    void visit(const std::string& path, const std::string& below) {
        struct stat st {};
        // lstat does not follow a link, so a link to a folder is never walked.
        if (::lstat(path.c_str(), &st) != 0) return add_file(path, below); // vanished: reported
        if (S_ISDIR(st.st_mode)) return walk(path, below);
        // For a link, st now describes its target. A link to a regular file goes on like a file,
        // and a link to a folder falls to the skip below.
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
            return add_file(path, below); // a dangling link: reported as unreadable
        if (!S_ISREG(st.st_mode)) {       // a symlinked folder, a device, a pipe ...
            ++list_.skipped;
            return;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return add_file(path, below); // cannot be read: reported
        std::uint8_t head[sniff_bytes];
        ssize_t got;
        // The read is retried when a signal interrupts it.
        do {
            got = ::read(fd, head, sizeof head);
        } while (got < 0 && errno == EINTR);
        ::close(fd);
        // An entry that cannot be read is still listed, so that its job reports the reason.
        if (got < 0) return add_file(path, below);
        // A file shorter than four bytes is classified as other and counted as skipped.
        if (classify_file(head, static_cast<std::size_t>(got)) == file_kind::iff)
            return add_file(path, below);
        ++list_.skipped;
    }

    void add_file(const std::string& path, const std::string& below) {
        list_.entries.push_back({path, below, path, &files_, 0, 0});
    }

    void add_unlistable(const std::string& path, const std::string& below, int error) {
        // A null source marks a folder that could not be listed; run_job reports it from `error`.
        list_.entries.push_back({path, below, path, nullptr, 0, error});
    }

    input_list& list_;
    const input_source& files_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

} // namespace

file_kind classify_file(const std::uint8_t* head, std::size_t size) {
    return size >= sniff_bytes && celflip_probe(head, size) ? file_kind::iff : file_kind::other;
}

input_list list_inputs(const std::vector<std::string>& paths) {
    input_list list;
    // The sources are held by unique_ptr, so these references stay valid when the vector grows and
    // moves its pointers.
    const input_source& files = *list.sources.emplace_back(std::make_unique<disk_files>());
    const input_source& in = *list.sources.emplace_back(std::make_unique<standard_input>());
    folder_walk walk(list, files);
    for (const std::string& path : paths) {
        struct stat st {};
        // "-" is taken as standard input before any stat of a file by that name.
        if (path == standard_input_name) {
            list.entries.push_back({path, "stdin", "stdin", &in, 0, 0});
        } else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            list.any_folder = true;
            walk.walk(path, {});
        } else {
            // Unlike files found by the walk, a file named here is not sniffed; it goes to the
            // conversion even when it is not IFF.
            list.entries.push_back({path, {}, path, &files, 0, 0}); // always tried
        }
    }
    return list;
}

} // namespace celflip
