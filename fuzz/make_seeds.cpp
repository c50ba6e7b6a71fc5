// Writes the seed corpora of the fuzz targets: small valid pictures of every
// display mode (1 to 8 planes, Extra-Half-Brite, HAM6, HAM8, 24 planes; plain
// and ByteRun1 bodies) and method-5 animations, as whole files for
// fuzz_convert and as prefixed decoder inputs for fuzz_body and fuzz_delta.
//   make_seeds OUTDIR      (creates OUTDIR/convert, OUTDIR/body, OUTDIR/delta)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;
namespace fs = std::filesystem;

bool write(const fs::path& path, const byte_vec& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Pixel values of a small test card: diagonal bands of every value below 2^planes.
std::vector<std::uint32_t> card(int width, int height, int planes, int phase) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    const std::uint64_t mask = planes >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << planes) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>((std::uint64_t(x + 2 * y + phase) * 0x9E3779B1u) & mask);
    return v;
}

struct mode {
    const char* name;
    int planes;
    std::uint32_t camg; // 0: no CAMG chunk
};

byte_vec body_seed(int compression, std::size_t dest_size, const byte_vec& body) {
    byte_vec out{static_cast<std::uint8_t>(compression)};
    out.push_back(static_cast<std::uint8_t>(dest_size >> 16));
    out.push_back(static_cast<std::uint8_t>(dest_size >> 8));
    out.push_back(static_cast<std::uint8_t>(dest_size));
    fixture::append(out, body);
    return out;
}

byte_vec delta_seed(int width, int height, int planes, int method, std::uint32_t bits,
                    const byte_vec& dlta) {
    byte_vec out;
    fixture::put_be16(out, static_cast<std::uint32_t>(width));
    fixture::put_be16(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<std::uint8_t>(planes));
    out.push_back(static_cast<std::uint8_t>(method));
    fixture::put_be32(out, bits);
    fixture::append(out, dlta);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"convert", "body", "delta"}) fs::create_directories(root / sub);
    int written = 0, failed = 0;
    auto save = [&](const char* sub, const std::string& name, const byte_vec& data) {
        if (write(root / sub / name, data))
            ++written;
        else
            ++failed;
    };

    std::vector<mode> modes;
    for (int planes = 1; planes <= 8; ++planes)
        modes.push_back({"pal", planes, planes % 2 ? 0u : 0x8000u});
    modes.push_back({"ehb", 6, 0x80});
    modes.push_back({"ham6", 6, 0x800});
    modes.push_back({"ham8", 8, 0x800});
    modes.push_back({"rgb", 24, 0});

    for (const mode& m : modes) {
        const int palette_size = m.planes >= 24     ? 0
                                 : m.name[0] == 'e' ? 32
                                                    : 1 << std::min(m.planes, 8);
        const auto palette =
            fixture::ramp_palette(m.name[0] == 'h' ? (m.planes == 6 ? 16 : 64) : palette_size);
        for (const int width : {13, 32}) {
            const int height = 6;
            const byte_vec planar = fixture::planar_from_values(width, height, m.planes,
                                                                card(width, height, m.planes, 0));
            for (const int compression : {0, 1}) {
                const std::string name = std::string(m.name) + std::to_string(m.planes) + "_w" +
                                         std::to_string(width) + "_c" + std::to_string(compression);
                save("convert", name + ".iff",
                     fixture::ilbm(width, height, m.planes, palette, planar, compression, m.camg,
                                   m.camg != 0));
                const byte_vec body = compression == 1 ? fixture::byterun1(planar) : planar;
                save("body", name, body_seed(compression, planar.size(), body));
            }
        }
    }

    // Animations: frames of a moving test card, each delta made against the
    // frame two back; the deltas also seed the delta decoder under every
    // method number, so each method starts from data of a plausible length.
    const int methods[] = {5, 3, 7, 8, 74, 108};
    for (const int planes : {1, 4, 8}) {
        const int width = 24, height = 8;
        std::vector<byte_vec> frames;
        for (int f = 0; f < 4; ++f)
            frames.push_back(
                fixture::planar_from_values(width, height, planes, card(width, height, planes, f)));
        const auto palette = fixture::ramp_palette(1 << planes);
        save("convert", "anim5_p" + std::to_string(planes) + ".anim",
             fixture::anim5(width, height, planes, palette, frames));
        for (std::size_t n = 1; n < frames.size(); ++n) {
            const byte_vec& base = n >= 2 ? frames[n - 2] : frames[0];
            const byte_vec d = fixture::delta5(base, frames[n], width, height, planes);
            for (const int method : methods)
                for (const std::uint32_t bits : {0u, 1u, 2u})
                    save("delta",
                         "m" + std::to_string(method) + "_b" + std::to_string(bits) + "_p" +
                             std::to_string(planes) + "_f" + std::to_string(n),
                         delta_seed(width, height, planes, method, bits, d));
        }
    }
    std::printf("%d seeds written\n", written);
    return failed == 0 ? 0 : 1;
}
