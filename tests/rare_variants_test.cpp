// The rarer ways real files store a picture: the vertical runs of BMHD
// compression 2 (VDAT), a BODY whose size was never filled in, and palette
// files that hold a colour map and no picture. Each variant is checked against
// the same pixels stored the plain way (ByteRun1, sizes filled in), and the
// VDAT palette pictures against ffmpeg as well.
//
// Left out of the ffmpeg comparison, because it reads them otherwise:
// - HAM, more than 8 planes and mask planes: ffmpeg decodes compression 2 only
//   for pictures it draws with a palette, and refuses the others;
// - VDATs of odd size: ffmpeg reads the VDATs one after another without their
//   sizes, so a pad byte puts it out of step (the encoder makes them even).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode/body_vertical.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/rare_writers.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using testing::ElementsAre;
using testing::HasSubstr;

// ---- the VDAT decoder ----

struct vdat_shape {
    int width, height, planes;
    std::size_t at(int plane, int y, int column) const {
        return (static_cast<std::size_t>(y) * planes + plane) * fixture::row_bytes(width) + column;
    }
    std::size_t planar_bytes() const {
        return static_cast<std::size_t>(fixture::row_bytes(width)) * height * planes;
    }
};

byte_vec word_data(std::initializer_list<std::uint16_t> words) {
    byte_vec out;
    for (auto w : words) fixture::put_be16(out, w);
    return out;
}

void put_word(byte_vec& buf, const vdat_shape& s, int plane, int y, int column, std::uint16_t w) {
    buf[s.at(plane, y, column)] = static_cast<std::uint8_t>(w >> 8);
    buf[s.at(plane, y, column) + 1] = static_cast<std::uint8_t>(w);
}

TEST(VerticalBody, EachCommandFillsDownTheColumnsOfItsPlane) {
    const vdat_shape s{32, 3, 2}; // two word columns of three rows a plane
    // Plane 0: two words (0), a counted run (1), one word (-1), then a run of
    // 2 of which only one fits; the command after it is never reached.
    // Plane 1: a run (3) that goes on into the next column, then commands
    // that run out with the plane not full: the rest keeps its value.
    byte_vec body = fixture::vdat(byte_vec{0x00, 0x01, 0xFF, 0x02, 0x05},
                                  word_data({2, 0xAAAA, 0xBBBB, 2, 0xCCCC, 0xDDDD, 0xEEEE}));
    fixture::append(body, fixture::vdat(byte_vec{0x04}, word_data({0x1234})));
    byte_vec want(s.planar_bytes(), 0x5C);
    put_word(want, s, 0, 0, 0, 0xAAAA);
    put_word(want, s, 0, 1, 0, 0xBBBB);
    put_word(want, s, 0, 2, 0, 0xCCCC);
    put_word(want, s, 0, 0, 2, 0xCCCC);
    put_word(want, s, 0, 1, 2, 0xDDDD);
    put_word(want, s, 0, 2, 2, 0xEEEE);
    for (int y = 0; y < 3; ++y) put_word(want, s, 1, y, 0, 0x1234);
    put_word(want, s, 1, 0, 2, 0x1234);
    byte_vec got(s.planar_bytes(), 0x5C);
    const auto r =
        celflip::decode_body_vertical(body, got, {}, {s.width, s.height, s.planes, false});
    EXPECT_TRUE(r.status.ok()) << celflip::describe(r.status);
    EXPECT_EQ(r.vdats, 2);
    EXPECT_EQ(got, want);
}

TEST(VerticalBody, OddVdatsArePaddedAndTheMaskPlaneHasItsOwnBuffer) {
    const vdat_shape s{16, 2, 1};
    // An odd VDAT (3 command bytes) and its pad byte, then the mask's VDAT.
    byte_vec body = fixture::vdat(byte_vec{0xFF, 0xFF, 0x09}, word_data({0x0102, 0x0304}));
    ASSERT_EQ(body.size() % 2, 0u);
    fixture::append(body, fixture::vdat(byte_vec{0x02}, word_data({0xF00F})));
    byte_vec planar(s.planar_bytes(), 0), mask(4, 0);
    const auto r = celflip::decode_body_vertical(body, planar, mask, {s.width, s.height, 1, true});
    EXPECT_TRUE(r.status.ok()) << celflip::describe(r.status);
    EXPECT_EQ(r.vdats, 2);
    EXPECT_EQ(planar, (byte_vec{0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(mask, (byte_vec{0xF0, 0x0F, 0xF0, 0x0F}));
}

// Damage: the first fault with its plane (the mask plane is plane `planes`),
// and what was filled before it.
struct vdat_damage {
    const char* name;
    byte_vec body;
    celflip::decode_fault fault;
    const char* detail;
    int plane;
    byte_vec want; // the planar buffer afterwards, from all 0x11
};

TEST(VerticalBody, DamageFillsWhatItCanAndNamesTheFirstFault) {
    // Two planes of one word column, two rows.
    const auto early = celflip::decode_fault::ended_early, bad = celflip::decode_fault::malformed;
    const byte_vec good0 = fixture::vdat(byte_vec{0x02}, word_data({0xAAAA}));
    const byte_vec good1 = fixture::vdat(byte_vec{0x02}, word_data({0xBBBB}));
    auto then = [](byte_vec a, const byte_vec& b) {
        fixture::append(a, b);
        return a;
    };
    const byte_vec both{0xAA, 0xAA, 0xBB, 0xBB, 0xAA, 0xAA, 0xBB, 0xBB};
    const byte_vec first{0xAA, 0xAA, 0x11, 0x11, 0xAA, 0xAA, 0x11, 0x11};
    const byte_vec none(8, 0x11);
    byte_vec long_count = fixture::vdat(byte_vec{0x02}, word_data({0xBBBB}));
    long_count[9] = 0x09; // 7 command bytes in a VDAT of 5 bytes
    const std::vector<vdat_damage> cases{
        {"no BODY data", {}, early, celflip::vdat_missing, 0, none},
        {"the second VDAT missing", good0, early, celflip::vdat_missing, 1, first},
        {"another ID in place of the second", then(good0, fixture::chunk("XDAT", byte_vec(6, 0))),
         bad, celflip::vdat_missing, 1, first},
        {"a VDAT header cut short", then(good0, byte_vec{'V', 'D', 'A', 'T', 0, 0}), early,
         celflip::vdat_missing, 1, first},
        // The size says 8 bytes, the BODY holds 6: the runs there still count.
        {"a VDAT past the BODY",
         then(good0, byte_vec{'V', 'D', 'A', 'T', 0, 0, 0, 8, 0, 3, 2, 0xBB, 0xBB}), early,
         celflip::vdat_past_body, 1, both},
        {"a literal run cut short", fixture::vdat(byte_vec{0xFE}, word_data({0xCCCC})), early,
         celflip::vdat_data_past, 0, byte_vec{0xCC, 0xCC, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}},
        {"a counted run without its word", fixture::vdat(byte_vec{0x01}, word_data({2})), early,
         celflip::vdat_data_past, 0, none},
        {"a count of 1", then(byte_vec{'V', 'D', 'A', 'T', 0, 0, 0, 2, 0, 1}, good1), bad,
         celflip::vdat_count_too_small, 0,
         byte_vec{0x11, 0x11, 0xBB, 0xBB, 0x11, 0x11, 0xBB, 0xBB}},
        {"commands past the VDAT", then(good0, long_count), early, celflip::vdat_commands_past, 1,
         first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        byte_vec planar(8, 0x11);
        const auto r = celflip::decode_body_vertical(c.body, planar, {}, {16, 2, 2, false});
        EXPECT_EQ(r.status.fault, c.fault) << celflip::describe(r.status);
        EXPECT_STREQ(r.status.detail, c.detail);
        EXPECT_EQ(r.status.plane, c.plane);
        EXPECT_EQ(planar, c.want);
    }
    // A buffer too small for the geometry is left alone.
    byte_vec small(7, 0x11);
    const auto r = celflip::decode_body_vertical(then(good0, good1), small, {}, {16, 2, 2, false});
    EXPECT_EQ(r.status.fault, bad);
    EXPECT_STREQ(r.status.detail, celflip::vdat_small_buffer);
    EXPECT_EQ(small, byte_vec(7, 0x11));
}

// ---- whole pictures, against the plain ones ----

struct mode {
    const char* name;
    int planes;
    std::uint32_t camg; // 0: no CAMG chunk
    int colours;
    int masking = 0;
};

const mode modes[] = {
    {"1 plane", 1, 0, 2},    {"3 planes", 3, 0, 8},   {"5 planes", 5, 0x8000, 32},
    {"8 planes", 8, 0, 256}, {"EHB", 6, 0x80, 32},    {"HAM6", 6, 0x800, 16},
    {"HAM8", 8, 0x800, 64},  {"24 planes", 24, 0, 0}, {"4 planes and a mask", 4, 0, 16, 1},
};

// Odd widths, a single pixel, a tall narrow picture whose columns hold runs
// longer than the single commands reach, and a wide flat one.
const vdat_shape sizes[] = {{1, 1, 0},  {13, 6, 0},   {37, 9, 0},
                            {64, 4, 0}, {16, 300, 0}, {200, 3, 0}};

// Pixel values with flat areas (long runs down the columns) and noise.
std::vector<std::uint32_t> pixel_values(int width, int height, int planes, std::mt19937& rng) {
    const std::uint32_t limit = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1;
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    const std::uint32_t flat = rng() & limit;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<std::size_t>(y) * width + x] =
                (x + y / 7) % 5 == 0 ? static_cast<std::uint32_t>(rng()) & limit : flat;
    return v;
}

struct vdat_picture {
    std::string name;
    byte_vec vdat_file, plain_file;
};

// The same pixels stored with compression 2 and, row by row, with ByteRun1.
vdat_picture make_picture(const mode& m, const vdat_shape& size, const fixture::vdat_options& o,
                          std::mt19937& rng) {
    const int w = size.width, h = size.height, rb = fixture::row_bytes(w);
    const byte_vec planar =
        fixture::planar_from_values(w, h, m.planes, pixel_values(w, h, m.planes, rng));
    byte_vec mask;
    if (m.masking == 1)
        for (int i = 0; i < rb * h; ++i) mask.push_back(static_cast<std::uint8_t>(rng()));
    byte_vec rows; // the plain body: each row's planes, then its mask row
    for (int y = 0; y < h; ++y) {
        const auto at = static_cast<std::ptrdiff_t>(y) * rb * m.planes;
        rows.insert(rows.end(), planar.begin() + at, planar.begin() + at + rb * m.planes);
        if (m.masking == 1)
            rows.insert(rows.end(), mask.begin() + y * rb, mask.begin() + (y + 1) * rb);
    }
    std::vector<fixture::colour> palette(static_cast<std::size_t>(m.colours));
    for (auto& c : palette)
        c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
             static_cast<std::uint8_t>(rng())};
    auto file = [&](int compression, const byte_vec& body) {
        std::vector<byte_vec> chunks{fixture::bmhd(w, h, m.planes, m.masking, compression)};
        if (m.colours > 0) chunks.push_back(fixture::cmap(palette));
        if (m.camg != 0) chunks.push_back(fixture::camg(m.camg));
        chunks.push_back(fixture::body(body));
        return fixture::form("ILBM", chunks);
    };
    return {std::string(m.name) + " " + std::to_string(w) + "x" + std::to_string(h),
            file(2, fixture::vdat_body(planar, w, h, m.planes, mask, o)),
            file(1, fixture::byterun1_rows(rows, static_cast<std::size_t>(rb)))};
}

TEST(VerticalBody, EveryModeDrawsAsThePlainPicture) {
    std::mt19937 rng(1702);
    const fixture::vdat_commands styles[] = {fixture::vdat_commands::single,
                                             fixture::vdat_commands::counted,
                                             fixture::vdat_commands::mixed};
    for (const mode& m : modes)
        for (const vdat_shape& size : sizes)
            for (const auto style : styles) {
                const auto p = make_picture(m, size, {style, rng() % 2 == 0}, rng);
                SCOPED_TRACE(p.name + " style " + std::to_string(static_cast<int>(style)));
                const auto plain = fixture::convert_in_memory(p.plain_file);
                const auto got = fixture::convert_in_memory(p.vdat_file);
                ASSERT_EQ(plain.status, 0) << plain.report;
                ASSERT_EQ(got.status, 0) << got.report;
                ASSERT_TRUE(got.files.at("pic0.bmp") == plain.files.at("pic0.bmp"));
            }
}

TEST(VerticalBody, ReportLines) {
    std::mt19937 rng(3);
    const auto p = make_picture(modes[8], {16, 2, 0}, {}, rng);
    const auto c = fixture::convert_in_memory(p.vdat_file);
    EXPECT_THAT(c.report, HasSubstr("Loading BODY\n--> Size  :  "));
    EXPECT_THAT(c.report, HasSubstr("\n--> Vertical runs (VDAT): 4 planes and a mask plane\n"
                                    "Allocating file header! (Once)\n"));
    const auto q = make_picture(modes[4], {16, 2, 0}, {}, rng);
    EXPECT_THAT(fixture::convert_in_memory(q.vdat_file).report,
                HasSubstr("\n--> Vertical runs (VDAT): 6 planes\n"));
}

// Damage in a whole file: one line after the BODY's own, exit 1, and the
// frame written with what could be read. When the input cut the BODY short,
// data that runs out is an early end; in a whole BODY it is the BODY's fault.
TEST(VerticalBody, DamagedBodiesAreReportedAndTheFrameWritten) {
    std::vector<std::uint32_t> values(32);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i % 3);
    const byte_vec body =
        fixture::vdat_body(fixture::planar_from_values(16, 2, 2, values), 16, 2, 2);
    const std::size_t first_vdat = 8 + (std::size_t{body[6]} << 8 | body[7]);
    auto file = [](const byte_vec& b, int masking) {
        return fixture::form("ILBM", {fixture::bmhd(16, 2, 2, masking, 2),
                                      fixture::cmap(fixture::ramp_palette(4)), fixture::body(b)});
    };
    const byte_vec whole = file(body, 0);
    const struct {
        const char* name;
        byte_vec file;
        std::string lines;
    } cases[] = {
        {"second VDAT missing",
         file(byte_vec(body.begin(),
                       body.begin() + static_cast<std::ptrdiff_t>(first_vdat + first_vdat % 2)),
              0),
         "--> Vertical runs (VDAT): 2 planes\n--> malformed: BODY plane 1 has no VDAT\n"},
        {"the mask plane's VDAT missing", file(body, 1),
         "--> Vertical runs (VDAT): 2 planes and a mask plane\n"
         "--> malformed: BODY mask plane has no VDAT\n"},
        {"input cut inside the second VDAT", byte_vec(whole.begin(), whole.end() - 3),
         "--> Vertical runs (VDAT): 2 planes\n"
         "--> input ended early: BODY plane 1 VDAT runs past the BODY\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fixture::convert_in_memory(c.file);
        EXPECT_EQ(got.status, 1);
        EXPECT_THAT(got.report, HasSubstr(c.lines));
        EXPECT_EQ(got.files.size(), 1u);
    }
}

// The first frame of an animation may be a VDAT picture: the deltas after it
// go on the same picture as after a ByteRun1 one.
TEST(VerticalBody, AnimationFromAVdatPicture) {
    const int w = 40, h = 5, planes = 3;
    std::vector<byte_vec> frames;
    for (int f = 0; f < 4; ++f) {
        std::vector<std::uint32_t> v(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<std::uint32_t>(i / (3 + f)) % 8;
        frames.push_back(fixture::planar_from_values(w, h, planes, v));
    }
    auto anim = [&](int compression, const byte_vec& body) {
        std::vector<byte_vec> forms{
            fixture::form("ILBM", {fixture::bmhd(w, h, planes, 0, compression),
                                   fixture::cmap(fixture::ramp_palette(8)), fixture::body(body)})};
        for (std::size_t n = 1; n < frames.size(); ++n)
            forms.push_back(
                fixture::form("ILBM", {fixture::anhd(5),
                                       fixture::dlta(fixture::delta5(frames[n >= 2 ? n - 2 : 0],
                                                                     frames[n], w, h, planes))}));
        return fixture::form("ANIM", forms);
    };
    const auto want = fixture::convert_in_memory(
        anim(1, fixture::byterun1_rows(frames[0], static_cast<std::size_t>(fixture::row_bytes(w)))),
        "a.anim");
    const auto got =
        fixture::convert_in_memory(anim(2, fixture::vdat_body(frames[0], w, h, planes)), "a.anim");
    ASSERT_EQ(got.status, 0) << got.report;
    ASSERT_EQ(got.files.size(), 4u);
    EXPECT_EQ(got.files, want.files);
}

TEST(VerticalBody, PalettePicturesMatchFfmpeg) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    std::mt19937 rng(99);
    std::vector<vdat_picture> pictures;
    for (const mode& m : modes) {
        if (m.planes > 8 || m.masking != 0 || (m.camg & 0x800) != 0) continue; // see the top
        for (const vdat_shape& size : sizes)
            pictures.push_back(make_picture(m, size,
                                            {pictures.size() % 2 ? fixture::vdat_commands::counted
                                                                 : fixture::vdat_commands::mixed,
                                             true},
                                            rng));
    }
    const fixture::temp_dir work("vdat");
    std::vector<fs::path> inputs;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        inputs.push_back(work.path() / ("p" + std::to_string(i) + ".iff"));
        ASSERT_TRUE(fixture::write_file(inputs.back(), pictures[i].vdat_file));
    }
    const auto references = fixture::ffmpeg_frames(inputs, work.path() / "frames");
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].name);
        const auto c = fixture::convert_in_memory(pictures[i].vdat_file);
        ASSERT_EQ(c.status, 0) << c.report;
        ASSERT_EQ(references[i].size(), 1u);
        EXPECT_EQ(fixture::differing_pixels(c.files.at("pic0.bmp"), references[i][0]), 0);
    }
}

// ---- sizes never filled in ----

TEST(SizesNeverFilledIn, TheBodyRunsToTheEndOfTheInput) {
    std::mt19937 rng(17);
    const auto planar = [&](int w, int h, int planes) {
        return fixture::planar_from_values(w, h, planes, pixel_values(w, h, planes, rng));
    };
    // As the BASIC program wrote it: a HAM picture, packed with ByteRun1;
    // and plain, PBM and VDAT bodies.
    const std::vector<std::pair<std::string, byte_vec>> files{
        {"HAM6, ByteRun1",
         fixture::ilbm(320, 29, 6, fixture::ramp_palette(16), planar(320, 29, 6), 1, 0x800, true)},
        {"5 planes, plain",
         fixture::ilbm(37, 9, 5, fixture::ramp_palette(32), planar(37, 9, 5), 0)},
        {"PBM", fixture::form("PBM ", {fixture::bmhd(3, 2, 8, 0, 0),
                                       fixture::cmap(fixture::ramp_palette(256)),
                                       fixture::body(byte_vec{1, 2, 3, 0, 4, 5, 6, 0})})},
        {"VDAT",
         fixture::form("ILBM",
                       {fixture::bmhd(16, 3, 2, 0, 2), fixture::cmap(fixture::ramp_palette(4)),
                        fixture::body(fixture::vdat_body(planar(16, 3, 2), 16, 3, 2))})},
    };
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        const byte_vec unfilled = fixture::sizes_never_filled(whole);
        const char body_id[] = {'B', 'O', 'D', 'Y'};
        const auto body_at = static_cast<std::size_t>(
            std::search(unfilled.begin(), unfilled.end(), body_id, body_id + 4) - unfilled.begin());
        const auto want = fixture::convert_in_memory(whole);
        const auto got = fixture::convert_in_memory(unfilled);
        ASSERT_EQ(want.status, 0) << want.report;
        EXPECT_EQ(got.status, 1);
        EXPECT_THAT(got.report,
                    HasSubstr("Loading BODY\n--> Size  :  0\n--> malformed: BODY size 0; "
                              "decoded the " +
                              std::to_string(unfilled.size() - body_at - 8) + " bytes after it\n"));
        EXPECT_EQ(got.files, want.files);
    }
}

TEST(SizesNeverFilledIn, ReportsTheBytesItDecoded) {
    const byte_vec planar =
        fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 1));
    const byte_vec unfilled = fixture::sizes_never_filled(
        fixture::form("ILBM", {fixture::bmhd(16, 2, 1, 0, 0), fixture::body(planar)}));
    EXPECT_THAT(fixture::convert_in_memory(unfilled).lines(),
                ElementsAre("Chunk ID ILBM", "Image", "Loading Bitmap Header", "--> Size  :  20",
                            "--> Dimensions  :  16  x  2  x  1", "--> Compression  :  0",
                            "--> Mask  :  0", "--> Pic Bytes  :  4", "Loading BODY",
                            "--> Size  :  0",
                            "--> malformed: BODY size 0; decoded the 4 bytes after it",
                            "Body not compressed!", "--> no colour map: drawn in greys",
                            "Allocating file header! (Once)", "Saving as  pic0.bmp ...",
                            "Finished IFF conversion!"));
}

// Where a BODY of size 0 is only empty: before a chunk, or at the end. The
// bytes after it are a chunk when they have a printable ID and a size that
// fits in the input.
TEST(SizesNeverFilledIn, ABodyOfSize0BeforeAChunkOrAtTheEndStaysEmpty) {
    const byte_vec head = fixture::form("ILBM", {fixture::bmhd(16, 1, 1, 0, 0), fixture::body({})});
    auto with_tail = [&](const byte_vec& tail) {
        byte_vec f = head;
        fixture::append(f, tail);
        return f;
    };
    // An empty BODY leaves the whole picture unfilled.
    const char* const empty =
        "--> Size  :  0\nBody not compressed!\n--> malformed: BODY fills 0 of 2 bytes\n";
    const struct {
        const char* name;
        byte_vec file;
        int status;
        const char* line;
    } cases[] = {
        {"at the end", head, 1, empty},
        {"before a chunk", with_tail(fixture::chunk("ANNO", byte_vec{'h', 'i'})), 1, empty},
        {"before a chunk of size 0 at the end", with_tail(byte_vec{'A', 'B', 'C', ' ', 0, 0, 0, 0}),
         1, empty},
        {"before a size past the input", with_tail(byte_vec{'A', 'B', 'C', 'D', 0, 0, 0, 1}), 1,
         "--> malformed: BODY size 0; decoded the 8 bytes after it\n"},
        {"before an ID that is not printable", with_tail(byte_vec{0x7F, 'B', 'C', 'D', 0, 0, 0, 0}),
         1, "--> malformed: BODY size 0; decoded the 8 bytes after it\n"},
        {"before fewer bytes than a chunk header", with_tail(byte_vec{0xAB, 0xCD}), 1,
         "--> malformed: BODY size 0; decoded the 2 bytes after it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fixture::convert_in_memory(c.file);
        EXPECT_EQ(got.status, c.status);
        EXPECT_THAT(got.report, HasSubstr(c.line));
        EXPECT_EQ(got.files.size(), 1u);
    }
}

// ---- palette files ----

TEST(PaletteFiles, AColourMapWithoutABodySaysWhatTheFileIs) {
    const auto palette = fixture::ramp_palette(32);
    const struct {
        const char* name;
        byte_vec file;
        const char* line;
    } cases[] = {
        {"CMAP alone", fixture::form("ILBM", {fixture::cmap(palette)}),
         "No picture found: a colour map of 32 colours, no BODY\n"},
        {"with BMHD and CAMG",
         fixture::form("ILBM", {fixture::bmhd(320, 200, 5),
                                fixture::cmap(fixture::ramp_palette(16)), fixture::camg(0x8000)}),
         "No picture found: a colour map of 16 colours, no BODY\n"},
        // The input ends before the FORM does: the BODY may have been lost.
        {"a FORM longer than the input",
         [&] {
             byte_vec f = fixture::form("ILBM", {fixture::cmap(palette)});
             f[7] += 8;
             return f;
         }(),
         "Input ended early: no frame found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fixture::convert_in_memory(c.file);
        EXPECT_EQ(got.status, 1);
        EXPECT_THAT(got.report, HasSubstr(c.line));
        EXPECT_TRUE(got.files.empty());
    }
}

} // namespace
