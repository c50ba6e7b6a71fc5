/*
 * Decodes files with the ffmpeg command-line tool as a reference that is independent of the
 * converter. ffmpeg writes each frame as a binary PPM named f1.ppm, f2.ppm and so on into a work
 * folder, and read_frames reads them back in order. differing_pixels then counts mismatches
 * against a converter BMP frame through bmp_pixel. The overload for many inputs runs ffmpeg once
 * and sends the video of input i to the folder work/i.
 */
#include "support/ffmpeg_frames.h"

#include <fstream>
#include <string>

#include "support/bmp_reader.h"
#include "support/run_program.h"

namespace fixture {

namespace fs = std::filesystem;

bool have_ffmpeg() {
    return tool_installed("ffmpeg");
}

// The header is read as whitespace-separated magic, width, height and maxval, then in.get() skips
// the single whitespace byte before the raster. The raster is then read as 8-bit RGB of width ×
// height × 3 bytes, so a 4×2 picture gives 24 bytes.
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

namespace {

// Runs ffmpeg quietly; whether it succeeded.
bool run_ffmpeg(const std::vector<std::string>& args) {
    // A child that did not exit normally, or exited with a nonzero status, counts as failure.
    const auto r = run_program("ffmpeg", args, {.output = child_output::discard, .quiet = true});
    return r.exited && r.status == 0;
}

std::vector<ppm> read_frames(const fs::path& folder) {
    std::vector<ppm> out;
    // ffmpeg numbers %d outputs from 1, and reading stops at the first missing number, so the
    // frames come back in decoding order.
    for (int i = 1;; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".ppm";
        if (!fs::exists(folder / name)) break;
        out.push_back(read_ppm(folder / name));
    }
    return out;
}

} // namespace

std::vector<ppm> ffmpeg_frames(const fs::path& input, const fs::path& work) {
    fs::create_directories(work);
    // -fps_mode passthrough keeps every decoded frame rather than dropping or duplicating frames
    // to fit a constant rate. -pix_fmt rgb24 gives the plain 8-bit RGB raster that read_ppm
    // expects.
    if (!run_ffmpeg({"-v", "error", "-y", "-i", input, "-fps_mode", "passthrough", "-pix_fmt",
                     "rgb24", work / "f%d.ppm"}))
        return {};
    return read_frames(work);
}

std::vector<std::vector<ppm>> ffmpeg_frames(const std::vector<fs::path>& inputs,
                                            const fs::path& work) {
    std::vector<std::string> args{"-v", "error", "-y"};
    // Every -i comes before any output, so input i is addressed as i in the -map specifiers below.
    for (const auto& input : inputs) args.insert(args.end(), {"-i", input});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path folder = work / std::to_string(i);
        fs::create_directories(folder);
        // Each output takes only the video of input i, so one run writes every input's frames into
        // its own folder.
        args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-fps_mode", "passthrough",
                                 "-pix_fmt", "rgb24", folder / "f%d.ppm"});
    }
    std::vector<std::vector<ppm>> out(inputs.size());
    // With no inputs ffmpeg is not run, and the result is an empty list.
    if (inputs.empty() || !run_ffmpeg(args)) return out;
    for (std::size_t i = 0; i < inputs.size(); ++i) out[i] = read_frames(work / std::to_string(i));
    return out;
}

// The loop runs over the PPM's width and height, so the BMP must be at least that large. Pixel (x,
// y) of the PPM sits at byte (y × width + x) × 3.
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
