#pragma once
// Reading back the PNG files the converter writes: with libpng (pixels as
// RGBA, header, tEXt and pHYs), with pngcheck (errors) and with ffmpeg
// (pixels as RGBA, every frame of an APNG, and the frames' times).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace fixture {

struct png_file {
    bool ok = false; // libpng read it to the end
    int width = 0, height = 0;
    int colour_type = -1; // 3 palette, 2 RGB, 6 RGBA
    int bit_depth = 0;
    int palette_entries = 0;
    bool has_trns = false;
    bool has_phys = false;
    std::uint32_t phys_x = 0, phys_y = 0;
    int phys_unit = -1;
    std::vector<std::pair<std::string, std::string>> texts; // keyword, text
    std::vector<std::uint8_t> rgba;                         // rows top-down
};

// Reads a PNG file (of an APNG, the default picture) with libpng.
png_file read_png(std::span<const std::uint8_t> file);

// The RGBA pixel at x, y (0 = top) of a picture `width` wide.
struct rgba {
    int r, g, b, a;
    bool operator==(const rgba&) const = default;
};
rgba rgba_at(const std::vector<std::uint8_t>& pixels, int width, int x, int y);

bool have_pngcheck();
// What `pngcheck -q` says of the files: empty when it found no error.
std::string pngcheck_errors(const std::vector<std::filesystem::path>& files);

struct rgba_frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};
// Every frame ffmpeg decodes from each input as RGBA, in one run of ffmpeg;
// all empty when it fails.
std::vector<std::vector<rgba_frame>>
ffmpeg_rgba_frames(const std::vector<std::filesystem::path>& inputs,
                   const std::filesystem::path& work);
// The presentation time of each frame of the input, in seconds, as ffprobe
// reads it.
std::vector<double> ffprobe_frame_times(const std::filesystem::path& input);

} // namespace fixture
