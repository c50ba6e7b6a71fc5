// Writes the benchmark inputs into a folder, the same bytes on every run, and
// a manifest with one line per input:
//   name <TAB> file <TAB> frames <TAB> bytes of one frame file <TAB> bytes of
//   one planar buffer
//   celflip_bench_inputs DIR
#include <cstdio>
#include <string>

#include "core/image.h"
#include "scenes.h"

namespace {

bool write_file(const std::string& path, const fixture::byte_vec& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) return false;
    if (!ok) std::perror(path.c_str());
    return ok;
}

long long frame_file_bytes(int width, int height) {
    return 54 + celflip::bmp_stride(width) * height;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: celflip_bench_inputs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string manifest;
    bool ok = true;
    auto add = [&](const char* name, const char* file, int frames, int width, int height,
                   int planes, const fixture::byte_vec& data) {
        ok = write_file(dir + "/" + file, data) && ok;
        manifest += std::string{name} + "\t" + file + "\t" + std::to_string(frames) + "\t" +
                    std::to_string(frame_file_bytes(width, height)) + "\t" +
                    std::to_string(celflip::planar_size(width, height, planes)) + "\n";
    };
    add("HAM8 1920x1080", "ham8.iff", 1, 1920, 1080, 8,
        scene::ilbm_file(scene::ham(1920, 1080, 8)));
    add("8 planes 1920x1080", "pal8.iff", 1, 1920, 1080, 8,
        scene::ilbm_file(scene::palette(1920, 1080, 8)));
    add("24 planes 1920x1080", "rgb24.iff", 1, 1920, 1080, 24,
        scene::ilbm_file(scene::true_colour(1920, 1080)));
    add("anim 640x480x8, 300 frames", "anim640.anim", 300, 640, 480, 8,
        scene::anim_file(scene::moving_objects(640, 480, 8, 300, 5)));
    add("anim 320x256x5, 1000 frames", "anim320.anim", 1000, 320, 256, 5,
        scene::anim_file(scene::moving_objects(320, 256, 5, 1000, 4)));
    std::FILE* m = std::fopen((dir + "/manifest.tsv").c_str(), "w");
    ok = m && std::fputs(manifest.c_str(), m) >= 0 && ok;
    if (m && std::fclose(m) != 0) ok = false;
    return ok ? 0 : 1;
}
