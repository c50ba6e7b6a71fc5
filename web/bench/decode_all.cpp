// The native side of the module's benchmark (web/bench/run.sh): decodes every
// frame of each file through the C API in RGBA, as the page's worker asks the
// module to, writing nothing, and prints the median of several runs.
//   decode_all RUNS FILE...
// Prints per file: name, frames, median ms to the first frame, median ms for all.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "celflip/celflip.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: decode_all RUNS FILE...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    using clock = std::chrono::steady_clock;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        std::vector<double> first, all;
        int frames = 0;
        for (int run = 0; run < runs; ++run) {
            const auto start = clock::now();
            celflip_options options;
            celflip_options_init(&options);
            options.format = CELFLIP_RGBA32;
            celflip_decoder* d = nullptr;
            if (celflip_open(data.data(), data.size(), &options, &d) != CELFLIP_OK) return 1;
            celflip_frame frame;
            frames = 0;
            std::uint64_t sum = 0; // one byte a frame read, so that nothing is left out
            while (celflip_next_frame(d, &frame) == CELFLIP_OK) {
                if (frames++ == 0)
                    first.push_back(
                        std::chrono::duration<double, std::milli>(clock::now() - start).count());
                sum += frame.pixels[frame.size / 2];
            }
            celflip_close(d);
            all.push_back(std::chrono::duration<double, std::milli>(clock::now() - start).count());
            if (sum == 1) std::fputc(' ', stderr);
        }
        std::sort(first.begin(), first.end());
        std::sort(all.begin(), all.end());
        std::printf("%s\t%d\t%.2f\t%.2f\n", argv[i], frames,
                    first.empty() ? 0.0 : first[first.size() / 2], all[all.size() / 2]);
    }
    return 0;
}
