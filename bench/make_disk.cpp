// Writes the floppy of the container benchmark: 50 pictures of a real size
// (320x256 and 320x200 in palette and Extra-Half-Brite modes, 10 to 16 KB
// each: a HAM picture of these scenes packs to 47 KB and fills a floppy too
// soon) in two folders of an FFS disk image (DOS\1, 880 KB), made with the
// ADF writer of the tests, the same bytes on every run.
//   celflip_bench_disk FILE
#include <cstdio>
#include <string>
#include <vector>

#include "scenes.h"
#include "support/adf_writer.h"

namespace {

constexpr int pictures = 50, pictures_per_folder = 25;
constexpr int ffs = 1;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: celflip_bench_disk FILE\n");
        return 2;
    }
    // A few pictures of each kind, written again under every name, as in
    // the collection benchmark: their bytes do not change their cost.
    const fixture::byte_vec kinds[] = {
        scene::ilbm_file(scene::palette(320, 256, 5)),
        scene::ilbm_file(scene::palette(320, 200, 4)),
        scene::ilbm_file(scene::palette(320, 256, 6, true)),
        scene::ilbm_file(scene::palette(320, 200, 5)),
    };
    std::vector<fixture::adf_entry> files;
    std::size_t bytes = 0;
    char name[32];
    for (int n = 0; n < pictures; ++n) {
        std::snprintf(name, sizeof name, "pic%02d.iff", n);
        files.push_back({"Pics" + std::to_string(n / pictures_per_folder) + "/" + name,
                         kinds[n % std::size(kinds)]});
        bytes += files.back().data.size();
    }
    fixture::adf_options options;
    options.dos_type = ffs;
    const fixture::byte_vec disk = fixture::make_adf(files, options).bytes;
    std::FILE* f = std::fopen(argv[1], "wb");
    const bool ok = f && std::fwrite(disk.data(), 1, disk.size(), f) == disk.size();
    if (f && std::fclose(f) != 0) return 1;
    std::fprintf(stderr, "%d pictures, %zu bytes on a disk of %zu\n", pictures, bytes, disk.size());
    return ok ? 0 : 1;
}
