// Makes randomly damaged copies of IFF files: bit flips, truncations,
// inserted and deleted bytes, and chunk size fields set to odd values. The
// damages done are named in each copy's file name.
//   damage_corpus SEED COUNT OUTDIR FILE...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using byte_vec = std::vector<std::uint8_t>;

std::uint32_t be32(const byte_vec& f, std::size_t at) {
    return std::uint32_t{f[at]} << 24 | std::uint32_t{f[at + 1]} << 16 |
           std::uint32_t{f[at + 2]} << 8 | f[at + 3];
}

// Offsets of the size fields of the chunks, found as the chunk walk finds
// them (stepping into FORMs, over everything else).
std::vector<std::size_t> size_fields(const byte_vec& f) {
    std::vector<std::size_t> out;
    if (f.size() >= 8) out.push_back(4);
    for (std::size_t at = 12; at + 8 <= f.size();) {
        out.push_back(at + 4);
        const bool form = f[at] == 'F' && f[at + 1] == 'O' && f[at + 2] == 'R' && f[at + 3] == 'M';
        const std::uint32_t size = be32(f, at + 4);
        if (size >= 0x80000000u) break;
        at += form ? 12 : 8 + std::size_t{size} + (size & 1);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: damage_corpus SEED COUNT OUTDIR FILE...\n");
        return 2;
    }
    std::mt19937_64 rng(std::stoull(argv[1]));
    const int count = std::stoi(argv[2]);
    const std::string outdir = argv[3];
    std::vector<std::pair<std::string, byte_vec>> sources;
    for (int i = 4; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string name = argv[i];
        name = name.substr(name.rfind('/') + 1);
        name = name.substr(0, name.find('.'));
        sources.emplace_back(name, byte_vec(std::istreambuf_iterator<char>(in), {}));
    }
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(rng() % n); };
    const std::uint32_t odd_sizes[] = {0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};

    for (int n = 0; n < count; ++n) {
        const auto& [stem, original] = sources[pick(sources.size())];
        byte_vec f = original;
        std::string kinds;
        const int damages = 1 + static_cast<int>(pick(3));
        for (int d = 0; d < damages && !f.empty(); ++d) {
            switch (pick(5)) {
            case 0: // bit flips
                for (std::size_t k = 1 + pick(8); k > 0; --k) f[pick(f.size())] ^= 1u << pick(8);
                kinds += "-flip";
                break;
            case 1: // truncation, often near a chunk boundary
                f.resize(pick(f.size()));
                kinds += "-cut";
                break;
            case 2: { // inserted bytes
                byte_vec extra(1 + pick(64));
                for (auto& b : extra) b = static_cast<std::uint8_t>(rng());
                f.insert(f.begin() + static_cast<std::ptrdiff_t>(pick(f.size() + 1)), extra.begin(),
                         extra.end());
                kinds += "-insert";
                break;
            }
            case 3: { // deleted bytes
                const std::size_t at = pick(f.size());
                const std::size_t len = std::min(f.size() - at, 1 + pick(64));
                f.erase(f.begin() + static_cast<std::ptrdiff_t>(at),
                        f.begin() + static_cast<std::ptrdiff_t>(at + len));
                kinds += "-delete";
                break;
            }
            default: { // a chunk size field set to an odd value, or moved a little
                const auto fields = size_fields(f);
                if (fields.empty()) break;
                const std::size_t at = fields[pick(fields.size())];
                std::uint32_t v = pick(2) ? odd_sizes[pick(std::size(odd_sizes))]
                                          : be32(f, at) + static_cast<std::uint32_t>(pick(33)) - 16;
                for (int i = 0; i < 4; ++i)
                    f[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
                kinds += "-size";
                break;
            }
            }
        }
        char num[16];
        std::snprintf(num, sizeof num, "%04d", n);
        const std::string path = outdir + "/" + num + kinds + "-" + stem + ".iff";
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        if (!out) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
