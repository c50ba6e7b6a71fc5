// Writes the collection of the collection benchmark into a folder, the same
// bytes on every run: 1,000 pictures of a real size (320x256 and 320x200 in
// palette, Extra-Half-Brite, HAM6 and 8-plane modes; 640x400 hires) in
// pics/ and its subfolders, and 50 animations of 24 frames in anims/, as a
// rescued disk collection holds them.
//   celflip_bench_collection DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "scenes.h"

namespace {

bool write_file(const std::filesystem::path& path, const fixture::byte_vec& data) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) return false;
    if (!ok) std::perror(path.c_str());
    return ok;
}

constexpr int pictures = 1000, animations = 50, animation_frames = 24;
constexpr int pictures_per_folder = 100;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: celflip_bench_collection DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // A few pictures of each kind, written again under every name: the bytes
    // of a picture do not change its cost, and making 1,000 distinct ones
    // would take longer than converting them.
    const fixture::byte_vec kinds[] = {
        scene::ilbm_file(scene::palette(320, 256, 5)),
        scene::ilbm_file(scene::palette(320, 256, 6, true)),
        scene::ilbm_file(scene::ham(320, 256, 6)),
        scene::ilbm_file(scene::palette(320, 200, 4)),
        scene::ilbm_file(scene::palette(320, 256, 8)),
        scene::ilbm_file(scene::palette(640, 400, 4)),
    };
    bool ok = true;
    // Names of one width, so that no two inputs' frame files share a name
    // when every file is converted by a process of its own into one folder.
    char name[32];
    for (int n = 0; n < pictures; ++n) {
        const std::string folder = "pics/disk" + std::to_string(n / pictures_per_folder);
        std::snprintf(name, sizeof name, "pic%04d.iff", n);
        ok = write_file(dir / folder / name, kinds[n % std::size(kinds)]) && ok;
    }
    const fixture::byte_vec animation =
        scene::anim_file(scene::moving_objects(320, 256, 5, animation_frames, 3));
    for (int n = 0; n < animations; ++n) {
        std::snprintf(name, sizeof name, "anim%02d.anim", n);
        ok = write_file(dir / "anims" / name, animation) && ok;
    }
    return ok ? 0 : 1;
}
