// Writes the bundled sample animation: a few dozen frames of moving shapes,
// stored as an IFF ANIM with ByteRun1 first frame and byte-vertical deltas.
//   make_sample OUT.anim
#include <cmath>
#include <cstdio>
#include <vector>

#include "support/iff_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUT.anim\n");
        return 2;
    }
    // Four planes give values 0 to 15, one for each of the 16 palette entries below.
    constexpr int width = 192, height = 128, planes = 4, frames = 36;
    std::vector<fixture::colour> palette{
        {0, 0, 32},     {20, 20, 60},    {255, 80, 60},   {255, 200, 40},
        {60, 220, 120}, {80, 160, 255},  {240, 240, 240}, {200, 60, 200},
        {120, 60, 20},  {255, 140, 0},   {0, 200, 200},   {160, 160, 160},
        {40, 120, 40},  {255, 255, 120}, {100, 100, 220}, {255, 255, 255}};
    std::vector<fixture::byte_vec> planars;
    const double pi = 3.14159265358979;
    for (int f = 0; f < frames; ++f) {
        // One palette index per pixel, row-major at y * width + x.
        std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
        // The background is a checkerboard of 16-pixel squares in colours 0 and 1, redrawn each
        // frame before the shapes.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                v[static_cast<std::size_t>(y) * width + x] = ((x / 16 + y / 16) % 2) ? 1 : 0;
        auto disc = [&](double cx, double cy, double r, std::uint32_t c) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                        v[static_cast<std::size_t>(y) * width + x] = c;
        };
        // t makes one full turn over the 36 frames: f = 9 gives t = pi/2.
        const double t = 2 * pi * f / frames;
        disc(96 + 60 * std::cos(t), 64 + 40 * std::sin(t), 14, 2);
        disc(96 + 60 * std::cos(t + 2.1), 64 + 40 * std::sin(2 * t), 11, 4);
        // This disc moves straight across, from x = 20 at frame 0 to x = 170 at frame 35, bouncing
        // vertically three times per turn of t.
        disc(20 + 150.0 * f / (frames - 1), 100 - 70 * std::fabs(std::sin(3 * t)), 9, 3);
        // The square moves right 5 pixels a frame, wrapping after 160; its colour steps up by one
        // every 6 frames, from 5 through 10.
        const int sx = 8 + (f * 5) % 160, sy = 10;
        for (int y = sy; y < sy + 18; ++y)
            for (int x = sx; x < sx + 18 && x < width; ++x)
                v[static_cast<std::size_t>(y) * width + x] = 5 + (f / 6) % 10;
        planars.push_back(fixture::planar_from_values(width, height, planes, v));
    }
    const auto file = fixture::anim5(width, height, planes, palette, planars);
    std::FILE* out = std::fopen(argv[1], "wb");
    // Failing to open, a short write or a failing close all report the path and exit 1.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
