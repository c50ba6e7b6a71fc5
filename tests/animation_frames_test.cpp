// Animation frames are drawn from what changed since the frame before; every
// frame must still come out exactly as the same bitmap converted on its own.
#include <gtest/gtest.h>

#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

// One display mode under test: picture size, plane count and CAMG word. A zero camg also means no
// CAMG chunk is written, because m.camg != 0 is passed alongside it.
struct mode_case {
    const char* name;
    int width, height, planes;
    std::uint32_t camg;
};

// The frame files of a still picture of `planar`.
std::vector<std::uint8_t> still(const mode_case& m, const std::vector<fixture::colour>& palette,
                                const byte_vec& planar) {
    // This converts a one-FORM ILBM with the same mode, palette and planes, so the expected bitmap
    // is the converter's output for a single picture, named still0.bmp.
    const auto c = fixture::convert_in_memory(
        fixture::ilbm(m.width, m.height, m.planes, palette, planar, 1, m.camg, m.camg != 0),
        "still.iff");
    EXPECT_EQ(c.status, 0);
    return c.files.at("still0.bmp");
}

// This fills all 256 entries by stepping the caller's seed, which it advances, so two calls in a
// row give different palettes. Each colour takes bits 8–15, 16–23 and 24–31 of the new seed.
std::vector<fixture::colour> random_palette(std::uint32_t& seed) {
    std::vector<fixture::colour> p(256);
    for (auto& c : p) {
        // This is the same step as next() in the test, and uint32 arithmetic wraps modulo 2^32.
        seed = seed * 1103515245u + 12345u;
        c = {static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16),
             static_cast<std::uint8_t>(seed >> 24)};
    }
    return p;
}

TEST(AnimationFrames, MatchTheSameBitmapConvertedAsAStill) {
    const std::vector<mode_case> modes{
        {"palette 5 planes", 37, 9, 5, 0}, {"12 planes", 37, 9, 12, 0},
        {"EHB", 64, 5, 6, 0x80},           {"HAM6", 37, 9, 6, 0x800},
        {"HAM8", 64, 5, 8, 0x800},         {"true colour", 37, 9, 24, 0},
    };
    // Nine frames cover frame 0 as a full picture, eight deltas, the unchanged frame 3, the
    // palette change at 5 and the XOR delta at 6.
    constexpr int frames = 9;
    constexpr int palette_change = 5; // a CMAP in this frame's FORM
    constexpr int xor_frame = 6;      // this frame's delta has the XOR bit
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        // The seed restarts at 77 for each mode, so every mode gets the same sequence of random
        // numbers.
        std::uint32_t seed = 77;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            // Only bits 8 to 31 of each step are handed out.
            return seed >> 8;
        };
        // Each frame changes a few pixels of the one before, in a few rows;
        // frame 3 changes nothing.
        std::vector<std::uint32_t> values(static_cast<std::size_t>(m.width * m.height));
        // Frame 0 starts from one random value per pixel, the pixels in row-major order.
        for (auto& v : values) v = next();
        std::vector<byte_vec> planar;
        for (int f = 0; f < frames; ++f) {
            // Frame 0 keeps the starting values, and frame 3 repeats frame 2, so the delta for
            // frame 3 has nothing to change.
            if (f > 0 && f != 3)
                for (int i = 0; i < 4; ++i) {
                    // There are four changes per changed frame, each at a random (x, y), so the
                    // same pixel may be hit twice and fewer than four pixels may differ.
                    const int y = static_cast<int>(next() % static_cast<std::uint32_t>(m.height));
                    const int x = static_cast<int>(next() % static_cast<std::uint32_t>(m.width));
                    // Method 5 has offsets for planes 0 to 15 only.
                    auto& v = values[static_cast<std::size_t>(y * m.width + x)];
                    // The upper 16 bits of the value are kept and the low 16 are replaced, so only
                    // planes 0 to 15 ever differ between frames. In 24-plane true colour, planes
                    // 16 to 23 stay as frame 0 had them.
                    v = (v & ~0xFFFFu) | (next() & 0xFFFFu);
                }
            // planar[f] holds the whole bitmap of frame f, and it is both the source of the deltas
            // and the reference each output frame is checked against.
            planar.push_back(fixture::planar_from_values(m.width, m.height, m.planes, values));
        }
        // Both palettes are drawn after the pixels, from the same advancing seed, so they differ
        // from each other.
        const auto first_palette = random_palette(seed);
        const auto later_palette = random_palette(seed);

        std::vector<byte_vec> forms{fixture::ilbm(m.width, m.height, m.planes, first_palette,
                                                  planar[0], 1, m.camg, m.camg != 0)};
        for (int f = 1; f < frames; ++f) {
            // Each delta is taken against the frame two before it. Frame 1 has only frame 0 to go
            // on, so the converter must keep two pictures and apply each delta to the older one.
            const byte_vec& base = planar[static_cast<std::size_t>(f >= 2 ? f - 2 : 0)];
            const byte_vec& now = planar[static_cast<std::size_t>(f)];
            std::vector<byte_vec> chunks;
            // The XOR delta is built as if turning an all-zero picture into flips (base ^ now), so
            // its data writes the flipped bits. XORed onto base, those bits give now.
            if (f == xor_frame) {
                byte_vec flips(now.size());
                for (std::size_t i = 0; i < now.size(); ++i)
                    flips[i] = static_cast<std::uint8_t>(base[i] ^ now[i]);
                chunks.push_back(fixture::anhd(5, 1, 0, 2));
                chunks.push_back(fixture::dlta(
                    fixture::delta5(byte_vec(now.size(), 0), flips, m.width, m.height, m.planes)));
            } else {
                chunks.push_back(fixture::anhd(5));
                // From this frame on, the new palette is expected to hold, as the palette choice
                // in the check loop assumes.
                if (f == palette_change) chunks.push_back(fixture::cmap(later_palette));
                chunks.push_back(
                    fixture::dlta(fixture::delta5(base, now, m.width, m.height, m.planes)));
            }
            forms.push_back(fixture::form("ILBM", chunks));
        }
        // The outputs are expected to be named a0.bmp to a8.bmp, one per frame.
        const auto c = fixture::convert_in_memory(fixture::form("ANIM", forms), "a.anim");
        ASSERT_EQ(c.status, 0) << c.report;
        // Frame 3, which changed nothing, still yields its own file.
        ASSERT_EQ(c.files.size(), static_cast<std::size_t>(frames));
        for (int f = 0; f < frames; ++f) {
            const auto& palette = f >= palette_change ? later_palette : first_palette;
            EXPECT_EQ(c.files.at("a" + std::to_string(f) + ".bmp"),
                      still(m, palette, planar[static_cast<std::size_t>(f)]))
                << "frame " << f;
        }
    }
}

} // namespace
