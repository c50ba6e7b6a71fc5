// libpng against libspng on the frames of the benchmark inputs: every frame
// encoded by the project's encoder (src/output/png.cpp, libpng) and by
// libspng with the same settings (filter, zlib level and strategy), with each
// of the two compression methods, CPU time the least of five runs. Prints one
// line per input, method and library (the method the encoder chooses on the
// first frame marked "(chosen)"):
//   name <TAB> library <TAB> method <TAB> bytes <TAB> CPU ms
//   celflip_png_libraries DIR   (the folder celflip_bench_inputs made)
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <spng.h>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "api/frame_png.h"
#include "celflip/celflip.h"
#include "output/png.h"

namespace {

// Each library and method encodes every frame five times, and the least CPU time of those passes
// is kept to damp out noise.
constexpr int runs = 5;

// A frame held apart from its decoder: what the encoder reads, and the
// packed rows libspng wants (indexes of under 8 bits packed, RGBA without
// alpha cut to RGB).
struct held_frame {
    // A copy of the decoder's frame whose pixel and palette pointers are turned to the vectors
    // below, so it reads only memory this struct owns.
    celflip_frame frame;
    std::vector<std::uint8_t> pixels, palette, packed;
    // depth is bits per palette index; colour_type is the libspng colour type matching the packed
    // rows.
    int depth = 8, colour_type = 0;
    std::size_t packed_stride = 0;
};

// Decodes the whole file asking for 8-bit indexes; frames that still come out in another format
// are treated as RGB or RGBA. An empty result on a failed open makes main skip the input.
std::vector<held_frame> frames_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_INDEXED8;
    celflip_decoder* d = nullptr;
    std::vector<held_frame> out;
    if (celflip_open(data.data(), data.size(), &options, &d) != CELFLIP_OK) return out;
    celflip_frame f;
    while (celflip_next_frame(d, &f) == CELFLIP_OK) {
        held_frame h;
        h.frame = f;
        h.pixels.assign(f.pixels, f.pixels + f.size);
        h.frame.pixels = h.pixels.data();
        const auto width = static_cast<std::size_t>(f.width);
        if (f.format == CELFLIP_INDEXED8) {
            // Copies a full 256-entry RGB palette (768 bytes) whatever palette_size says.
            h.palette.assign(f.palette, f.palette + 768);
            h.frame.palette = h.palette.data();
            h.depth = celflip::png_index_depth(f.palette_size);
            h.colour_type = SPNG_COLOR_TYPE_INDEXED;
            // Rows are rounded up to whole bytes, e.g. width 320 at depth 4: (1280 + 7) / 8 = 160.
            h.packed_stride = (width * static_cast<std::size_t>(h.depth) + 7) / 8;
            h.packed.assign(h.packed_stride * static_cast<std::size_t>(f.height), 0);
            for (std::size_t y = 0; y < static_cast<std::size_t>(f.height); ++y)
                for (std::size_t x = 0; x < width; ++x) {
                    const std::size_t bit = x * static_cast<std::size_t>(h.depth);
                    // Indexes fill each byte from the left: at depth 4, pixel 0 is shifted by 4
                    // into the high nibble and pixel 1 by 0 into the low one.
                    h.packed[y * h.packed_stride + bit / 8] |= static_cast<std::uint8_t>(
                        f.pixels[y * f.stride + x] << (8 - h.depth - static_cast<int>(bit % 8)));
                }
        } else {
            const std::size_t channels = f.has_alpha ? 4 : 3;
            h.colour_type =
                f.has_alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
            h.packed_stride = width * channels;
            h.packed.assign(f.pixels, f.pixels + f.size); // RGB24 or RGBA32, rows unpadded
        }
        out.push_back(std::move(h));
    }
    celflip_close(d);
    return out;
}

// libspng calls this with each piece of output; returning 0 lets encoding continue.
int append(spng_ctx*, void* user, void* data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(user);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + length);
    return 0;
}

// Mirrors the project's settings: the run method uses zlib level 1 with Z_RLE and the Up filter
// for indexes or Paeth for colour, the deflate method level 6 with the default strategy and no
// filter. A failed encode counts as 0 bytes.
std::size_t encode_spng(const held_frame& h, celflip::png_method method) {
    std::vector<std::uint8_t> out;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_stream(ctx, append, &out);
    // The trailing zeros select the standard compression and filter methods and no interlacing.
    spng_ihdr ihdr{static_cast<std::uint32_t>(h.frame.width),
                   static_cast<std::uint32_t>(h.frame.height),
                   static_cast<std::uint8_t>(h.depth),
                   static_cast<std::uint8_t>(h.colour_type),
                   0,
                   0,
                   0};
    spng_set_ihdr(ctx, &ihdr);
    if (h.colour_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(h.frame.palette_size);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {h.palette[3 * i], h.palette[3 * i + 1], h.palette[3 * i + 2], 255};
        spng_set_plte(ctx, &plte);
    }
    const bool run_length = method == celflip::png_method::runs;
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, run_length ? 1 : 6);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, run_length ? Z_RLE : Z_DEFAULT_STRATEGY);
    spng_set_option(ctx, SPNG_FILTER_CHOICE,
                    !run_length                                ? SPNG_FILTER_CHOICE_NONE
                    : h.colour_type == SPNG_COLOR_TYPE_INDEXED ? SPNG_FILTER_CHOICE_UP
                                                               : SPNG_FILTER_CHOICE_PAETH);
    if (spng_encode_image(ctx, h.packed.data(), h.packed.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        out.clear();
    spng_ctx_free(ctx);
    return out.size();
}

std::size_t encode_libpng(const held_frame& h, celflip::png_method method) {
    std::vector<std::uint8_t> out;
    // The same frame through the project's own encoder with the method forced.
    celflip::encode_png(celflip::image_of(h.frame), {}, {method}, out);
    return out.size();
}

// CPU time of the whole process in milliseconds, counting work on every thread.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: celflip_png_libraries DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream manifest(dir + "/manifest.tsv");
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        std::string name, file;
        std::getline(fields, name, '\t');
        std::getline(fields, file, '\t');
        // Only the first two manifest fields, name and file, are used here.
        const auto frames = frames_of(dir + "/" + file);
        if (frames.empty()) continue;
        // The method the project's encoder would pick for the first frame, marked in the output.
        const celflip::png_method chosen =
            celflip::choose_png_method(celflip::image_of(frames.front().frame));
        for (const auto method : {celflip::png_method::deflate, celflip::png_method::runs})
            for (const bool spng : {false, true}) {
                double best = 1e30;
                std::size_t bytes = 0;
                for (int r = 0; r < runs; ++r) {
                    // Reset each run, so the printed byte count is the total of one pass over the
                    // frames, not of five.
                    bytes = 0;
                    const double start = cpu_ms();
                    for (const auto& h : frames)
                        bytes += spng ? encode_spng(h, method) : encode_libpng(h, method);
                    best = std::min(best, cpu_ms() - start);
                }
                std::printf("%s\t%s\t%s%s\t%zu\t%.1f\n", name.c_str(), spng ? "libspng" : "libpng",
                            method == celflip::png_method::runs ? "runs" : "deflate",
                            method == chosen ? " (chosen)" : "", bytes, best);
            }
    }
    return 0;
}
