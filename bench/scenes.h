#pragma once
// Deterministic benchmark scenes, built with the fixture writer: pictures in
// every display mode and animations of a few objects moving over a still
// background. The same scenes feed the input files and the micro-benchmarks.
#include <cstdint>
#include <vector>

#include "support/iff_writer.h"

namespace scene {

struct picture {
    int width = 0, height = 0, planes = 0;
    std::uint32_t camg = 0; // CAMG mode bits, 0 for none
    std::vector<fixture::colour> palette;
    fixture::byte_vec planar; // interleaved planar bitmap
};

// HAM picture (6 or 8 planes): smooth modify runs with a palette pick every
// 32 pixels and some noise, as a painted HAM picture has.
picture ham(int width, int height, int planes);
// Palette picture (1 to 8 planes): flat bands with a noisy rectangle. With
// `ehb` it has 6 planes and the Extra-Half-Brite mode bit.
picture palette(int width, int height, int planes, bool ehb = false);
// 24-plane true colour: gradients with a noisy rectangle.
picture true_colour(int width, int height);

struct animation {
    int width = 0, height = 0, planes = 0;
    std::vector<fixture::colour> palette;
    std::vector<fixture::byte_vec> frames; // interleaved planar bitmap of each frame
};

// `objects` shapes moving over a still background of bands.
animation moving_objects(int width, int height, int planes, int frames, int objects);

// The IFF file of a picture (BODY packed with ByteRun1 row by row, no CMAP
// when the palette is empty; `chunks`, whole, before the BODY) or an
// animation (frame 0 so, then method 5).
fixture::byte_vec ilbm_file(const picture& p, const std::vector<fixture::byte_vec>& chunks = {});
fixture::byte_vec anim_file(const animation& a);

} // namespace scene
