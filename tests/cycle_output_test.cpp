// Colour cycling played: the ranges in the C API's description (read
// wherever they stand, reported as before), --cycle's animated PNG checked
// frame by frame against the palette the rules give at the middle of each
// frame's written time, its PNG and BMP frames, the still cases, GrafX2's
// crNg chunk in still PNGs, --speed, and the C API's cycle calls. Fixtures
// are pictures built in code; the APNGs are decoded with libpng (and with
// ffmpeg where it is installed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "core/exact_time.h"
#include "support/apng_reader.h"
#include "support/bmp_reader.h"
#include "support/build_features.h"
#include "support/convert_capture.h"
#include "support/cycle_writers.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace {

using celflip::fraction;
using fixture::byte_vec;
using fixture::ranged_picture;

// CRNG flag words for the fixtures. 1 sets only the active bit. 3 adds the bit that makes a range
// run down, as the "crng down" case and the description test's "down" direction show.
constexpr std::uint16_t on = 1, down = 3;
// CAMG mode bits: 0x80 marks an extra-half-brite picture and 0x800 a hold-and-modify one.
// differing() tests the HAM bit to choose its reference.
constexpr std::uint32_t camg_ehb = 0x80, camg_ham = 0x800;

// Short helper for writing expected steps, spans and speeds as exact fractions rather than
// floating-point seconds.
fraction f(std::uint64_t num, std::uint64_t den) {
    return celflip::make_fraction(num, den);
}

// Wraps a CRNG record in its chunk. With the 60 Hz clock, the cases below expect a step of 16384 /
// (60 · rate) seconds. For example, rate 8192 gives 1/30 s, 2560 gives 8/75 s and 192 gives
// 4096/2880 s.
byte_vec crng(std::uint16_t rate, std::uint16_t flags, int low, int high) {
    return fixture::chunk("CRNG", fixture::crng_data(rate, flags, low, high));
}
// Wraps a CCRT record in its chunk. The expected step is s seconds plus us microseconds, so 0 and
// 500000 give the 1/2 s delays of the "ccrt 1" case.
byte_vec ccrt(int direction, int low, int high, std::int32_t s, std::int32_t us) {
    return fixture::chunk("CCRT", fixture::ccrt_data(direction, low, high, s, us));
}

// A picture of w x h whose pixel i has value i % registers.
ranged_picture picture(int planes, int registers, std::vector<byte_vec> ranges,
                       std::uint32_t camg = 0, int width = 16, int height = 4) {
    // The picture is a plain list of values; ranged_picture_file turns it into an IFF file later,
    // so the case table can edit fields such as masking or pbm first.
    ranged_picture p;
    p.width = width;
    p.height = height;
    p.planes = planes;
    // The palette is capped at 256 entries. The pixel values still run up to registers - 1, which
    // is how the deep picture in the API test can hold values beyond any palette.
    p.palette = fixture::numbered_colours(std::min(registers, 256));
    // Pixel i gets i % registers, so every register below registers appears and the pixel index
    // alone tells which value to expect; with 16 registers, values[5] is 5.
    for (int i = 0; i < width * height; ++i)
        p.values.push_back(static_cast<std::uint32_t>(i % registers));
    p.chunks = std::move(ranges);
    p.camg = camg;
    return p;
}

// Options for a cycling conversion in the given format. Every other option keeps its default, so
// the cycle clock, frame cap and speed are those of convert_options.
celflip::convert_options cycling(celflip::output_format format) {
    celflip::convert_options o;
    o.format = format;
    o.cycle = true;
    return o;
}

// A decoder that has read the whole file, with its cycle planned as the
// command line plans it.
struct planned {
    // Stays null if celflip_open fails; the destructor then passes null to celflip_close.
    celflip_decoder* decoder = nullptr;
    // Points into the decoder's own plan, so it is valid only while decoder is open.
    const celflip_cycle* cycle = nullptr;
    // Holds celflip_cycle_plan's result only; a failed open leaves it at CELFLIP_OK with no plan.
    celflip_status status = CELFLIP_OK;

    // Builds the same plan the conversion made, so the tests can ask for the palette at any time
    // and compare it with the written frames.
    planned(const byte_vec& file, const celflip::convert_options& o = {}) {
        celflip_options options;
        celflip_options_init(&options);
        options.format = CELFLIP_INDEXED8;
        // INDEXED8 frames, so the decoder keeps register values that the cycle can turn.
        if (celflip_open(file.data(), file.size(), &options, &decoder) != CELFLIP_OK) return;
        celflip_frame frame;
        // Every frame is drained before planning: the API test shows celflip_cycle_plan refusing a
        // decoder that has not read its input yet.
        while (celflip_next_frame(decoder, &frame) == CELFLIP_OK) {
        }
        // Starts from the library's defaults and copies only the clock, frame cap and speed, the
        // options the conversion tests vary.
        celflip_cycle_options c;
        celflip_cycle_options_init(&c);
        c.clock_hz = o.cycle_clock;
        c.max_frames = o.cycle_frames;
        // The speed fraction is narrowed to 32 bits; the API test shows a denominator of 1000001
        // being refused.
        c.speed_num = static_cast<std::uint32_t>(o.speed.num);
        c.speed_den = static_cast<std::uint32_t>(o.speed.den);
        status = celflip_cycle_plan(decoder, &c, &cycle);
    }
    // The fixture owns the decoder and closes it once.
    ~planned() { celflip_close(decoder); }
    // Copying is deleted because two copies would each close the same decoder.
    planned(const planned&) = delete;
    planned& operator=(const planned&) = delete;

    std::vector<std::uint8_t> palette_at(const fraction& t) const {
        // 768 bytes hold 256 RGB triples, enough for any register a value can name.
        std::vector<std::uint8_t> p(768);
        // The map argument is null because only the colours are wanted here.
        EXPECT_EQ(celflip_cycle_palette_at(decoder, t.num, t.den, p.data(), nullptr), CELFLIP_OK);
        return p;
    }
    std::vector<std::uint8_t> rgba_at(const fraction& t) const {
        celflip_frame frame;
        // Asks the library to draw the whole frame at t in RGBA. differing() uses this for HAM,
        // where a pixel's colour is not a palette lookup.
        EXPECT_EQ(celflip_cycle_frame_at(decoder, t.num, t.den, CELFLIP_RGBA32, &frame),
                  CELFLIP_OK);
        // Copies the pixels into a vector so the result does not depend on the frame's buffer
        // after the call.
        return {frame.pixels, frame.pixels + frame.size};
    }
};

// |a - b| <= limit.
bool within(const fraction& a, const fraction& b, const fraction& limit) {
    // The smaller value is always subtracted from the larger, so the difference is never negative.
    const auto d = celflip::compare(a, b) >= 0 ? celflip::subtract(a, b) : celflip::subtract(b, a);
    // subtract yields an optional; an empty result counts as not within the limit.
    return d && celflip::compare(*d, limit) <= 0;
}

// The middle of each frame's span as the APNG writes it.
std::vector<fraction> middles(const fixture::apng_file& apng) {
    // Each frame's sample time is the start of its span plus half its delay. Delays of 1/30 and
    // 1/30 give the times 1/60 and 1/20.
    std::vector<fraction> out;
    fraction start{};
    for (const auto& frame : apng.frames) {
        const fraction delay = f(frame.delay_num, frame.delay_den);
        // Half the delay is written as num / (2 · den), which keeps the result exact; add's
        // optional is dereferenced, so an overflow is not expected here.
        out.push_back(*celflip::add(start, f(delay.num, 2 * delay.den)));
        // start becomes the end of this frame's span, that is, the sum of every delay so far.
        start = *celflip::add(start, delay);
    }
    return out;
}

// The whole written length of the APNG. For a loop that is not cut, it is compared exactly with
// the plan's period.
fraction written_total(const fixture::apng_file& apng) {
    fraction total{};
    for (const auto& frame : apng.frames)
        total = *celflip::add(total, f(frame.delay_num, frame.delay_den));
    return total;
}

// How many pixels of the canvas differ from the picture drawn through the
// palette the rules give at t (HAM: from the library's own frame at t); a
// transparent pixel's colour does not count.
long differing(const std::vector<std::uint8_t>& canvas, const ranged_picture& p, const planned& c,
               const fraction& t) {
    // HAM pictures are judged against the library's own frame at t, and the rest against palette
    // lookups.
    const bool ham = (p.camg & camg_ham) != 0;
    // The palette is read once per call, because every pixel of one frame is sampled at the same
    // time t.
    const std::vector<std::uint8_t> palette = c.palette_at(t);
    // Left empty unless the picture is HAM, so only HAM pictures pay for drawing a whole frame.
    const std::vector<std::uint8_t> drawn = ham ? c.rgba_at(t) : std::vector<std::uint8_t>{};
    long wrong = 0;
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        const std::uint8_t* got = canvas.data() + 4 * i;
        const std::uint32_t v = p.values[i];
        // With masking 2, value 0 is the transparent colour. Such a pixel must have alpha 0, and
        // its RGB is not compared.
        const bool clear = p.masking == 2 && v == 0;
        std::uint8_t want[4] = {palette[3 * v], palette[3 * v + 1], palette[3 * v + 2],
                                static_cast<std::uint8_t>(clear ? 0 : 255)};
        // For HAM the whole expected RGBA, including alpha, comes from the drawn frame and
        // replaces the palette entry.
        if (ham) std::copy_n(drawn.data() + 4 * i, 4, want);
        // Alpha must always match, and colour must match only for pixels that are not transparent.
        if (got[3] != want[3] || (!clear && !std::equal(want, want + 3, got))) ++wrong;
    }
    return wrong;
}

// One APNG conversion and the facts expected of it.
struct cycle_case {
    const char* name;
    ranged_picture picture;
    int colour_type; // of the APNG: 3 palette indexes, 2 RGB, 6 RGBA
    // The expected number of APNG frames and of frames in the plan.
    std::size_t frames;
    // Only these leading delays are checked; the later frames are covered by the total and the
    // middle-of-span palettes.
    std::vector<celflip::frame_delay> first_delays;
    std::string line; // the report's line on the cycle
    // Passed as the --cycle-frames cap.
    std::uint32_t cap = 1000;
    // Passed as the cycle clock in Hz; only the 50 Hz case changes it.
    std::int32_t clock = 60;
    // Passed as --speed; it scales every step.
    fraction speed{1, 1};
};

// The DRNG note's own example: DIndex (cell 0, register 1), (3, register 2);
// DColor orange in 1, blue in 2, green in 4, yellow in 5.
byte_vec drng_example() {
    // The range covers cells 0 to 5, six cells, which the description test reports as its cell
    // count. Rate 8192 gives one step per 1/30 s, so the loop is six frames, 0.2 s.
    return fixture::chunk(
        "DRNG", fixture::drng_data(
                    0, 5, 8192, on,
                    {{1, {255, 128, 0}}, {2, {0, 0, 255}}, {4, {0, 255, 0}}, {5, {255, 255, 0}}},
                    {{0, 1}, {3, 2}}));
}

// Each case's line is the report's summary. Its frame count times the step, or the joint loop of
// all live ranges, gives the seconds shown.
std::vector<cycle_case> cycle_cases() {
    std::vector<cycle_case> out;
    // Rate 8192 with registers 4 to 7: four steps of 1/30 s, a 4/30 s loop reported as 0.133 s.
    out.push_back({"crng up",
                   picture(4, 16, {crng(8192, on, 4, 7)}),
                   3,
                   4,
                   {{1, 30}, {1, 30}},
                   "Colour cycling: 1 range, 4 frames (0.133 s)"});
    out.push_back({"crng down",
                   picture(4, 16, {crng(8192, down, 4, 7)}),
                   3,
                   4,
                   {{1, 30}},
                   "Colour cycling: 1 range, 4 frames (0.133 s)"});
    // Cycles of 1/20 s and 8/75 s: a loop of 8/5 s, 96 + 30 - 6 steps.
    out.push_back({"two rates",
                   picture(4, 16, {crng(16384, on, 2, 4), crng(5120, on, 8, 9)}),
                   3,
                   120,
                   {{1, 60}, {1, 60}, {1, 60}, {1, 300}},
                   "Colour cycling: 2 ranges, 120 frames (1.6 s)"});
    // Only 8 registers are used by pixels, so the second range (10–15) turns nothing any pixel
    // shows, and the summary counts one range.
    out.push_back({"a range no pixel shows",
                   picture(4, 8, {crng(8192, on, 2, 5), crng(5120, on, 10, 15)}),
                   3,
                   4,
                   {{1, 30}},
                   "Colour cycling: 1 range, 4 frames (0.133 s)"});
    // CCRT with 500000 µs per step over four registers: four frames of 1/2 s, 2 s in all.
    out.push_back({"ccrt 1",
                   picture(4, 16, {ccrt(1, 4, 7, 0, 500000)}),
                   3,
                   4,
                   {{1, 2}},
                   "Colour cycling: 1 range, 4 frames (2 s)"});
    // 250000 µs per step: four frames of 1/4 s, one second.
    out.push_back({"ccrt -1",
                   picture(4, 16, {ccrt(-1, 4, 7, 0, 250000)}),
                   3,
                   4,
                   {{1, 4}},
                   "Colour cycling: 1 range, 4 frames (1 s)"});
    // DColor brings colours that are not palette entries, so the expected APNG is RGB (colour type
    // 2) rather than indexed.
    out.push_back({"drng registers and colours",
                   picture(4, 16, {drng_example()}),
                   2,
                   6,
                   {{1, 30}},
                   "Colour cycling: 1 range, 6 frames (0.2 s)"});
    // Three DIndex entries give three frames of 1/30 s.
    out.push_back({"drng registers",
                   picture(4, 16,
                           {fixture::chunk("DRNG", fixture::drng_data(0, 3, 8192, on, {},
                                                                      {{0, 4}, {1, 5}, {3, 6}}))}),
                   3,
                   3,
                   {{1, 30}},
                   "Colour cycling: 1 range, 3 frames (0.1 s)"});
    // An EHB picture with 64 values still writes an indexed APNG, colour type 3.
    out.push_back({"ehb",
                   picture(6, 64, {crng(8192, on, 1, 3)}, camg_ehb),
                   3,
                   3,
                   {{1, 30}},
                   "Colour cycling: 1 range, 3 frames (0.1 s)"});
    // A HAM picture is written as RGB (colour type 2), and its frames are checked against the
    // library's drawn frames.
    out.push_back({"ham6",
                   picture(6, 64, {crng(8192, on, 1, 3)}, camg_ham),
                   2,
                   3,
                   {{1, 30}},
                   "Colour cycling: 1 range, 3 frames (0.1 s)"});
    // Registers 0 to 9 make a ten-step loop. The cap of 5 cuts it to five frames, 5/30 s, shown as
    // 0.167 s.
    out.push_back({"cut by --cycle-frames",
                   picture(4, 16, {crng(8192, on, 0, 9)}),
                   3,
                   5,
                   {{1, 30}},
                   "cycle loop of 10 frames (0.333 s) cut to 5 frames (0.167 s)",
                   5});
    // Steps of 4/75 s and 4096/53235 s: 6284/266175 s between the first two
    // is written 1547/65535; the loop (546 s) is cut at 1,000 frames.
    out.push_back({"delays aimed, loop cut",
                   picture(4, 16, {crng(5120, on, 0, 1), crng(3549, on, 2, 3)}),
                   3,
                   1000,
                   {{4, 75}, {1547, 65535}},
                   "cycle loop of 17336 frames (546.133 s) cut to 1000 frames (31.52 s)"});
    // Eight planes, a PBM body and a flag word of 0. The range still cycles: 16 registers at
    // 256/1875 s per step make 4096/1875 s, reported as 2.185 s.
    ranged_picture pbm = picture(8, 64, {crng(2000, 0, 16, 31)});
    pbm.pbm = true;
    out.push_back({"pbm, the active bit clear",
                   pbm,
                   3,
                   16,
                   {{256, 1875}},
                   "Colour cycling: 1 range, 16 frames (2.185 s)"});
    // Masking 2 makes value 0 transparent while register 0 moves, so the APNG must carry alpha
    // (colour type 6).
    ranged_picture keyed = picture(4, 16, {crng(8192, on, 0, 3)});
    keyed.masking = 2;
    out.push_back({"transparent colour on a moving register",
                   keyed,
                   6,
                   4,
                   {{1, 30}},
                   "Colour cycling: 1 range, 4 frames (0.133 s)"});
    // Rate 16384 is one step per 1/60 s at 60 Hz. At a 50 Hz clock that becomes 1/50 s, and at
    // twice the speed 1/100 s, so four frames last 0.04 s.
    out.push_back({"50 Hz at twice the speed",
                   picture(4, 16, {crng(16384, on, 4, 7)}),
                   3,
                   4,
                   {{1, 100}},
                   "Colour cycling: 1 range, 4 frames (0.04 s)",
                   1000,
                   50,
                   f(2, 1)});
    return out;
}

// The plain PNG of the same file, without --cycle; frame 0 of a cycle must equal it. A still
// conversion names its file with the frame number, pic0.png.
std::vector<std::uint8_t> still_png(const byte_vec& file) {
    celflip::convert_options o;
    o.format = celflip::output_format::png;
    auto r = fixture::convert_in_memory(file, o, "pic.iff");
    return r.files["pic0.png"];
}

TEST(CycleApng, FramesShowThePaletteOfTheMiddleOfTheirSpan) {
    // Skips the test when the build has no PNG support.
    CELFLIP_SKIP_WITHOUT_PNG();
    const fixture::temp_dir work("cycle-apng");
    std::vector<std::filesystem::path> paths;
    std::vector<fixture::apng_file> decoded;
    const auto cases = cycle_cases();
    for (const cycle_case& c : cases) {
        SCOPED_TRACE(c.name);
        const byte_vec file = fixture::ranged_picture_file(c.picture);
        celflip::convert_options o = cycling(celflip::output_format::apng);
        o.cycle_frames = c.cap;
        o.cycle_clock = c.clock;
        o.speed = c.speed;
        const auto r = fixture::convert_in_memory(file, o, "pic.iff");
        ASSERT_EQ(r.status, 0) << r.report;
        // A cycling APNG is a single file named after the input, with no frame number.
        ASSERT_EQ(r.order, std::vector<std::string>{"pic.png"});
        EXPECT_THAT(r.lines(), testing::Contains(c.line)) << r.report;
        const auto apng = fixture::read_apng(r.files.at("pic.png"));
        ASSERT_TRUE(apng.ok);
        EXPECT_TRUE(apng.animated);
        // A play count of 0 means the APNG loops forever.
        EXPECT_EQ(apng.num_plays, 0u);
        EXPECT_EQ(apng.colour_type, c.colour_type);
        ASSERT_EQ(apng.frames.size(), c.frames);
        // Checks only the listed leading delays of each case.
        for (std::size_t j = 0; j < c.first_delays.size(); ++j) {
            EXPECT_EQ(apng.frames[j].delay_num, c.first_delays[j].num) << j;
            EXPECT_EQ(apng.frames[j].delay_den, c.first_delays[j].den) << j;
        }
        // Plans with the conversion's own options, so the planned frame count and end can be
        // compared with the file.
        const planned plan(file, o);
        ASSERT_EQ(plan.status, CELFLIP_OK);
        ASSERT_EQ(plan.cycle->frame_count, c.frames);
        // A whole loop's delays add up to it exactly; a cut one's end within
        // half a 65535th of a second of where the cut falls.
        const fraction end = f(plan.cycle->end_num, plan.cycle->end_den);
        // Only an uncut loop must end exactly on the period.
        if (!plan.cycle->cut) {
            EXPECT_EQ(end, f(plan.cycle->period_num, plan.cycle->period_den));
            EXPECT_EQ(written_total(apng), end);
        }
        // 1/131070 s is half of 1/65535 s, the finest delay a 16-bit denominator can write. This
        // holds for cut loops as well as whole ones.
        EXPECT_TRUE(within(written_total(apng), end, f(1, 131070)));
        // Each frame is sampled at the middle of its span, so delays rounded to 16 bits still fall
        // inside the intended step.
        const std::vector<fraction> at = middles(apng);
        for (std::size_t j = 0; j < apng.frames.size(); ++j)
            ASSERT_EQ(differing(apng.frames[j].canvas, c.picture, plan, at[j]), 0) << "frame " << j;
        // Frame 0 is the still picture, and only the pixels of moving
        // registers are written again.
        EXPECT_EQ(apng.frames[0].canvas, fixture::read_png(still_png(file)).rgba);
        // Frames after the first are written as sub-rectangles, each smaller than the canvas,
        // covering only the pixels of registers that move.
        for (std::size_t j = 1; j < apng.frames.size(); ++j)
            EXPECT_LT(apng.frames[j].width * apng.frames[j].height,
                      c.picture.width * c.picture.height)
                << j;
        // Files are named by their index so that the ffmpeg results can be matched to the cases in
        // order.
        paths.push_back(work.path() / (std::to_string(paths.size()) + ".png"));
        ASSERT_TRUE(fixture::write_file(paths.back(), r.files.at("pic.png")));
        decoded.push_back(apng);
    }
    // ffmpeg, another decoder, shows the same frames.
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    // Decodes every saved APNG in one call; the result holds one list of RGBA frames per path.
    const auto frames = fixture::ffmpeg_rgba_frames(paths, work.path() / "frames");
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(frames[i].size(), decoded[i].frames.size());
        for (std::size_t j = 0; j < frames[i].size(); ++j) {
            const auto& mine = decoded[i].frames[j].canvas;
            const auto& theirs = frames[i][j].pixels;
            ASSERT_EQ(mine.size(), theirs.size());
            long wrong = 0;
            // The same rule as differing(): alpha must match, and RGB is compared only where alpha
            // is not 0.
            for (std::size_t p = 0; p < mine.size(); p += 4)
                if (mine[p + 3] != theirs[p + 3] ||
                    (mine[p + 3] != 0 && !std::equal(&mine[p], &mine[p + 3], &theirs[p])))
                    ++wrong;
            EXPECT_EQ(wrong, 0) << "frame " << j;
        }
    }
}

} // namespace

namespace {

// ---- the ranges in the description ------------------------------------------

// The bytes of `file` with every range chunk's ID renamed to one the reader
// does not know.
byte_vec renamed(byte_vec file) {
    // Scans every byte offset, so an ID inside chunk data would be renamed too. Changing the
    // fourth letter to 'x' makes the reader treat the chunk as unknown.
    for (const char* id : {"CRNG", "CCRT", "DRNG"})
        for (std::size_t at = 0; at + 4 <= file.size(); ++at)
            if (std::memcmp(file.data() + at, id, 4) == 0) file[at + 3] = 'x';
    return file;
}

std::string report_of(const byte_vec& file) {
    // The report of a plain conversion with default options, which is where the unknown-chunk
    // lines appear.
    return fixture::convert_in_memory(file, celflip::convert_options{}, "pic.iff").report;
}

// A copy of one celflip_range in plain C++ types, so expected and actual values compare field by
// field.
struct described_range {
    std::string chunk;
    // The byte offset of the range's chunk within the file.
    std::uint64_t offset;
    std::string state, why, direction;
    int low, high;
    fraction step;
    // The number of DRNG cells; 0 for CRNG and CCRT ranges.
    std::size_t cells;
};

std::vector<described_range> described(const byte_vec& file) {
    celflip_decoder* d = nullptr;
    // Null options open the decoder with the library's defaults.
    EXPECT_EQ(celflip_open(file.data(), file.size(), nullptr, &d), CELFLIP_OK);
    celflip_frame frame;
    // Drains every frame before describing, so ranges that follow BODY are already read.
    while (celflip_next_frame(d, &frame) == CELFLIP_OK) {
    }
    const celflip_description* facts = celflip_describe(d);
    std::vector<described_range> out;
    // A null description yields an empty list instead of a crash.
    for (std::size_t i = 0; facts && i < facts->range_count; ++i) {
        const celflip_range& r = facts->ranges[i];
        // The ID is copied as four characters, so no terminator is needed.
        out.push_back({std::string(r.chunk, 4), r.offset, r.state, r.why_ignored, r.direction,
                       r.low, r.high, f(r.step_num, r.step_den), r.cell_count});
    }
    celflip_close(d);
    return out;
}

// Where each chunk of a FORM's list starts.
std::vector<std::uint64_t> offsets(const std::vector<byte_vec>& chunks, std::uint64_t first = 12) {
    // Each chunk starts where the previous one ended. The default of 12 skips the FORM header: ID,
    // size and type, four bytes each.
    std::vector<std::uint64_t> out;
    for (const byte_vec& c : chunks) {
        out.push_back(first);
        first += c.size();
    }
    return out;
}

TEST(CycleDescription, RangesAreListedWhereverTheyStandAndReportedAsBefore) {
    const auto palette = fixture::numbered_colours(16);
    // Every pixel holds value 5, which makes the BODY the same for all cases.
    const byte_vec planar =
        fixture::planar_from_values(16, 2, 4, std::vector<std::uint32_t>(32, 5));
    const byte_vec body = fixture::body(fixture::byterun1_rows(planar, 2));
    // A picture whose ranges stand before BMHD, between the header chunks,
    // and before the BODY; two are damaged.
    const std::vector<byte_vec> chunks{
        crng(2560, on, 3, 7),     fixture::bmhd(16, 2, 4),
        ccrt(1, 8, 9, 0, 100000), fixture::cmap(palette),
        drng_example(),           crng(5120, on, 20, 31),
        crng(192, 0xFFFD, 0, 0),  body,
    };
    // The expected offsets of the chunks inside the FORM built from them.
    const auto at = offsets(chunks);
    // An EHB picture whose CAMG follows its ranges: judged with its 32 registers.
    const std::vector<byte_vec> ehb_chunks{
        fixture::bmhd(16, 2, 6), fixture::cmap(fixture::numbered_colours(32)),
        crng(2560, on, 20, 40), fixture::camg(camg_ehb),
        fixture::body(fixture::planar_from_values(16, 2, 6, std::vector<std::uint32_t>(32, 1)))};
    // An animation: the ranges of its first frame's FORM, after its BODY too,
    // but not those of a later frame.
    const std::vector<byte_vec> first_frame{fixture::bmhd(16, 2, 4), fixture::cmap(palette),
                                            crng(8192, down, 1, 2), body, crng(16384, on, 4, 6)};
    const byte_vec first = fixture::form("ILBM", first_frame);
    const byte_vec anim = fixture::form(
        "ANIM",
        {first, fixture::form("ILBM", {fixture::anhd(5), crng(8192, on, 8, 9),
                                       fixture::dlta(fixture::delta5(planar, planar, 16, 2, 4))})});
    // 24 = 12 bytes of the outer ANIM FORM header plus 12 of the first ILBM FORM.
    const auto anim_at = offsets(first_frame, 24);
    struct description_case {
        const char* name;
        byte_vec file;
        std::vector<described_range> ranges;
    };
    // Steps follow the CRNG rule: rate 2560 gives 8/75 s and 5120 gives 4/75 s. The CCRT's 100000
    // µs gives 1/10 s. The range past the 16-entry palette and the one with reserved flag bits are
    // still listed, as ignored, with the reason.
    const std::vector<description_case> cases{
        {"a picture",
         fixture::form("ILBM", chunks),
         {
             {"CRNG", at[0], "active", "", "up", 3, 7, f(8, 75), 0},
             {"CCRT", at[2], "active", "", "down", 8, 9, f(1, 10), 0},
             {"DRNG", at[4], "active", "", "cells", 0, 5, f(1, 30), 6},
             {"CRNG", at[5], "ignored", "registers past the palette", "up", 20, 31, f(4, 75), 0},
             {"CRNG", at[6], "ignored", "reserved flag bits", "up", 0, 0, f(4096, 2880), 0},
         }},
        {"ehb, CAMG after the ranges",
         fixture::form("ILBM", ehb_chunks),
         {{"CRNG", offsets(ehb_chunks)[2], "ignored", "registers past the palette", "up", 20, 40,
           f(8, 75), 0}}},
        {"an animation",
         anim,
         {{"CRNG", anim_at[2], "active", "", "down", 1, 2, f(1, 30), 0},
          {"CRNG", anim_at[4], "active", "", "up", 4, 6, f(1, 60), 0}}},
    };
    // For each case, every field of every listed range must match the expected list.
    for (const description_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = described(c.file);
        ASSERT_EQ(got.size(), c.ranges.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const described_range &g = got[i], &w = c.ranges[i];
            EXPECT_EQ(g.chunk, w.chunk);
            EXPECT_EQ(g.offset, w.offset);
            EXPECT_EQ(g.state, w.state);
            EXPECT_EQ(g.why, w.why);
            EXPECT_EQ(g.direction, w.direction);
            EXPECT_EQ(g.low, w.low);
            EXPECT_EQ(g.high, w.high);
            EXPECT_EQ(g.step, w.step);
            EXPECT_EQ(g.cells, w.cells);
        }
        // The report names them as chunks it does not read, as it always has.
        std::string plain = report_of(renamed(c.file));
        for (const char* id : {"CRNG", "CCRT", "DRNG"}) {
            // The renamed form: the ID's first three letters followed by 'x'.
            const std::string other = std::string(id, 3) + "x";
            // Replaces every occurrence, since a file can hold several ranges with the same ID.
            for (std::size_t p; (p = plain.find(other)) != std::string::npos;)
                plain.replace(p, 4, id);
        }
        // The real report must equal that text, so reading ranges adds no report lines.
        EXPECT_EQ(report_of(c.file), plain);
        // A CRNG's data is 8 bytes, as this line shows.
        EXPECT_THAT(report_of(c.file),
                    testing::HasSubstr("Unknown Chunk!  CRNG\n--> Size  :  8\n"));
    }
}

} // namespace

namespace {

// ---- PNG and BMP frames, and what --cycle leaves as it was --------------------

celflip::convert_options with_format(celflip::output_format format, bool cycle) {
    // Like cycling(), except that --cycle can be switched off, so the same format can be compared
    // with and without it.
    celflip::convert_options o;
    o.format = format;
    o.cycle = cycle;
    return o;
}

TEST(CycleFiles, PngAndBmpFramesAreTheApngsFrames) {
    CELFLIP_SKIP_WITHOUT_PNG();
    // The "two rates" picture, whose loop has 120 frames.
    const byte_vec file =
        fixture::ranged_picture_file(picture(4, 16, {crng(16384, on, 2, 4), crng(5120, on, 8, 9)}));
    const auto apng = fixture::read_apng(
        fixture::convert_in_memory(file, cycling(celflip::output_format::apng)).files["pic.png"]);
    // The separate PNG and BMP outputs are measured against this APNG.
    ASSERT_EQ(apng.frames.size(), 120u);
    const auto pngs = fixture::convert_in_memory(file, cycling(celflip::output_format::png));
    const auto bmps = fixture::convert_in_memory(file, cycling(celflip::output_format::bmp));
    EXPECT_EQ(pngs.status, 0);
    EXPECT_EQ(bmps.status, 0);
    ASSERT_EQ(pngs.order.size(), apng.frames.size());
    ASSERT_EQ(bmps.order.size(), apng.frames.size());
    for (std::size_t j = 0; j < apng.frames.size(); ++j) {
        SCOPED_TRACE(j);
        // Frame files are numbered from 0 in write order.
        EXPECT_EQ(pngs.order[j], "pic" + std::to_string(j) + ".png");
        EXPECT_EQ(bmps.order[j], "pic" + std::to_string(j) + ".bmp");
        const auto png = fixture::read_apng(pngs.files.at(pngs.order[j]));
        ASSERT_EQ(png.frames.size(), 1u);
        EXPECT_EQ(png.frames[0].canvas, apng.frames[j].canvas);
        // Only frame 0 keeps the ranges: the others' indexes are turned already.
        EXPECT_EQ(png.chunk_data("crNg").empty(), j != 0);
        const auto& bmp = bmps.files.at(bmps.order[j]);
        long wrong = 0;
        // BMP has no alpha, so only RGB is compared, over the whole 16 × 4 picture.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) {
                const auto p = fixture::bmp_pixel(bmp, x, y);
                const auto q = fixture::rgba_at(apng.frames[j].canvas, 16, x, y);
                if (p != fixture::pixel{q.r, q.g, q.b}) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The report: the picture's lines, the cycle's, then the files'.
    auto lines = pngs.lines();
    EXPECT_EQ(lines.back(), "Finished IFF conversion!");
    // The 120th file is numbered 119, and it is the last one saved before the closing line.
    EXPECT_EQ(lines[lines.size() - 2], "Saving as  pic119.png ...");
    EXPECT_THAT(lines, testing::Contains("Colour cycling: 2 ranges, 120 frames (1.6 s)"));
}

// A picture that does not cycle is written as without --cycle, after a line
// saying why; an animation converts as without --cycle, its report
// unchanged.
TEST(CycleFiles, StillPicturesAndAnimationsAreWrittenAsWithoutCycle) {
    // An animation whose first frame holds a range that would cycle a picture.
    std::vector<byte_vec> frames;
    // Three frames, each filled with one value (1, 2 or 3).
    for (std::uint32_t v : {1u, 2u, 3u})
        frames.push_back(fixture::planar_from_values(16, 2, 4, std::vector<std::uint32_t>(32, v)));
    std::vector<byte_vec> forms{fixture::form(
        "ILBM", {fixture::bmhd(16, 2, 4), fixture::cmap(fixture::numbered_colours(16)),
                 crng(8192, on, 1, 3), fixture::body(fixture::byterun1_rows(frames[0], 2))})};
    // Each DLTA is built from two frames back, the first frame standing in for n = 1, as
    // double-buffered ANIM deltas are.
    for (std::size_t n = 1; n < frames.size(); ++n)
        forms.push_back(fixture::form(
            "ILBM", {fixture::anhd(5), fixture::dlta(fixture::delta5(frames[n >= 2 ? n - 2 : 0],
                                                                     frames[n], 16, 2, 4))}));
    const byte_vec anim = fixture::form("ANIM", forms);
    struct still_case {
        const char* name;
        byte_vec file;
        const char* line; // after the picture's lines; null for none
    };
    const std::vector<still_case> cases{
        {"no range", fixture::ranged_picture_file(picture(4, 16, {})),
         "No colour cycling to play: no range cycles"},
        {"a damaged range", fixture::ranged_picture_file(picture(4, 16, {crng(192, 0xFFFD, 0, 9)})),
         "No colour cycling to play: no range cycles"},
        {"a range no pixel shows",
         fixture::ranged_picture_file(picture(4, 8, {crng(8192, on, 9, 12)})),
         "No colour cycling to play: no pixel shows a colour its ranges turn"},
        {"a HAM picture without ranges", fixture::ranged_picture_file(picture(6, 64, {}, camg_ham)),
         "No colour cycling to play: no range cycles"},
        {"an animation", anim, nullptr},
    };
    for (const still_case& c : cases) {
        for (const auto format : {celflip::output_format::bmp, celflip::output_format::png,
                                  celflip::output_format::apng}) {
            // PNG and APNG cases run only when PNG support was built in.
            if (format != celflip::output_format::bmp && !celflip::png_available()) continue;
            SCOPED_TRACE(std::string(c.name) + ", format " +
                         std::to_string(static_cast<int>(format)));
            // The same file is converted without and with --cycle; the files and status must be
            // the same.
            const auto plain = fixture::convert_in_memory(c.file, with_format(format, false));
            const auto cycle = fixture::convert_in_memory(c.file, with_format(format, true));
            EXPECT_EQ(cycle.status, plain.status);
            EXPECT_EQ(cycle.order, plain.order);
            EXPECT_EQ(cycle.files, plain.files);
            auto lines = plain.lines();
            // The reason line must come just before the first "Allocating" line. If no line starts
            // that way, find_if returns the end and the reason goes last.
            if (c.line) {
                const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                    return l.starts_with("Allocating");
                });
                lines.insert(at, c.line);
            }
            EXPECT_EQ(cycle.lines(), lines);
        }
    }
}

// ---- GrafX2's crNg in still PNGs -------------------------------------------------

TEST(StillPng, KeepsTheRangesInGrafx2sChunk) {
    // Skips the test when the build has no PNG support.
    CELFLIP_SKIP_WITHOUT_PNG();
    const std::vector<byte_vec> ranges{crng(2560, on, 3, 7), crng(5120, down, 8, 15),
                                       crng(2560, 0, 1, 2), ccrt(1, 9, 10, 0, 100000)};
    // The expected crNg payload: one record per range, in chunk order. The inactive CRNG produces
    // no record, so four ranges give three records.
    const byte_vec records{0x0A, 0x00, 0x00, 0x01, 3, 7,   // as stored
                           0x14, 0x00, 0x00, 0x03, 8, 15,  // reverse
                           0x0A, 0xAB, 0x00, 0x03, 9, 10}; // a CCRT's rate; inactive left out
    ranged_picture keyed = picture(4, 16, ranges);
    keyed.masking = 2;
    struct chunk_case {
        const char* name;
        byte_vec file;
        byte_vec data; // empty: no crNg
    };
    // A HAM picture's PNG has no palette, and it gets no crNg even though it holds ranges.
    const std::vector<chunk_case> cases{
        {"a palette picture", fixture::ranged_picture_file(picture(4, 16, ranges)), records},
        {"with a transparent colour", fixture::ranged_picture_file(keyed), records},
        {"without ranges", fixture::ranged_picture_file(picture(4, 16, {})), {}},
        {"HAM (no palette in the PNG)",
         fixture::ranged_picture_file(picture(6, 64, ranges, camg_ham)),
         {}},
    };
    for (const chunk_case& c : cases) {
        for (const auto format : {celflip::output_format::png, celflip::output_format::apng}) {
            SCOPED_TRACE(std::string(c.name) +
                         (format == celflip::output_format::png ? ", png" : ", apng"));
            const auto r = fixture::convert_in_memory(c.file, with_format(format, false));
            ASSERT_EQ(r.order.size(), 1u);
            const auto png = fixture::read_apng(r.files.at(r.order[0]));
            ASSERT_TRUE(png.ok);
            EXPECT_EQ(png.chunk_data("crNg"), c.data);
            // Without a crNg there is no position to check.
            if (c.data.empty()) continue;
            // After PLTE, before IDAT.
            const auto where = [&](const char* type) {
                // A missing type gives the list's size, which would fail the order checks below.
                return std::find(png.chunks.begin(), png.chunks.end(), type) - png.chunks.begin();
            };
            // The chunk must follow PLTE and precede IDAT.
            EXPECT_LT(where("PLTE"), where("crNg"));
            EXPECT_LT(where("crNg"), where("IDAT"));
        }
    }
    // The C API's PNG of a still picture keeps them too.
    const byte_vec file = fixture::ranged_picture_file(picture(4, 16, ranges));
    celflip_options options;
    celflip_options_init(&options);
    // INDEXED8 keeps palette indexes, so the written PNG has a palette for the ranges to refer to.
    options.format = CELFLIP_INDEXED8;
    celflip_decoder* d = nullptr;
    ASSERT_EQ(celflip_open(file.data(), file.size(), &options, &d), CELFLIP_OK);
    celflip_frame frame;
    ASSERT_EQ(celflip_next_frame(d, &frame), CELFLIP_OK);
    byte_vec png;
    // The writer appends every block it is handed to png, through the context pointer, and returns
    // 1.
    ASSERT_EQ(celflip_write_png(
                  d, &frame,
                  [](void* context, const uint8_t* data, size_t size) {
                      auto* out = static_cast<byte_vec*>(context);
                      out->insert(out->end(), data, data + size);
                      return 1;
                  },
                  &png),
              CELFLIP_OK);
    celflip_close(d);
    // The C API's still PNG must carry the same records as the command line's.
    EXPECT_EQ(fixture::read_apng(png).chunk_data("crNg"), records);
}

// ---- --speed on an animation's APNG ------------------------------------------------

TEST(CycleSpeed, EveryTimeOfAnAnimationIsScaled) {
    CELFLIP_SKIP_WITHOUT_PNG();
    const auto palette = fixture::numbered_colours(16);
    std::vector<byte_vec> frames;
    for (std::uint32_t v = 1; v <= 4; ++v)
        frames.push_back(fixture::planar_from_values(16, 2, 4, std::vector<std::uint32_t>(32, v)));
    // ANHD times 1 jiffy each; frame k of the APNG shows for frame k + 1's time.
    const byte_vec anim = fixture::anim5(16, 2, 4, palette, frames);
    struct speed_case {
        fraction speed;
        std::vector<celflip::frame_delay> delays;
    };
    // Each delay is 1/60 s divided by the speed. For example, 1/60 ÷ 7/1000 = 1000/420 = 50/21 s.
    const std::vector<speed_case> cases{
        {f(1, 1), {{1, 60}, {1, 60}, {1, 60}, {1, 60}}},
        {f(2, 1), {{1, 120}, {1, 120}, {1, 120}, {1, 120}}},
        {f(1, 2), {{1, 30}, {1, 30}, {1, 30}, {1, 30}}},
        // 1/60 s at 0.007 times the speed: 50/21 s, exact in 16 bits.
        {f(7, 1000), {{50, 21}, {50, 21}, {50, 21}, {50, 21}}},
        // At 999.999 times: 1000/59999940 s each, aimed at the exact ends.
        {f(999999, 1000), {{1, 65535}, {1, 65535}, {1, 65535}, {1, 65535}}},
    };
    for (const speed_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed.num) + "/" + std::to_string(c.speed.den));
        celflip::convert_options o = with_format(celflip::output_format::apng, false);
        o.speed = c.speed;
        // Converted without --cycle: the speed applies to the animation's own frame times.
        const auto r = fixture::convert_in_memory(anim, o, "a.anim");
        const auto apng = fixture::read_apng(r.files.at("a.png"));
        ASSERT_EQ(apng.frames.size(), c.delays.size());
        for (std::size_t k = 0; k < c.delays.size(); ++k) {
            EXPECT_EQ(apng.frames[k].delay_num, c.delays[k].num) << k;
            EXPECT_EQ(apng.frames[k].delay_den, c.delays[k].den) << k;
        }
    }
}

// ---- the C API's cycle calls ---------------------------------------------------------

TEST(CycleApi, MisuseAndPicturesItDoesNotHoldEndInAStatus) {
    // A 16-register picture with one active range over registers 4 to 7, at 1/30 s per step.
    const byte_vec file = fixture::ranged_picture_file(picture(4, 16, {crng(8192, on, 4, 7)}));
    celflip_decoder* d = nullptr;
    ASSERT_EQ(celflip_open(file.data(), file.size(), nullptr, &d), CELFLIP_OK);
    const celflip_cycle* cycle = nullptr;
    std::uint8_t palette[768];
    celflip_frame frame;
    // Before the decoder has read its input, and before a plan.
    EXPECT_EQ(celflip_cycle_plan(d, nullptr, &cycle), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(cycle, nullptr);
    // Sampling before a plan exists is refused as well.
    EXPECT_EQ(celflip_cycle_palette_at(d, 0, 1, palette, nullptr), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_cycle_frame_at(d, 0, 1, CELFLIP_RGB24, &frame), CELFLIP_INVALID_ARGUMENT);
    // Drains the frames so that planning is allowed from here on.
    while (celflip_next_frame(d, &frame) == CELFLIP_OK) {
    }
    celflip_cycle_options bad;
    // Each lambda changes one field of the defaults to a value the plan must refuse.
    for (const auto change : std::vector<void (*)(celflip_cycle_options&)>{
             [](celflip_cycle_options& o) { o.clock_hz = 55; },
             [](celflip_cycle_options& o) { o.speed_num = 0; },
             [](celflip_cycle_options& o) { o.speed_den = 1000001; },
             [](celflip_cycle_options& o) { o.max_frames = 0; },
             [](celflip_cycle_options& o) { o.max_frames = 8192; },
         }) {
        celflip_cycle_options_init(&bad);
        change(bad);
        EXPECT_EQ(celflip_cycle_plan(d, &bad, &cycle), CELFLIP_INVALID_ARGUMENT);
    }
    // A null decoder or a null output pointer is refused.
    EXPECT_EQ(celflip_cycle_plan(nullptr, nullptr, &cycle), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_cycle_plan(d, nullptr, nullptr), CELFLIP_INVALID_ARGUMENT);
    // Null options plan with the defaults.
    ASSERT_EQ(celflip_cycle_plan(d, nullptr, &cycle), CELFLIP_OK);
    EXPECT_EQ(cycle->moves, 1);
    EXPECT_EQ(cycle->indexed, 1);
    // A bitmask of moving registers: registers 4 to 7 set bits 4 to 7 of byte 0.
    EXPECT_EQ(cycle->moving_registers[0], 0xF0);
    ASSERT_NE(cycle->values, nullptr);
    // Values follow the picture, i % 16, so pixel 5 holds 5.
    EXPECT_EQ(cycle->values[5], 5);
    // A zero denominator and a null palette are refused.
    EXPECT_EQ(celflip_cycle_palette_at(d, 0, 0, palette, nullptr), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_cycle_palette_at(d, 0, 1, nullptr, nullptr), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_cycle_frame_at(d, 1, 0, CELFLIP_RGB24, &frame), CELFLIP_INVALID_ARGUMENT);
    // 9 is not a pixel format the call accepts.
    EXPECT_EQ(celflip_cycle_frame_at(d, 0, 1, static_cast<celflip_pixel_format>(9), &frame),
              CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_cycle_frame_at(d, 0, 1, CELFLIP_RGB24, nullptr), CELFLIP_INVALID_ARGUMENT);
    // One step in: register 4 shows register 7's colour, in the palette and
    // through the map.
    std::uint8_t map[256];
    // At 1/30 s, one step in, the upward range has moved by one register, so the map sends
    // register 4 to 7.
    ASSERT_EQ(celflip_cycle_palette_at(d, 1, 30, palette, map), CELFLIP_OK);
    EXPECT_EQ(map[4], 7);
    // In these fixtures, register 7's red byte is 7.
    EXPECT_EQ(palette[3 * 4], 7);
    ASSERT_EQ(celflip_cycle_frame_at(d, 1, 30, CELFLIP_INDEXED8, &frame), CELFLIP_OK);
    EXPECT_EQ(frame.format, CELFLIP_INDEXED8);
    // Pixel 4 holds value 4 and is drawn through the map as 7.
    EXPECT_EQ(frame.pixels[4], 7);
    celflip_close(d);

    // A true-colour picture and an animation: planned, still, not drawn.
    const auto still_reason = [](const byte_vec& bytes, const char* why) {
        celflip_decoder* decoder = nullptr;
        ASSERT_EQ(celflip_open(bytes.data(), bytes.size(), nullptr, &decoder), CELFLIP_OK);
        celflip_frame f;
        while (celflip_next_frame(decoder, &f) == CELFLIP_OK) {
        }
        const celflip_cycle* c = nullptr;
        ASSERT_EQ(celflip_cycle_plan(decoder, nullptr, &c), CELFLIP_OK);
        EXPECT_EQ(c->moves, 0);
        EXPECT_STREQ(c->still_reason, why);
        EXPECT_EQ(c->values, nullptr);
        EXPECT_EQ(celflip_cycle_frame_at(decoder, 0, 1, CELFLIP_RGB24, &f), CELFLIP_UNSUPPORTED);
        celflip_close(decoder);
    };
    // 24 planes make a true-colour picture. Its pixels are not register values, so the range turns
    // nothing.
    ranged_picture deep = picture(24, 16, {crng(8192, on, 4, 7)});
    deep.values.assign(64, 0x123456);
    still_reason(fixture::ranged_picture_file(deep), "no range cycles");
    std::vector<byte_vec> frames(
        2, fixture::planar_from_values(16, 2, 4, std::vector<std::uint32_t>(32, 1)));
    // An animation is planned but never cycled.
    still_reason(fixture::anim5(16, 2, 4, fixture::numbered_colours(16), frames), "an animation");
}

} // namespace

namespace {

// ---- the real pictures ------------------------------------------------------------

TEST(CycleCorpus, ApngTimesAddUpToTheLoopAndFrameZeroIsTheStillPicture) {
    CELFLIP_SKIP_WITHOUT_PNG();
    namespace fs = std::filesystem;
    // The same corpus folder used by the corpus tests.
    const fs::path corpus = fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> moving;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".iff") continue;
        SCOPED_TRACE(name);
        const byte_vec file = fixture::read_file(entry.path());
        // Each .iff file is converted to a cycling APNG, whether or not it has ranges.
        const auto r = fixture::convert_in_memory(file, cycling(celflip::output_format::apng));
        EXPECT_EQ(r.status, 0) << r.report;
        // Planned with default options, as the conversion was.
        const planned plan(file);
        ASSERT_EQ(plan.status, CELFLIP_OK);
        // A file with nothing moving must say why in its report, and it is not checked further.
        if (!plan.cycle->moves) {
            EXPECT_THAT(r.report, testing::HasSubstr("No colour cycling to play: "));
            continue;
        }
        moving.push_back(name);
        const auto apng = fixture::read_apng(r.files.at("pic.png"));
        ASSERT_TRUE(apng.ok);
        ASSERT_EQ(apng.frames.size(), plan.cycle->frame_count);
        // With the default frame cap, no corpus loop is expected to be cut.
        ASSERT_FALSE(plan.cycle->cut);
        EXPECT_EQ(written_total(apng), f(plan.cycle->period_num, plan.cycle->period_den));
        EXPECT_EQ(apng.frames[0].canvas, fixture::read_png(still_png(file)).rgba);
        // Drawn through the register map, the frames show the rules' palette
        // at the middle of their spans (a dozen of each loop, first and last
        // among them: the fixtures above check every frame).
        ASSERT_EQ(apng.colour_type, 3);
        const auto at = middles(apng);
        const std::size_t pixels = apng.frames[0].canvas.size() / 4;
        std::vector<std::size_t> sampled;
        // Twelve evenly spread frames, k · (n - 1) / 11 for k from 0 to 11. For 120 frames these
        // are 0, 10, 21, … 119, so the first and last are always included.
        for (std::size_t k = 0; k < 12; ++k) sampled.push_back(k * (apng.frames.size() - 1) / 11);
        for (const std::size_t j : sampled) {
            const std::vector<std::uint8_t> palette = plan.palette_at(at[j]);
            long wrong = 0;
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint8_t* got = apng.frames[j].canvas.data() + 4 * i;
                // The plan's values give each pixel's register. Its colour comes from the palette
                // at the frame's middle, and transparent pixels are skipped.
                const std::uint8_t* want = palette.data() + 3 * plan.cycle->values[i];
                if (got[3] != 0 && !std::equal(want, want + 3, got)) ++wrong;
            }
            ASSERT_EQ(wrong, 0) << "frame " << j;
        }
    }
    // Directory order is not fixed, so the names are sorted before comparison.
    std::sort(moving.begin(), moving.end());
    // Exactly these corpus pictures must cycle; any other file must report why it does not.
    EXPECT_EQ(moving, (std::vector<std::string>{"Amiga-ball.iff", "Amiga4ever-txt.iff",
                                                "RaytracedHiRes.iff", "RaytracedLoRes.iff",
                                                "animbrushes-ex.iff", "cycles.iff",
                                                "fill-wrap-comp-ex.iff", "king_tut.iff", "logo.iff",
                                                "pipe_brush.iff", "skyline.iff", "skywave4.iff"}));
}

} // namespace
