#pragma once
// An independent decoder for comparisons: ffmpeg turns a file into one PPM
// per frame, which is read back and compared with the converter's BMP frames.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace fixture {

bool have_ffmpeg();

struct ppm {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

ppm read_ppm(const std::filesystem::path& p);

// Frames ffmpeg decodes from `input`, in order, as PPM files in `work`
// (created if needed). Empty when ffmpeg fails.
std::vector<ppm> ffmpeg_frames(const std::filesystem::path& input,
                               const std::filesystem::path& work);
// The same for many inputs in one run of ffmpeg (whose start-up takes far
// longer than decoding a small file): the frames of input i come from
// `work`/i. All empty when ffmpeg fails.
std::vector<std::vector<ppm>> ffmpeg_frames(const std::vector<std::filesystem::path>& inputs,
                                            const std::filesystem::path& work);

// Number of pixels that differ between a BMP frame and a PPM frame of the
// same size.
long differing_pixels(const std::vector<std::uint8_t>& bmp, const ppm& ref);

} // namespace fixture
