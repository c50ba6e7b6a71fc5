// The AmigaDOS file-system reader on its own: the first byte picks the
// volume's flags (bits 0-2: OFS, FFS, international, dir-cache, long names),
// its block size (bit 4: 1024 bytes, else 512) and whether the rest is a hard
// disk with a Rigid Disk Block (bit 3); the rest is the image, whose blocks
// count from the image's size, so that small images reach every path. Every
// listed file is read; its bytes may never pass its size, and its path must
// give a safe output path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "container/amiga_fs.h"
#include "container/rdb.h"
#include "container/walk.h"

namespace {

void check_safe(const std::string& path) {
    const std::string safe = celflip::safe_relative_path(path, true);
    if (safe.empty() || safe.front() == '/') std::abort();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= safe.size(); ++i) {
        if (i < safe.size() && safe[i] != '/') continue;
        const std::string name = safe.substr(start, i - start);
        if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
            name.find(':') != std::string::npos || name.size() > 200)
            std::abort();
        start = i + 1;
    }
}

void read_volume(const celflip::amiga_volume& v) {
    celflip::block_set used(v);
    const celflip::volume_listing listing = celflip::list_volume(v, 4096, used);
    for (const celflip::amiga_file& f : listing.files) {
        check_safe(f.path);
        std::vector<std::uint8_t> bytes;
        celflip::fault_list faults;
        celflip::read_amiga_file(v, f, used, bytes, faults);
        if (bytes.size() > f.size || bytes.size() > v.data.size()) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const celflip::bytes image{data + 1, size - 1};
    if (mode & 8) {
        celflip::partition_table table = celflip::read_rdb(image);
        for (celflip::partition& p : table.partitions) {
            p.volume.dos_flags = mode & 7;
            read_volume(p.volume);
        }
        return 0;
    }
    celflip::amiga_volume v;
    v.data = image;
    v.block_size = (mode & 16) ? 1024 : 512;
    v.blocks = image.size() / v.block_size;
    v.dos_flags = mode & 7;
    read_volume(v);
    return 0;
}
