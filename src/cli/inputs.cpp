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
#include "cli/container_inputs.h"
#include "container/sniff.h"

namespace celflip {
namespace {

constexpr std::size_t group_id_bytes = 4;
// A zip's end record lies in its last 22 bytes and 64 KiB of comment.
constexpr std::size_t zip_tail_bytes = 22 + 0xFFFF;
constexpr const char* standard_input_name = "-";

class disk_files final : public input_source {
  public:
    read_outcome read(const input_entry& entry, std::int64_t limit,
                      big_unset_vector& data) const override {
        return read_path(entry.path, limit, data);
    }
};

class standard_input final : public input_source {
  public:
    read_outcome read(const input_entry&, std::int64_t limit,
                      big_unset_vector& data) const override {
        return read_descriptor(STDIN_FILENO, limit, data);
    }
};

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The walk of the folders named: every entry in byte order of the names,
// each folder (by device and inode) entered once.
class folder_walk {
  public:
    folder_walk(input_list& list, const input_source& files,
                const celflip_container_options& limits)
        : list_(list), files_(files), limits_(limits) {}

    void walk(const std::string& path, const std::string& below) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !visited_.insert({st.st_dev, st.st_ino}).second)
            return; // a folder reached twice (named twice, or a bind mount)
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            add_unlistable(path, below, errno);
            return;
        }
        std::vector<std::string> names;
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
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) visit(join(path, name), join(below, name));
    }

  private:
    void visit(const std::string& path, const std::string& below) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return add_file(path, below); // vanished: reported
        if (S_ISDIR(st.st_mode)) return walk(path, below);
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
            return add_file(path, below); // a dangling link: reported as unreadable
        if (!S_ISREG(st.st_mode)) {       // a symlinked folder, a device, a pipe ...
            ++list_.skipped;
            return;
        }
        switch (classify_path(path)) {
        case file_kind::iff:
            return add_file(path, below);
        case file_kind::container:
            switch (list_container(list_, path, below, limits_)) {
            case container_listing::listed:
                return;
            case container_listing::no_container:
                ++list_.skipped;
                return;
            case container_listing::unreadable:
                return add_file(path, below);
            }
            return;
        case file_kind::other:
            ++list_.skipped;
            return;
        case file_kind::unreadable:
            return add_file(path, below);
        }
    }

    void add_file(const std::string& path, const std::string& below) {
        list_.entries.push_back({path, below, path, &files_, 0, 0});
    }

    void add_unlistable(const std::string& path, const std::string& below, int error) {
        list_.entries.push_back({path, below, path, nullptr, 0, error});
    }

    input_list& list_;
    const input_source& files_;
    const celflip_container_options& limits_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

} // namespace

file_kind classify_file(const std::uint8_t* head, std::size_t head_size, std::uint64_t size) {
    if (head_size >= group_id_bytes && celflip_probe(head, group_id_bytes)) return file_kind::iff;
    if (celflip_input_kind_is_container(celflip_identify(head, head_size)))
        return file_kind::container;
    // A floppy's size alone makes a disk image (of no AmigaDOS volume, if
    // nothing else): the walk says which.
    if (size == adf_dd_bytes || size == adf_hd_bytes) return file_kind::container;
    return file_kind::other;
}

file_kind classify_path(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return file_kind::unreadable;
    struct stat st {};
    std::vector<std::uint8_t> head(container_head_bytes);
    ssize_t got;
    do {
        got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    const bool stated = ::fstat(fd, &st) == 0;
    file_kind kind = file_kind::unreadable;
    if (got >= 0 && stated) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        kind = classify_file(head.data(), static_cast<std::size_t>(got), size);
        // A zip may begin with anything (a program that unpacks it): its end
        // record is looked for in its tail.
        if (kind == file_kind::other && size > head.size()) {
            const std::uint64_t tail = std::min<std::uint64_t>(size, zip_tail_bytes);
            head.resize(static_cast<std::size_t>(tail));
            do {
                got = ::pread(fd, head.data(), head.size(), static_cast<off_t>(size - tail));
            } while (got < 0 && errno == EINTR);
            const std::string_view end_record("PK\x05\x06", 4);
            if (got > 0 && std::search(head.begin(), head.begin() + got, end_record.begin(),
                                       end_record.end()) != head.begin() + got)
                kind = file_kind::container;
        }
    }
    ::close(fd);
    return kind;
}

input_list list_inputs(const std::vector<std::string>& paths,
                       const celflip_container_options& limits) {
    input_list list;
    const input_source& files = *list.sources.emplace_back(std::make_unique<disk_files>());
    const input_source& in = *list.sources.emplace_back(std::make_unique<standard_input>());
    folder_walk walk(list, files, limits);
    for (const std::string& path : paths) {
        struct stat st {};
        if (path == standard_input_name) {
            list.entries.push_back({path, "stdin", "stdin", &in, 0, 0});
        } else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            list.any_folder = true;
            walk.walk(path, {});
        } else if (classify_path(path) != file_kind::container ||
                   list_container(list, path, {}, limits) != container_listing::listed) {
            list.entries.push_back({path, {}, path, &files, 0, 0}); // always tried
        }
    }
    return list;
}

} // namespace celflip
