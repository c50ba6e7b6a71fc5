// Whole animations through the converter. Random frame sequences are written
// as FORM ANIMs with every supported delta coding, alone and mixed, with BODY
// frames and refused frames between them; every frame must come out as the
// same picture converted as a still, and as ffmpeg decodes it wherever ffmpeg
// reads the format the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decode/delta.h"
#include "support/anim_encoders.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;

using fixture::describe;
using fixture::shape;

// How a frame after the first is stored: the ANHD fields and the encoder of
// its DLTA, which gets the picture the delta applies to and the new one.
// Method 0 is a BODY frame.
using encoder = std::function<byte_vec(const byte_vec&, const byte_vec&, const shape&)>;

struct coding {
    const char* name;
    int method;
    std::uint32_t bits;
    int interleave;
    encoder encode;
};

void PrintTo(const coding& c, std::ostream* os) {
    *os << c.name;
}

using V = const byte_vec&;

// Method 5 with the XOR bit: the changed bytes carry old ^ new.
byte_vec delta5_xor(V before, V after, const shape& s) {
    byte_vec flips(after.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        flips[i] = static_cast<std::uint8_t>(before[i] ^ after[i]);
    return fixture::delta5(byte_vec(after.size(), 0), flips, s.width, s.height, s.planes);
}

// Interleave 0 and 2 both mean two frames back; some codings write one, some
// the other.
std::vector<coding> delta_codings() {
    return {
        {"short", celflip::delta_method_short, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta3(b, a, s.width, s.height, s.planes);
         }},
        {"byte_vertical", celflip::delta_method_byte_vertical, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta5(b, a, s.width, s.height, s.planes);
         }},
        // As DPaint stores anim brushes: XOR, each delta on the previous frame.
        {"byte_vertical_xor_brush", celflip::delta_method_byte_vertical, celflip::anhd_bit_xor, 1,
         delta5_xor},
        {"lists_word", celflip::delta_method_vertical_lists, 0, 2,
         [](V b, V a, const shape& s) {
             return fixture::delta7(b, a, s.width, s.height, s.planes, false);
         }},
        {"lists_long", celflip::delta_method_vertical_lists, celflip::anhd_bit_long_data, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta7(b, a, s.width, s.height, s.planes, true);
         }},
        {"inline_word", celflip::delta_method_vertical_inline, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta8(b, a, s.width, s.height, s.planes, false);
         }},
        {"inline_long", celflip::delta_method_vertical_inline, celflip::anhd_bit_long_data, 2,
         [](V b, V a, const shape& s) {
             return fixture::delta8(b, a, s.width, s.height, s.planes, true);
         }},
        {"sculpt_store", celflip::delta_method_sculpt, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_j(b, a, s.width, s.height, s.planes, false);
         }},
        {"sculpt_xor", celflip::delta_method_sculpt, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_j(b, a, s.width, s.height, s.planes, true);
         }},
        {"method_l", celflip::delta_method_l, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_l(b, a, s.width, s.height, s.planes);
         }},
        {"long_offset_lists", celflip::delta_method_long_offset_lists, 0, 0,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, true, false);
         }},
        {"long_offset_lists_xor", celflip::delta_method_long_offset_lists, celflip::anhd_bit_xor, 2,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, true, true);
         }},
        {"short_offset_lists", celflip::delta_method_short_offset_lists, 0, 2,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, false, false);
         }},
        // XOR on the previous frame, as anim brushes are stored.
        {"short_offset_lists_xor", celflip::delta_method_short_offset_lists, celflip::anhd_bit_xor,
         1,
         [](V b, V a, const shape& s) {
             return fixture::delta_offset_lists(b, a, s.width, s.height, s.planes, false, true);
         }},
    };
}

const coding body_frame{"body", celflip::delta_method_body, 0, 0, nullptr};

// Widths below, at and above multiples of 16 (remainders 1 to 8 and 9 to 15
// both), narrow and wide for method J (320), odd word counts per row for
// method 8's half column.
const shape shapes[] = {
    {1, 1, 1},   {16, 5, 2},  {17, 7, 3},  {31, 12, 4}, {48, 9, 5},
    {100, 6, 8}, {64, 40, 6}, {320, 5, 3}, {329, 3, 2},
};

// ---- frames ----

// Changes some pixel values: a filled or noisy rectangle, a few pixels,
// everything, or nothing.
void mutate(std::vector<std::uint32_t>& values, const shape& s, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto colour = [&] { return static_cast<std::uint32_t>(rng() % (1u << s.planes)); };
    switch (pick(6)) {
    case 0:
        break;
    case 1:
    case 2: {
        const int x0 = pick(s.width), x1 = x0 + 1 + pick(s.width - x0);
        const int y0 = pick(s.height), y1 = y0 + 1 + pick(s.height - y0);
        const bool noise = pick(2) == 0;
        const std::uint32_t fill = colour();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                values[static_cast<std::size_t>(y) * s.width + x] = noise ? colour() : fill;
        break;
    }
    case 3:
    case 4:
        for (int n = 1 + pick(5); n > 0; --n) values[rng() % values.size()] = colour();
        break;
    default:
        for (auto& v : values) v = colour();
    }
}

std::vector<byte_vec> frame_sequence(const shape& s, unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> values(static_cast<std::size_t>(s.width) * s.height);
    for (auto& v : values) v = rng() % (1u << s.planes);
    std::vector<byte_vec> frames;
    for (int f = 0; f < count; ++f) {
        if (f > 0) mutate(values, s, rng);
        frames.push_back(fixture::planar_from_values(s.width, s.height, s.planes, values));
    }
    return frames;
}

// ---- animations ----

// The ANHD fields and DLTA data of a frame (frame 0 and BODY frames:
// method 0, no data).
struct written_frame {
    int method = celflip::delta_method_body;
    std::uint32_t bits = 0;
    int interleave = 0;
    byte_vec data;
    std::size_t base = 0; // the frame whose picture the delta applies to
};

struct animation {
    shape s;
    std::vector<fixture::colour> palette;
    bool with_camg = false;
    byte_vec file;
    std::vector<written_frame> written;
    std::vector<byte_vec> shown; // the planar picture of every frame
};

// Methods other than those of delta_codings, and methods d and e with the
// interlace bit, are refused.
bool refused(const coding& c) {
    const auto known = delta_codings();
    const bool offset_lists = c.method == celflip::delta_method_long_offset_lists ||
                              c.method == celflip::delta_method_short_offset_lists;
    if (offset_lists && (c.bits & celflip::anhd_bit_interlace) != 0) return true;
    return c.method != celflip::delta_method_body &&
           std::none_of(known.begin(), known.end(),
                        [&](const coding& k) { return k.method == c.method; });
}

byte_vec packed_body(const byte_vec& planar, const shape& s) {
    return fixture::body(
        fixture::byterun1_rows(planar, static_cast<std::size_t>(fixture::row_bytes(s.width))));
}

// Frame 0 is a picture (BMHD, CMAP, maybe CAMG, ANHD 0, BODY), or, with
// `opening`, a delta of that coding on a blank picture; frame n is stored
// with hows[n - 1]. The deltas are made against the buffer a player applies
// them to: two buffers taking the frames in turn, both holding frame 0 at the
// start, a delta of interleave 1 going on a copy of the previous frame, a
// BODY filling both buffers, and a refused frame leaving its buffer as it was.
animation build(const shape& s, const std::vector<byte_vec>& frames,
                const std::vector<const coding*>& hows, bool with_camg,
                const coding* opening = nullptr) {
    animation a{s, fixture::ramp_palette(1 << s.planes), with_camg, {}, {}, {}};
    std::vector<byte_vec> first{fixture::bmhd(s.width, s.height, s.planes),
                                fixture::cmap(a.palette)};
    if (with_camg) first.push_back(fixture::camg(0x8000)); // high resolution: no colour effect
    if (opening == nullptr) {
        first.push_back(fixture::anhd(celflip::delta_method_body));
        first.push_back(packed_body(frames[0], s));
        a.written.push_back({});
    } else {
        byte_vec data = opening->encode(byte_vec(frames[0].size(), 0), frames[0], s);
        first.push_back(fixture::anhd(opening->method, 1, opening->interleave, opening->bits));
        first.push_back(fixture::dlta(data));
        a.written.push_back({opening->method, opening->bits, opening->interleave, data, 0});
    }
    std::vector<byte_vec> forms{fixture::form("ILBM", first)};
    a.shown.push_back(frames[0]);
    byte_vec buffers[2] = {frames[0], frames[0]};
    std::size_t holds[2] = {0, 0}; // the frame each buffer holds
    for (std::size_t n = 1; n < frames.size(); ++n) {
        const coding& how = *hows.at(n - 1);
        const std::size_t mine = n % 2, other = 1 - mine;
        if (how.method == celflip::delta_method_body) {
            forms.push_back(
                fixture::form("ILBM", {fixture::anhd(how.method), packed_body(frames[n], s)}));
            a.written.push_back({how.method, 0, 0, {}, n});
            buffers[0] = buffers[1] = frames[n];
            holds[0] = holds[1] = n;
            a.shown.push_back(frames[n]);
            continue;
        }
        if (how.interleave == 1) {
            buffers[mine] = buffers[other];
            holds[mine] = holds[other];
        }
        byte_vec data = how.encode(buffers[mine], frames[n], s);
        forms.push_back(fixture::form(
            "ILBM", {fixture::anhd(how.method, 1, how.interleave, how.bits), fixture::dlta(data)}));
        a.written.push_back({how.method, how.bits, how.interleave, std::move(data), holds[mine]});
        if (!refused(how)) {
            buffers[mine] = frames[n];
            holds[mine] = n;
        }
        a.shown.push_back(buffers[mine]);
    }
    a.file = fixture::form("ANIM", forms);
    return a;
}

std::string frame_name(const std::string& stem, std::size_t n) {
    return stem + std::to_string(n) + ".bmp";
}

// Every frame file, in order, equals the file of its picture converted alone.
void expect_frames_are_the_stills(const animation& a, const fixture::captured& c) {
    ASSERT_EQ(c.order.size(), a.shown.size()) << c.report;
    for (std::size_t n = 0; n < a.shown.size(); ++n) {
        ASSERT_EQ(c.order[n], frame_name("a", n));
        const auto still =
            fixture::convert_in_memory(fixture::ilbm(a.s.width, a.s.height, a.s.planes, a.palette,
                                                     a.shown[n], 1, 0x8000, a.with_camg),
                                       "s.iff");
        ASSERT_EQ(still.status, 0);
        ASSERT_TRUE(c.files.at(frame_name("a", n)) == still.files.at("s0.bmp")) << "frame " << n;
    }
}

// ---- round trips ----

std::vector<animation> single_coding_animations(const coding& how, unsigned seeds) {
    std::vector<animation> out;
    for (const shape& s : shapes)
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            const auto frames = frame_sequence(s, seed * 131 + static_cast<unsigned>(s.width), 8);
            out.push_back(build(s, frames, std::vector<const coding*>(frames.size() - 1, &how),
                                seed % 2 == 0));
        }
    return out;
}

class AnimRoundTrip : public testing::TestWithParam<coding> {};

TEST_P(AnimRoundTrip, EveryFrameComesOutAsTheSamePictureStillWould) {
    for (const auto& a : single_coding_animations(GetParam(), 2)) {
        SCOPED_TRACE(describe(a.s));
        const auto c = fixture::convert_in_memory(a.file, "a.anim");
        EXPECT_EQ(c.status, 0) << c.report;
        expect_frames_are_the_stills(a, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, AnimRoundTrip, testing::ValuesIn(delta_codings()),
                         [](const testing::TestParamInfo<coding>& info) {
                             return std::string(info.param.name);
                         });

// ---- frames of several kinds in one animation ----

// Every ANHD decides its own frame: any method, bits and interleave, or a
// BODY. With two_back_only, every delta goes two frames back, the one way in
// which ffmpeg reads a mix of methods alike (see ffmpeg_reads_alike).
std::vector<animation> mixed_animations(bool two_back_only) {
    std::vector<coding> pool{body_frame};
    for (const auto& c : delta_codings()) {
        if (c.interleave != 1) pool.push_back(c);
        if (two_back_only) continue;
        coding on_previous = c; // the same coding on the previous frame
        on_previous.interleave = 1;
        pool.push_back(on_previous);
    }
    std::vector<animation> out;
    for (const shape& s : shapes)
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed * 1009 + static_cast<unsigned>(s.width) +
                             (two_back_only ? 7 : 0));
            const auto frames = frame_sequence(s, static_cast<unsigned>(rng()), 12);
            std::vector<const coding*> hows;
            for (std::size_t n = 1; n < frames.size(); ++n)
                hows.push_back(&pool[rng() % pool.size()]);
            out.push_back(build(s, frames, hows, seed == 2));
        }
    return out;
}

TEST(AnimConvert, MixedMethodsInterleavesAndBodyFrames) {
    for (const auto& a : mixed_animations(false)) {
        SCOPED_TRACE(describe(a.s));
        const auto c = fixture::convert_in_memory(a.file, "a.anim");
        EXPECT_EQ(c.status, 0) << c.report;
        expect_frames_are_the_stills(a, c);
    }
}

// A BODY in a later frame fills both buffers, so the next two deltas are made
// against it, whichever frame parity it has (3 is odd, 6 even).
animation body_frames_between_deltas() {
    static const coding vertical = delta_codings()[1];
    const auto frames = frame_sequence({40, 9, 4}, 9, 9);
    return build({40, 9, 4}, frames,
                 {&vertical, &vertical, &body_frame, &vertical, &vertical, &body_frame, &vertical,
                  &vertical},
                 false);
}

TEST(AnimConvert, BodyFramesBetweenDeltasRestartBothBuffers) {
    const auto a = body_frames_between_deltas();
    ASSERT_EQ(a.written[4].base, 3u);
    ASSERT_EQ(a.written[5].base, 3u);
    const auto c = fixture::convert_in_memory(a.file, "a.anim");
    EXPECT_EQ(c.status, 0) << c.report;
    expect_frames_are_the_stills(a, c);
}

// The first FORM may hold a delta instead of a BODY: it applies to a blank
// picture, and the frames after it to the picture it makes.
TEST(AnimConvert, FirstFrameAsADeltaOnABlankPicture) {
    const shape s{48, 7, 3};
    const auto frames = frame_sequence(s, 21, 5);
    for (const auto& how : delta_codings()) {
        SCOPED_TRACE(how.name);
        const auto a =
            build(s, frames, std::vector<const coding*>(frames.size() - 1, &how), false, &how);
        const auto c = fixture::convert_in_memory(a.file, "a.anim");
        EXPECT_EQ(c.status, 0) << c.report;
        expect_frames_are_the_stills(a, c);
    }
}

// A frame with a method the converter does not read stays as its buffer was; the numbering goes on,
// the frames after it decode against the right buffers, and the run ends with status 1.
TEST(AnimConvert, RefusedFramesKeepTheirBufferAndTheFramesAfterThemDecode) {
    const coding vertical = delta_codings()[1];
    const struct {
        int method, interleave;
        const char* line;
        std::uint32_t bits = 0;
    } cases[] = {
        {1, 0, "Unsupported delta method 1"},
        {2, 0, "Unsupported delta method 2"},
        {4, 0, "Unsupported delta method 4"},
        {6, 0, "Unsupported delta method 6"},
        {102, 0, "Unsupported delta method 102"},
        {100, 0, "Unsupported delta method 100 with the interlace bit",
         celflip::anhd_bit_interlace},
        {101, 0, "Unsupported delta method 101 with the interlace bit",
         celflip::anhd_bit_interlace | celflip::anhd_bit_xor},
    };
    const shape s{33, 6, 3};
    const auto frames = frame_sequence(s, 4, 7);
    for (const auto& r : cases) {
        SCOPED_TRACE(r.line);
        const coding refused_frame{"refused", r.method, r.bits, r.interleave, vertical.encode};
        const auto a = build(
            s, frames, {&vertical, &vertical, &refused_frame, &vertical, &refused_frame, &vertical},
            false);
        ASSERT_EQ(a.shown[3], frames[1]); // frame 3 keeps frame 1
        const auto c = fixture::convert_in_memory(a.file, "a.anim");
        EXPECT_EQ(c.status, 1);
        const auto lines = c.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), r.line), 2) << c.report;
        expect_frames_are_the_stills(a, c);
    }
}

// ---- against ffmpeg ----

// Whether ffmpeg reads an animation as its ANHDs say. Where it departs from
// the format, the animation is left out:
// - ffmpeg ignores the interleave: it keeps two buffers and applies each
//   delta to the one it did not show last, except that after a frame whose
//   bits are exactly 2 (an XOR anim brush) it does not switch buffers; so a
//   delta must go on the frame ffmpeg has in that buffer;
// - it XORs method-5 data only when the bits are exactly 2;
// - method 8, word data: it drops an op that needs exactly the last four
//   bytes of the data (a one-item uniq at the very end);
// - method 8, long data: where a row holds an odd number of words it reads
//   the op count and ops of the last (half) column as longs, not words;
// - method l: it counts offset rows in (width + 7) / 8 bytes rather than in
//   padded rows, which drifts when width % 16 is 1 to 8;
// - methods d and e: it never XORs their values (the XOR codings are not
//   compared at all);
// - method d in pictures of 16 pixels or narrower: the last two bytes of a
//   long value lie past the row, and ffmpeg writes them into the next plane's
//   row where they are to be dropped.
bool reads_xor_offset_lists(const coding& c) {
    return (c.method == celflip::delta_method_long_offset_lists ||
            c.method == celflip::delta_method_short_offset_lists) &&
           (c.bits & celflip::anhd_bit_xor) != 0;
}

bool ffmpeg_reads_alike(const animation& a) {
    const int words_per_row = fixture::row_bytes(a.s.width) / 2;
    const int width_rest = a.s.width % 16;
    std::size_t shown = 0, hidden = 0; // the frames in ffmpeg's two buffers
    for (std::size_t n = 1; n < a.written.size(); ++n) {
        const written_frame& w = a.written[n];
        if (w.method == celflip::delta_method_body) {
            shown = hidden = n;
            continue;
        }
        if (w.base != hidden) return false;
        if (w.bits == celflip::anhd_bit_xor)
            hidden = n;
        else
            hidden = std::exchange(shown, n);
        const bool long_data = (w.bits & celflip::anhd_bit_long_data) != 0;
        const bool ends_in_one_item_uniq = w.data.size() >= 4 &&
                                           w.data[w.data.size() - 4] == 0x80 &&
                                           w.data[w.data.size() - 3] == 0x01;
        switch (w.method) {
        case celflip::delta_method_byte_vertical:
            if ((w.bits & celflip::anhd_bit_xor) != 0 && w.bits != celflip::anhd_bit_xor)
                return false;
            break;
        case celflip::delta_method_vertical_inline:
            if (long_data ? words_per_row % 2 == 1 : ends_in_one_item_uniq) return false;
            break;
        case celflip::delta_method_l:
            if (width_rest >= 1 && width_rest <= 8) return false;
            break;
        case celflip::delta_method_long_offset_lists:
        case celflip::delta_method_short_offset_lists:
            if ((w.bits & celflip::anhd_bit_xor) != 0) return false;
            if (w.method == celflip::delta_method_long_offset_lists && words_per_row < 2)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// Animations of every coding, mixed ones and BODY frames between deltas, all
// converted by one run of ffmpeg; those it reads otherwise are left out, but
// every coding must have some left to compare.
TEST(AnimConvert, PixelsMatchFfmpegWhereItReadsTheFormatAlike) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    struct entry {
        std::string name;
        animation a;
    };
    std::vector<entry> compared;
    std::map<std::string, int> per_group;
    auto add = [&](const std::string& group, animation a) {
        per_group.emplace(group, 0);
        if (!ffmpeg_reads_alike(a)) return;
        ++per_group[group];
        compared.push_back({group + " " + describe(a.s), std::move(a)});
    };
    for (const auto& how : delta_codings())
        if (!reads_xor_offset_lists(how))
            for (auto& a : single_coding_animations(how, 1)) add(how.name, std::move(a));
    for (auto& a : mixed_animations(true)) add("mixed", std::move(a));
    add("body frames", body_frames_between_deltas());
    for (const auto& [group, count] : per_group) EXPECT_GT(count, 0) << group;

    std::vector<std::vector<fixture::ppm>> references;
    {
        const fixture::temp_dir work("anim");
        std::vector<fs::path> inputs;
        for (std::size_t i = 0; i < compared.size(); ++i) {
            inputs.push_back(work.path() / ("a" + std::to_string(i) + ".anim"));
            ASSERT_TRUE(fixture::write_file(inputs.back(), compared[i].a.file));
        }
        references = fixture::ffmpeg_frames(inputs, work.path() / "frames");
    }
    for (std::size_t i = 0; i < compared.size(); ++i) {
        SCOPED_TRACE(compared[i].name);
        const animation& a = compared[i].a;
        const auto c = fixture::convert_in_memory(a.file, "a.anim");
        ASSERT_EQ(references[i].size(), c.order.size());
        for (std::size_t n = 0; n < c.order.size(); ++n) {
            ASSERT_EQ(references[i][n].width, a.s.width);
            ASSERT_EQ(references[i][n].height, a.s.height);
            EXPECT_EQ(fixture::differing_pixels(c.files.at(frame_name("a", n)), references[i][n]),
                      0)
                << "frame " << n;
        }
    }
}

} // namespace
