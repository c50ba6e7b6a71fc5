// Method-5 deltas: the layout, the run-on into the next plane, the bounds and
// the faults reported, the frame parity of an animation and round trips
// through the encoder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "decode/delta.h"
#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

// Builds the 64-byte pointer table that opens a method-5 delta. Each entry is a big-endian 32-bit
// offset into the delta, one per plane from 0 to 15, and any entry not given is zero. The cases
// below use a zero entry for a plane left unchanged, so table({64}) points plane 0 at the op list
// that cat() appends straight after the table.
byte_vec table(std::initializer_list<std::uint32_t> entries) {
    byte_vec d;
    for (auto e : entries) fixture::put_be32(d, e);
    d.resize(64, 0);
    return d;
}

// Returns n bytes counting up from `from`; the cast wraps them past 0xFF. As a "before" picture
// every byte differs from its neighbours, so any byte a delta touches shows in the result.
byte_vec counting(std::uint8_t from, std::size_t n) {
    byte_vec d;
    for (std::size_t i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>(from + i));
    return d;
}

// Applies a well-formed delta.
byte_vec apply(byte_vec delta, byte_vec planar, int width, int height, int planes,
               std::uint32_t bits = 0, int method = 5) {
    // The picture is taken by value and the changed copy is returned, so the caller's buffer is
    // left alone. A status that is not ok fails the calling test with its description, but the
    // copy is still returned.
    const auto status = celflip::decode_delta(delta, method, bits, planar, {width, height, planes});
    EXPECT_TRUE(status.ok()) << celflip::describe(status);
    return planar;
}

// Used to put an op list right after a table, so that the list begins at offset 64.
byte_vec cat(byte_vec a, std::initializer_list<std::uint8_t> b) {
    a.insert(a.end(), b);
    return a;
}

// The picture buffer holds each row as the rows of all planes in turn, and each plane row is
// rounded up to whole 16-pixel words. With 16 pixels and 2 planes a row is therefore 4 bytes, and
// plane 0, column 0 sits at offsets 0, 4, 8 and 12. For each plane, every byte column gets an op
// count and then its ops: a byte with the top bit set copies that many following bytes down the
// column, 0 repeats the byte after its count, and any other byte skips rows.
TEST(Delta, LayoutCases) {
    struct delta_case {
        const char* name;
        int width, height, planes;
        byte_vec before, delta, after;
        const char* fault = ""; // the detail of the fault reported, in `plane`
        // The plane is -1 where the fault belongs to no plane, as for a short table, and where
        // there is no fault.
        int plane = -1;
    };
    // In the first case plane 0's list is the nine bytes from 64, so plane 1's starts at 73. In
    // column 0 it skips 1 row and copies A1 and B2 to offsets 4 and 8; in column 1 it repeats CC
    // three times at 1, 5 and 9. Plane 1 has no ops in column 0; in column 1 it takes an empty
    // copy, skips 2 rows and puts DD at offset 11.
    const std::vector<delta_case> cases{
        {"skip, uniq and same ops",
         16,
         4,
         2,
         counting(0x10, 16),
         cat(table({64, 73}), {0x02, 0x01, 0x82, 0xA1, 0xB2, 0x01, 0x00, 0x03, 0xCC, 0x00, 0x03,
                               0x80, 0x02, 0x81, 0xDD}),
         {0x10, 0xCC, 0x12, 0x13, 0xA1, 0xCC, 0x16, 0x17, 0xB2, 0xCC, 0x1A, 0xDD, 0x1C, 0x1D, 0x1E,
          0x1F}},
        {"an unchanged plane between two changed ones",
         16,
         2,
         3,
         counting(0x40, 12),
         cat(table({64, 0, 71}), {0x01, 0x00, 0x02, 0xE1, 0x01, 0x81, 0xE2, 0x01, 0x82, 0xF1, 0xF2,
                                  0x01, 0x00, 0x01, 0xF3}),
         {0xE1, 0xE2, 0x42, 0x43, 0xF1, 0xF3, 0xE1, 0x47, 0x48, 0x49, 0xF2, 0x4B}},
        {"a column runs on into the next plane",
         16,
         2,
         2,
         counting(0, 8),
         cat(table({64, 0}), {0x01, 0x00, 0x03, 0x5A, 0x00}),
         {0x5A, 0x01, 0x5A, 0x03, 0x5A, 0x05, 0x06, 0x07}},
        {"empty ops take their bytes and write nothing",
         16,
         2,
         1,
         counting(0, 4),
         cat(table({64}), {0x02, 0x00, 0x00, 0x77, 0x80, 0x01, 0x81, 0x99}),
         {0x00, 0x99, 0x02, 0x03}},
        {"two planes sharing one list",
         16,
         1,
         2,
         counting(0, 4),
         cat(table({64, 64}), {0x01, 0x81, 0xAB, 0x00}),
         {0xAB, 0x01, 0xAB, 0x03}},
        {"data under 64 bytes changes nothing", 16, 1, 1, counting(0, 2), byte_vec(63, 1),
         counting(0, 2), celflip::delta_short_table},
        {"pointer past the end", 16, 1, 1, counting(0, 2), table({5000}), counting(0, 2),
         celflip::delta_points_past, 0},
        {"pointer just at the end", 16, 1, 2, counting(0, 4), table({0, 64}), counting(0, 4),
         celflip::delta_points_past, 1},
        // The same op would run past the last plane: it is not applied at all, but
        // the op before it stays.
        {"write past the planes",
         16,
         2,
         1,
         counting(0, 4),
         cat(table({64}), {0x02, 0x81, 0xAA, 0x00, 0x05, 0xBB}),
         {0xAA, 0x01, 0x02, 0x03},
         celflip::delta_writes_past,
         0},
        {"uniq op cut short by the data",
         16,
         2,
         1,
         counting(0, 4),
         cat(table({64}), {0x02, 0x81, 0xAA, 0x82, 0xBB}),
         {0xAA, 0x01, 0x02, 0x03},
         celflip::delta_runs_past,
         0},
        {"op list cut short",
         16,
         2,
         1,
         counting(0, 4),
         cat(table({64}), {0x09, 0x81, 0xAA}),
         {0xAA, 0x01, 0x02, 0x03},
         celflip::delta_runs_past,
         0},
        {"huge skips do no harm",
         16,
         2,
         1,
         counting(0, 4),
         cat(table({64}), {0x03, 0x7F, 0x7F, 0x7F, 0x01, 0x81, 0xCC}),
         {0x00, 0xCC, 0x02, 0x03}},
        {"width 8 still has two columns",
         8,
         1,
         1,
         counting(0, 2),
         cat(table({64}), {0x01, 0x81, 0xAA, 0x01, 0x81, 0xBB}),
         {0xAA, 0xBB}},
        {"zero height changes nothing", 16, 0, 2, {}, cat(table({64}), {0x01, 0x81, 0xAA}), {}},
        {"planes from 16 up have no entry", 16, 1, 17, byte_vec(34, 0),
         cat(table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64}), {0x01, 0x81, 0xAA, 0x00}),
         [] {
             // 17 planes of one 2-byte row: the table's last entry is plane 15, whose column 0 is
             // offset 15 * 2 = 30, while plane 16 has no entry and stays zero.
             byte_vec v(34, 0);
             v[30] = 0xAA;
             return v;
         }()},
    };
    // Every case is checked for its bytes, its detail and its plane even where no fault is meant,
    // so a decode that reports a fault it should not also fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer starts as a copy of `before`, so a faulted case shows which ops were applied
        // before the fault. In "write past the planes" the copy of AA at row 0 stays, while the
        // 5-row repeat from row 1 of a 2-row, 1-plane picture is dropped whole.
        byte_vec got = c.before;
        // In "a column runs on into the next plane", the three-fold 5A fills plane 0's column 0 at
        // offsets 0 and 4 and then continues at row 0 of plane 1, offset 2. In "width 8 still has
        // two columns" a row is still 2 bytes, so the second column's BB lands at offset 1.
        const auto status = celflip::decode_delta(c.delta, celflip::delta_method_byte_vertical, 0,
                                                  got, {c.width, c.height, c.planes});
        EXPECT_EQ(got, c.after);
        EXPECT_STREQ(status.detail, c.fault);
        EXPECT_EQ(status.plane, c.plane);
    }
}

// Skip and copy counts are 7 bits. Here 0x7F skips rows 0 to 126 and 0xFF copies 127 bytes of 0x11
// into rows 127 to 253. The picture is one plane of 300 rows of 2 bytes, so column 0 of row y is
// byte 2y.
TEST(Delta, SkipOf127ThenUniqOf127) {
    byte_vec before(2 * 300, 0);
    byte_vec d = table({64});
    d.push_back(1 + 0);
    // This overwrites the count pushed just before: column 0 has 2 ops.
    d[64] = 2;
    d.push_back(0x7F);
    d.push_back(0xFF);
    for (int i = 0; i < 127; ++i) d.push_back(0x11);
    // Column 1 has no ops.
    d.push_back(0);
    const auto after = apply(d, before, 16, 300, 1);
    for (int y = 0; y < 300; ++y)
        EXPECT_EQ(after[static_cast<std::size_t>(2 * y)], (y >= 127 && y < 254) ? 0x11 : 0) << y;
}

// With the XOR bit, copied bytes are combined with what is already there. In column 0 of this
// 2-row, 1-plane picture, row 0 becomes FF ^ 0F = F0 and row 1 becomes 0F ^ F0 = FF.
TEST(Delta, XorCombinesInsteadOfStoring) {
    const auto d = cat(table({64}), {0x01, 0x82, 0x0F, 0xF0, 0x00});
    EXPECT_EQ(apply(d, {0xFF, 0x00, 0x0F, 0x00}, 16, 2, 1, celflip::anhd_bit_xor),
              (byte_vec{0xF0, 0x00, 0xFF, 0x00}));
}

TEST(Delta, OtherMethodsAreRefusedAndChangeNothing) {
    byte_vec planar = counting(0, 16);
    const auto d = cat(table({64}), {0x01, 0x81, 0xAA, 0x00});
    EXPECT_EQ(celflip::decode_delta(d, 4, 0, planar, {16, 4, 2}).fault,
              celflip::decode_fault::unsupported);
    // Method 200 is reported as unsupported even with 10 bytes of data, fewer than a pointer table
    // needs.
    EXPECT_EQ(celflip::decode_delta(byte_vec(10, 0), 200, 0, planar, {16, 4, 2}).fault,
              celflip::decode_fault::unsupported);
    // Neither refused call touched the picture.
    EXPECT_EQ(planar, counting(0, 16));
}

// Frames of a 16x4, 1-plane animation whose top-left pixel row holds the frame number.
std::vector<byte_vec> numbered_frames(int n) {
    // Each frame is 8 bytes, two per row. Byte 0 holds 0x10 * (f + 1), and bit 0 of the first byte
    // of row f % 4 (pixel 7 of that row) is set. Frame 2, for example, has row 0 = 0x30 and row 2
    // = 0x01, so each frame differs both from the one before and from the one two back.
    std::vector<byte_vec> frames;
    for (int f = 0; f < n; ++f) {
        byte_vec p(2 * 4, 0);
        p[0] = static_cast<std::uint8_t>(0x10 * (f + 1));
        p[2 * (f % 4)] |= 0x01;
        frames.push_back(p);
    }
    return frames;
}

TEST(Delta, EachDeltaAppliesToThePictureTwoFramesBack) {
    const auto frames = numbered_frames(4);
    const auto palette = fixture::ramp_palette(2);
    // Build the deltas by hand against the frame two back (frame 0 for frame 1),
    // so that a decoder that applies them to the wrong buffer gets other pixels.
    const auto file = fixture::anim5(16, 4, 1, palette, frames);
    const auto c = fixture::convert_in_memory(file, "p.anim");
    ASSERT_EQ(c.status, 0);
    // One frame file is expected for each ANIM frame, the first being the full ILBM.
    ASSERT_EQ(c.files.size(), 4u);
    // Only the first byte of each row, pixels 0 to 7, is compared: bit 7 - x is pixel x. With a
    // two-colour ramp palette, set pixels are expected at red 255 and clear ones at 0.
    for (int f = 0; f < 4; ++f) {
        const auto& bmp = c.files.at("p" + std::to_string(f) + ".bmp");
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 4; ++y) {
                const std::size_t byte = static_cast<std::size_t>(2 * y);
                const bool set = (frames[static_cast<std::size_t>(f)][byte] >> (7 - x)) & 1;
                EXPECT_EQ(fixture::bmp_pixel(bmp, x, y).r, set ? 255 : 0)
                    << "frame " << f << " x " << x << " y " << y;
            }
    }
}

TEST(Delta, InterleaveOneAppliesToThePreviousFrame) {
    const auto frames = numbered_frames(4);
    std::vector<byte_vec> forms{fixture::ilbm(16, 4, 1, fixture::ramp_palette(2), frames[0])};
    // Each later frame is an ILBM holding only an ANHD for method 5 with interleave 1, plus a
    // delta built from the frame just before it.
    for (std::size_t n = 1; n < frames.size(); ++n)
        forms.push_back(fixture::form(
            "ILBM", {fixture::anhd(5, 1, 1),
                     fixture::dlta(fixture::delta5(frames[n - 1], frames[n], 16, 4, 1))}));
    const auto c = fixture::convert_in_memory(fixture::form("ANIM", forms), "q.anim");
    ASSERT_EQ(c.status, 0);
    // Column 7 holds a mark on row f % 4 only: a delta applied to the frame two
    // back would leave that frame's mark behind.
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(fixture::bmp_pixel(c.files.at("q" + std::to_string(f) + ".bmp"), 7, y).r,
                      y == f % 4 ? 255 : 0)
                << "frame " << f << " row " << y;
}

TEST(Delta, UnsupportedMethodKeepsTheFrameNumbering) {
    const auto frames = numbered_frames(3);
    const auto d = fixture::delta5(frames[0], frames[1], 16, 4, 1);
    // A one-row table of method, interleave and expected report line. Frame 1 carries that method;
    // frame 2 carries the method-5 delta from frame 0 to frame 1.
    for (auto [op, interleave, line] :
         std::vector<std::tuple<int, int, std::string>>{{4, 0, "Unsupported delta method 4"}}) {
        const auto file = fixture::form(
            "ANIM", {fixture::ilbm(16, 4, 1, fixture::ramp_palette(2), frames[0]),
                     fixture::form("ILBM", {fixture::anhd(op, 1, interleave), fixture::dlta(d)}),
                     fixture::form("ILBM", {fixture::anhd(5), fixture::dlta(d)})});
        const auto c = fixture::convert_in_memory(file, "u.anim");
        // Status 1 records the refused delta, yet all three frame files are still written, in
        // order.
        EXPECT_EQ(c.status, 1);
        EXPECT_THAT(c.report, testing::HasSubstr(line + "\n"));
        EXPECT_THAT(c.order, testing::ElementsAre("u0.bmp", "u1.bmp", "u2.bmp"));
        // Frame 1 is left as frame 0 was.
        EXPECT_EQ(c.files.at("u1.bmp"), c.files.at("u0.bmp"));
    }
}

TEST(Delta, RandomSequencesRoundTripThroughTheEncoder) {
    // A fixed seed keeps the 40 trials repeatable. Widths run from 1 to 70, so many are not a
    // multiple of 16 and row padding is exercised.
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 40; ++trial) {
        const int width = 1 + static_cast<int>(rng() % 70);
        const int height = 1 + static_cast<int>(rng() % 40);
        const int planes = 1 + static_cast<int>(rng() % 8);
        const int count = 2 + static_cast<int>(rng() % 6);
        std::vector<byte_vec> frames;
        std::vector<std::uint32_t> values(static_cast<std::size_t>(width * height));
        for (auto& v : values) v = rng() % (1u << planes);
        for (int f = 0; f < count; ++f) {
            // Change a random rectangle each frame, sometimes nothing.
            const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
            // w and h range from 0 to the space left, so a rectangle never leaves the picture and
            // can be empty, which leaves that frame unchanged.
            const int w = static_cast<int>(rng() % (width - x0 + 1)),
                      h = static_cast<int>(rng() % (height - y0 + 1));
            const std::uint32_t v = rng() % (1u << planes);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    values[static_cast<std::size_t>(y * width + x)] =
                        (rng() % 4) ? v : rng() % (1u << planes);
            frames.push_back(fixture::planar_from_values(width, height, planes, values));
        }
        const auto palette = fixture::ramp_palette(1 << planes);
        const auto anim = fixture::anim5(width, height, planes, palette, frames);
        const auto c = fixture::convert_in_memory(anim, "r.anim");
        ASSERT_EQ(c.status, 0) << c.report;
        ASSERT_EQ(c.files.size(), frames.size());
        // Each animation frame must come out byte for byte as the same pixels converted as a still
        // ILBM.
        for (int f = 0; f < count; ++f) {
            const auto still = fixture::convert_in_memory(
                fixture::ilbm(width, height, planes, palette, frames[static_cast<std::size_t>(f)]),
                "s.iff");
            ASSERT_EQ(c.files.at("r" + std::to_string(f) + ".bmp"), still.files.at("s0.bmp"))
                << "trial " << trial << " frame " << f;
        }
    }
}

// An ANHD interleave other than 0, 1 and 2 cannot be meant (a writer left the
// field as garbage): it is read as 0, two frames back, and said once in the
// file; no fault. 0 and 1 are as they always were, and say nothing.
TEST(Delta, InterleavesThatCannotBeMeantAreReadAsTwoFramesBack) {
    const auto frames = numbered_frames(5);
    const auto palette = fixture::ramp_palette(2);
    for (const int interleave : {0, 1, 3, 49, 255}) {
        SCOPED_TRACE(interleave);
        std::vector<byte_vec> forms{fixture::ilbm(16, 4, 1, palette, frames[0])};
        for (std::size_t n = 1; n < frames.size(); ++n) {
            // Deltas are built against the frame the interleave names: the one before for 1,
            // otherwise the one two back, with frame 1 built against frame 0. For interleave 3,
            // frame 4's delta is from frame 2.
            const std::size_t base = interleave == 1 ? n - 1 : n >= 2 ? n - 2 : 0;
            forms.push_back(fixture::form(
                "ILBM", {fixture::anhd(5, 1, interleave),
                         fixture::dlta(fixture::delta5(frames[base], frames[n], 16, 4, 1))}));
        }
        const auto c = fixture::convert_in_memory(fixture::form("ANIM", forms), "j.anim");
        EXPECT_EQ(c.status, 0) << c.report;
        const std::string line =
            "--> ANHD interleave " + std::to_string(interleave) + " read as 0 (two frames back)";
        const auto lines = c.lines();
        // The line is expected once for values above 2, and not at all for 0 or 1.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), interleave > 2 ? 1 : 0);
        // The reference is the same frames written by fixture::anim5 and converted in the ordinary
        // way.
        const auto still =
            fixture::convert_in_memory(fixture::anim5(16, 4, 1, palette, frames), "s.anim");
        for (std::size_t n = 0; n < frames.size(); ++n)
            EXPECT_EQ(c.files.at("j" + std::to_string(n) + ".bmp"),
                      still.files.at("s" + std::to_string(n) + ".bmp"))
                << "frame " << n;
    }
}

} // namespace
