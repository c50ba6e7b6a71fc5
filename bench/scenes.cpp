/*
 * Builds pictures and animations that come out byte for byte the same on every run, as planar
 * buffers, and wraps them in ILBM or ANIM files. Each maker works out one value per pixel (a
 * palette index, HAM control and data bits, or 24-bit colour), draws any randomness from the small
 * generator with a fixed seed, and hands the values to planar_from_values. ilbm_file packs the
 * planes row by row with ByteRun1 behind the header chunks, and anim_file follows a first full
 * picture with method-5 deltas, each made against the frame two before.
 */
#include "scenes.h"

#include <cmath>
#include <span>

namespace scene {
namespace {

// A small linear congruential generator: the same numbers on every machine.
struct lcg {
    // The multiplier and increment are fixed, so a given seed always yields the same sequence;
    // next returns the top 24 bits, since the low bits of such a generator repeat over short
    // periods.
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// The channels wrap through the uint8_t casts, e.g. i = 4 gives (268 → 12, 156, 203), so any n
// gives distinct-looking colours without a table.
std::vector<fixture::colour> spread_palette(int n) {
    std::vector<fixture::colour> out;
    for (int i = 0; i < n; ++i)
        out.push_back({static_cast<std::uint8_t>(i * 67), static_cast<std::uint8_t>(i * 29 + 40),
                       static_cast<std::uint8_t>(255 - i * 13)});
    return out;
}

// A box from a third of the width and a quarter of the height, e.g. x 106..185 and y 64..148 at
// 320x256; the makers fill it with random values so that part packs poorly while the rest repeats
// in blocks.
bool in_noise_box(int x, int y, int width, int height) {
    return x >= width / 3 && x < width / 3 + width / 4 && y >= height / 4 &&
           y < height / 4 + height / 3;
}

} // namespace

// Every 32nd column sets a palette colour (control 0) from the column block and row band; every
// other pixel modifies blue, red or green in turn (control 1 + x % 3) with a ramp of (x + 2y) / 8,
// nudged up by 0 to 2 in about one pixel of four. E.g. HAM6, x = 5, y = 3: control 3 (green), data
// (5 + 6) / 8 = 1. The mask wraps data into the data bits.
picture ham(int width, int height, int planes) {
    const int data_bits = planes - 2;
    const std::uint32_t mask = (1u << data_bits) - 1;
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    lcg rng{planes * 7919u};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t value;
            if (x % 32 == 0) {
                value = static_cast<std::uint32_t>(x / 32 + y / 16) & mask;
            } else {
                const std::uint32_t control = 1 + static_cast<std::uint32_t>(x % 3);
                std::uint32_t d = static_cast<std::uint32_t>((x + 2 * y) / 8);
                if (rng.next() % 4 == 0) d += rng.next() % 3;
                value = (control << data_bits) | (d & mask);
            }
            v[static_cast<std::size_t>(y) * width + x] = value;
        }
    // The palette has one entry per data value: 16 colours for 6 planes, 64 for 8.
    picture p{width, height, planes, 0x800, spread_palette(1 << data_bits), {}};
    p.planar = fixture::planar_from_values(width, height, planes, v);
    return p;
}

// EHB forces 6 planes and 64 values but stores only 32 colours, since the upper 32 are the lower
// ones halved by whoever displays it. Outside the noise box the index is x / 40 + (y / 30) * 7
// modulo the colour count, e.g. (85, 65) at 5 planes gives 2 + 14 = 16.
picture palette(int width, int height, int planes, bool ehb) {
    if (ehb) planes = 6;
    const std::uint32_t colours = ehb ? 64 : 1u << planes;
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    lcg rng{planes * 104729u};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<std::size_t>(y) * width + x] =
                (in_noise_box(x, y, width, height)
                     ? rng.next()
                     : static_cast<std::uint32_t>(x / 40 + y / 30 * 7)) %
                colours;
    picture p{width, height, planes, ehb ? 0x80u : 0u, spread_palette(ehb ? 32 : 1 << planes), {}};
    p.planar = fixture::planar_from_values(width, height, planes, v);
    return p;
}

// Red ramps 0..255 from left to right, green from top to bottom, blue is a checker of 8-pixel
// cells (random inside the box); packing r | g << 8 | b << 16 puts red in planes 0-7. The width >
// 1 and height > 1 tests keep a one-pixel side from dividing by zero.
picture true_colour(int width, int height) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    lcg rng{24u};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r =
                static_cast<std::uint32_t>(x * 255 / (width > 1 ? width - 1 : 1));
            const std::uint32_t g =
                static_cast<std::uint32_t>(y * 255 / (height > 1 ? height - 1 : 1));
            const std::uint32_t b = in_noise_box(x, y, width, height)
                                        ? rng.next() & 0xFF
                                        : static_cast<std::uint32_t>((x / 8) ^ (y / 8)) & 0xFF;
            v[static_cast<std::size_t>(y) * width + x] = r | (g << 8) | (b << 16);
        }
    picture p{width, height, 24, 0, {}, {}};
    p.planar = fixture::planar_from_values(width, height, 24, v);
    return p;
}

// Each frame starts from a four-colour background of 32x24 tiles (values 0-3) and draws the
// objects over it, even ones as discs and odd ones as squares, on cosine and sine paths whose base
// period is 120 frames, clipped at the edges. Object o has side height / 10 + o * height / 40,
// e.g. 25 + 6 = 31 for o = 1 at height 256.
animation moving_objects(int width, int height, int planes, int frames, int objects) {
    const std::uint32_t colours = 1u << planes;
    animation a{width, height, planes, spread_palette(static_cast<int>(colours)), {}};
    std::vector<std::uint32_t> background(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            background[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>((x / 32 + y / 24) % 4);
    const double pi = 3.14159265358979;
    std::vector<std::uint32_t> v;
    for (int f = 0; f < frames; ++f) {
        v = background;
        for (int o = 0; o < objects; ++o) {
            const double t = 2 * pi * f / 120.0 + o * 1.3;
            const int size = height / 10 + o * height / 40;
            const int cx =
                static_cast<int>(width / 2 + (width / 2 - size) * std::cos(t * (1 + o % 2)));
            const int cy =
                static_cast<int>(height / 2 + (height / 2 - size) * std::sin(t * (1 + o % 3) / 2));
            // Object colours start at 4, clear of the background, e.g. 4 + 15 = 19 for o = 3 at 5
            // planes; planes must be at least 3 so the modulus colours - 4 is positive.
            const std::uint32_t colour = 4 + static_cast<std::uint32_t>(o * 5) % (colours - 4);
            for (int y = cy - size / 2; y < cy + size / 2; ++y)
                for (int x = cx - size / 2; x < cx + size / 2; ++x) {
                    if (x < 0 || y < 0 || x >= width || y >= height) continue;
                    const bool disc = o % 2 == 0;
                    const int dx = 2 * (x - cx), dy = 2 * (y - cy);
                    // The offsets are doubled so the test against size squared keeps pixels within
                    // a radius of size / 2 without a division.
                    if (disc && dx * dx + dy * dy > size * size) continue;
                    // Adds a stripe of a new colour every 6 pixels across the object, so moving
                    // objects change many bytes per frame.
                    v[static_cast<std::size_t>(y) * width + x] =
                        (colour + static_cast<std::uint32_t>((x - cx + size) / 6)) % colours;
                }
        }
        a.frames.push_back(fixture::planar_from_values(width, height, planes, v));
    }
    return a;
}

namespace {

// ByteRun1 packed row by row of each plane, as Amiga programs write it.
fixture::byte_vec pack_rows(const fixture::byte_vec& planar, int width) {
    // Packs each row of each plane on its own, so no run crosses from one row or plane into the
    // next; the planar size is taken to be a whole number of rows.
    const auto row = static_cast<std::size_t>(fixture::row_bytes(width));
    fixture::byte_vec out;
    for (std::size_t at = 0; at < planar.size(); at += row)
        fixture::append(out, fixture::byterun1(std::span{planar}.subspan(at, row)));
    return out;
}

fixture::byte_vec ilbm_form(int width, int height, int planes, std::uint32_t camg,
                            const std::vector<fixture::colour>& palette,
                            const fixture::byte_vec& planar,
                            const std::vector<fixture::byte_vec>& extra = {}) {
    // Chunk order: BMHD, then CMAP only when there is a palette, CAMG only when a mode flag is
    // set, any extra chunks such as CRNG, and BODY last.
    std::vector<fixture::byte_vec> chunks{fixture::bmhd(width, height, planes, 0, 1)};
    if (!palette.empty()) chunks.push_back(fixture::cmap(palette));
    if (camg != 0) chunks.push_back(fixture::camg(camg));
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back(fixture::body(pack_rows(planar, width)));
    return fixture::form("ILBM", chunks);
}

} // namespace

fixture::byte_vec ilbm_file(const picture& p, const std::vector<fixture::byte_vec>& chunks) {
    return ilbm_form(p.width, p.height, p.planes, p.camg, p.palette, p.planar, chunks);
}

// The first form is a full picture; every later one is an ANHD with 5 and a delta against frame n
// - 2, frame 1 against frame 0, matching a player that flips between two buffers.
fixture::byte_vec anim_file(const animation& a) {
    std::vector<fixture::byte_vec> forms{
        ilbm_form(a.width, a.height, a.planes, 0, a.palette, a.frames.at(0))};
    for (std::size_t n = 1; n < a.frames.size(); ++n) {
        const fixture::byte_vec& base = n >= 2 ? a.frames[n - 2] : a.frames[0];
        forms.push_back(fixture::form(
            "ILBM", {fixture::anhd(5), fixture::dlta(fixture::delta5(base, a.frames[n], a.width,
                                                                     a.height, a.planes))}));
    }
    return fixture::form("ANIM", forms);
}

} // namespace scene
