#include "support/ffmpeg_frames.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/convert_capture.h"

namespace fixture {

namespace fs = std::filesystem;

bool have_ffmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

ppm read_ppm(const fs::path& p) {
    ppm out;
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    in.get();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return out;
}

std::vector<ppm> ffmpeg_frames(const fs::path& input, const fs::path& work) {
    fs::create_directories(work);
    const std::string cmd = "ffmpeg -v error -y -i '" + input.string() +
                            "' -fps_mode passthrough -pix_fmt rgb24 '" +
                            (work / "f%d.ppm").string() + "' >/dev/null 2>&1";
    std::vector<ppm> out;
    if (std::system(cmd.c_str()) != 0) return out;
    for (int i = 1; fs::exists(work / ("f" + std::to_string(i) + ".ppm")); ++i)
        out.push_back(read_ppm(work / ("f" + std::to_string(i) + ".ppm")));
    return out;
}

long differing_pixels(const std::vector<std::uint8_t>& bmp, const ppm& ref) {
    long diff = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const auto p = bmp_pixel(bmp, x, y);
            const std::size_t at = (static_cast<std::size_t>(y) * ref.width + x) * 3;
            if (p != pixel{ref.rgb[at], ref.rgb[at + 1], ref.rgb[at + 2]}) ++diff;
        }
    return diff;
}

} // namespace fixture
