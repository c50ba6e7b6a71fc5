// The chunk walk, its handlers' report lines, the frame loop and exit status,
// checked on whole files built in code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/output_names.h"
#include "support/bmp_reader.h"
#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;
using fixture::colour;
using testing::ElementsAre;
using testing::HasSubstr;

// Two pixels by two rows in two planes, so each value 0 to 3 picks one of four colours. The values
// run in row order, which is why colour 2 lands at (0, 1) and colour 3 at (1, 1) below.
byte_vec two_by_two_planar() {
    return fixture::planar_from_values(2, 2, 2, {0, 1, 2, 3});
}

// Any extra chunks land after the CMAP, so handler_lines can cut the report at the CMAP's last
// line and keep only theirs.
byte_vec small_picture(std::vector<byte_vec> extra_before_body = {}) {
    std::vector<byte_vec> chunks{
        fixture::bmhd(2, 2, 2, 0, 0),
        fixture::cmap({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}})};
    for (auto& c : extra_before_body) chunks.push_back(c);
    chunks.push_back(fixture::body(two_by_two_planar()));
    return fixture::form("ILBM", chunks);
}

// The lines between the banner-less start of a conversion and its end.
std::vector<std::string> lines_of(const byte_vec& file, const std::string& path = "pic.iff") {
    return fixture::convert_in_memory(file, path).lines();
}

// BMHD size 20. The CMAP's 12 bytes are four colours of three bytes. Pic Bytes and the BODY's 8
// bytes come from 2 planes × 2 rows × 2 bytes, since a 2-pixel row still takes a 16-bit word in
// each plane.
TEST(Walk, ReportsAPictureLineByLine) {
    const auto c = fixture::convert_in_memory(small_picture(), "pic.iff");
    EXPECT_EQ(c.status, 0);
    EXPECT_THAT(c.lines(),
                ElementsAre("Chunk ID ILBM", "Image", "Loading Bitmap Header", "--> Size  :  20",
                            "--> Dimensions  :  2  x  2  x  2", "--> Compression  :  0",
                            "--> Mask  :  0", "--> Pic Bytes  :  8", "Loading Colour Map",
                            "--> Size  :  12", "--> Colours  :  4", "Loading BODY",
                            "--> Size  :  8", "Body not compressed!",
                            "Allocating file header! (Once)", "Saving as  pic0.bmp ...",
                            "Finished IFF conversion!"));
    ASSERT_EQ(c.files.count("pic0.bmp"), 1u);
    const auto& f = c.files.at("pic0.bmp");
    // A 54-byte header and no palette, then two rows of 2 pixels × 3 bytes = 6. Each row is padded
    // to 8, since BMP rows are kept to a multiple of four bytes.
    EXPECT_EQ(f.size(), 54u + 8u * 2u);
    EXPECT_EQ(fixture::bmp_pixel(f, 0, 0), (fixture::pixel{10, 20, 30}));
    EXPECT_EQ(fixture::bmp_pixel(f, 1, 0), (fixture::pixel{40, 50, 60}));
    EXPECT_EQ(fixture::bmp_pixel(f, 0, 1), (fixture::pixel{70, 80, 90}));
    EXPECT_EQ(fixture::bmp_pixel(f, 1, 1), (fixture::pixel{1, 2, 3}));
}

// The name is shown by SCOPED_TRACE when a case fails; lines are the exact report lines its
// handler must give.
struct handler_case {
    const char* name;
    byte_vec chunk;
    std::vector<std::string> lines;
};

// Report lines of one chunk, placed before the BODY of a small picture.
std::vector<std::string> handler_lines(const byte_vec& chunk) {
    auto all = lines_of(small_picture({chunk}));
    // Lines after the CMAP's three and before "Loading BODY".
    auto first = std::find(all.begin(), all.end(), "--> Colours  :  4") + 1;
    auto last = std::find(first, all.end(), "Loading BODY");
    return {first, last};
}

byte_vec raw(std::initializer_list<std::uint8_t> b) {
    return byte_vec(b);
}

TEST(Walk, HandlerReportLines) {
    // CAMG 0x880 holds both 0x80 (EHB) and 0x800 (HAM); 0x4 holds neither. FPS is 60 divided by
    // the jiffies in whole numbers: 60/7 = 8 and 60/61 = 0. Zero jiffies gives 0. 0xFFFFFFFE reads
    // signed as -2, so 60/-2 = -30. A CMAP's colour count drops a partial triple: 100/3 = 33 and
    // 1000/3 = 333. The 7-byte CAMG's first four bytes give 0x800, so HAM. The 2-byte one reads as
    // 0, and that value alone brings the bogus-mode line.
    const std::vector<handler_case> cases{
        {"CAMG with both bits",
         fixture::camg(0x880),
         {"Loading CAMG", "--> Size  :  4", "--> Extra Half Bright (EHB)",
          "--> Hold And Modify (HAM)"}},
        {"CAMG with neither bit", fixture::camg(0x4), {"Loading CAMG", "--> Size  :  4"}},
        {"ANHD, 1 jiffy",
         fixture::anhd(5, 1),
         {"Frame animation header  40", "--> Compression  :  5", "--> Jiffies  :  1",
          "--> FPS  :  60"}},
        {"ANHD, 7 jiffies",
         fixture::anhd(0, 7),
         {"Frame animation header  40", "--> Compression  :  0", "--> Jiffies  :  7",
          "--> FPS  :  8"}},
        {"ANHD, 61 jiffies",
         fixture::anhd(0, 61),
         {"Frame animation header  40", "--> Compression  :  0", "--> Jiffies  :  61",
          "--> FPS  :  0"}},
        {"ANHD, no relative time",
         fixture::anhd(0, 0),
         {"Frame animation header  40", "--> Compression  :  0", "--> Jiffies  :  0",
          "--> FPS  :  0"}},
        {"ANHD, negative relative time",
         fixture::anhd(0, 0xFFFFFFFE),
         {"Frame animation header  40", "--> Compression  :  0", "--> Jiffies  :  -2",
          "--> FPS  :  -30"}},
        {"unknown chunk of odd size",
         fixture::chunk("ANNO", raw({'a', 'b', 'c'})),
         {"Unknown Chunk!  ANNO", "--> Size  :  3"}},
        {"empty unknown chunk",
         fixture::chunk("GRAB", raw({})),
         {"Unknown Chunk!  GRAB", "--> Size  :  0"}},
        {"CMAP of 0 bytes",
         fixture::chunk("CMAP", raw({})),
         {"Loading Colour Map", "--> Size  :  0", "--> Colours  :  0"}},
        {"CMAP of 100 bytes",
         fixture::chunk("CMAP", byte_vec(100, 7)),
         {"Loading Colour Map", "--> Size  :  100", "--> Colours  :  33"}},
        {"CMAP of 1000 bytes",
         fixture::chunk("CMAP", byte_vec(1000, 7)),
         {"Loading Colour Map", "--> Size  :  1000", "--> Colours  :  333"}},
        // A short CAMG reads as zero; a long one is skipped by its size.
        {"CAMG of 2 bytes",
         fixture::chunk("CAMG", raw({0x08, 0x00})),
         {"Loading CAMG", "--> Size  :  2", "--> Bogus display mode ignored"}},
        {"CAMG of 7 bytes",
         fixture::chunk("CAMG", raw({0, 0, 0x08, 0, 1, 2, 3})),
         {"Loading CAMG", "--> Size  :  7", "--> Hold And Modify (HAM)"}},
    };
    // Each case runs a whole conversion of its own, so one failing case does not disturb the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handler_lines(c.chunk), c.lines);
    }
}

TEST(Walk, BmhdReportsGeometryAndRefusesHugeBuffers) {
    // bmhd's arguments run width, height, planes, mask, compression, as Mask 2 and Compression 1
    // show. Pic Bytes is 320/8 = 40 bytes a row × 200 rows × 5 planes = 40000.
    auto lines = lines_of(fixture::form("ILBM", {fixture::bmhd(320, 200, 5, 2, 1)}));
    EXPECT_THAT(lines, testing::IsSupersetOf({"--> Dimensions  :  320  x  200  x  5",
                                              "--> Compression  :  1", "--> Mask  :  2",
                                              "--> Pic Bytes  :  40000"}));
    // 65535 x 65535 x 255: the true size is reported, then the picture is refused.
    const auto c = fixture::convert_in_memory(
        fixture::form("ILBM", {fixture::bmhd(65535, 65535, 255), fixture::body(raw({0, 0}))}));
    // A 65535-pixel row rounds up to 65536 bits, which is 8192 bytes. Then 8192 × 65535 rows × 255
    // planes = 136899993600. That needs more than 32 bits, and the report must still print it
    // whole before the BODY is refused.
    EXPECT_EQ(c.status, 1);
    EXPECT_THAT(c.report, HasSubstr("--> Pic Bytes  :  136899993600\n"));
    EXPECT_THAT(c.report, HasSubstr("Unsupported picture size"));
    EXPECT_THAT(c.report,
                HasSubstr("Malformed file: BODY without a usable BMHD, frame 0 not written"));
    EXPECT_TRUE(c.files.empty());
}

TEST(Walk, OddSizedChunksAreFollowedByTheirPadByte) {
    // An odd unknown chunk and an odd CMAP (33 colours) before the body.
    std::vector<colour> colours(33, colour{5, 6, 7});
    colours[1] = {40, 50, 60};
    byte_vec cmap_data;
    for (auto& c : colours) cmap_data.insert(cmap_data.end(), {c.r, c.g, c.b});
    const auto file = fixture::form(
        "ILBM", {fixture::bmhd(2, 2, 2, 0, 0), fixture::chunk("ANNO", raw({'x'})),
                 fixture::chunk("CMAP", cmap_data), fixture::body(two_by_two_planar())});
    const auto c = fixture::convert_in_memory(file);
    EXPECT_EQ(c.status, 0);
    EXPECT_THAT(c.report, HasSubstr("--> Colours  :  33\n"));
    // The CMAP holds 33 × 3 = 99 bytes, odd like the one-byte ANNO before it. Were either pad byte
    // not skipped, the next header would be read one byte off, and colour 1 would not reach pixel
    // (1, 0).
    EXPECT_EQ(fixture::bmp_pixel(c.files.at("pic0.bmp"), 1, 0), (fixture::pixel{40, 50, 60}));
}

TEST(Walk, AnimationCountsNestedFormsAgainstTheOuterSize) {
    const auto frame0 = fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 0));
    // Three all-zero frames of 16 × 2 pixels in one plane. The name a.anim gives a0.bmp to a2.bmp
    // in that order.
    const auto file = fixture::anim5(16, 2, 1, fixture::ramp_palette(2), {frame0, frame0, frame0});
    const auto c = fixture::convert_in_memory(file, "a.anim");
    EXPECT_EQ(c.status, 0);
    EXPECT_THAT(c.order, ElementsAre("a0.bmp", "a1.bmp", "a2.bmp"));
    const auto lines = c.lines();
    EXPECT_EQ(lines[0], "Chunk ID ANIM");
    EXPECT_EQ(lines[1], "Animation");
    EXPECT_THAT(lines, testing::Contains("Loading Frame  2"));
    // The last "position / size" line reaches the outer size.
    const std::string last_count =
        "" + std::to_string(file.size() - 8) + "  /  " + std::to_string(file.size() - 8);
    // file.size() - 8 is the outer FORM's size, the file less its ID and size fields. The walk's
    // last position must reach it exactly.
    EXPECT_THAT(lines, testing::Contains(last_count));
}

TEST(Walk, FormTypesOtherThanAnimGiveOneFrame) {
    const auto pic = small_picture();
    for (const char* type : {"ILBM", "XXXX"}) {
        SCOPED_TRACE(type);
        // Two pictures in one outer form: only the first is converted.
        auto file = fixture::form(type, {pic, pic});
        const auto c = fixture::convert_in_memory(file);
        EXPECT_EQ(c.status, 0);
        // Only the first of the two nested pictures gives a file, whatever the outer type.
        EXPECT_EQ(c.files.size(), 1u);
        // The "Image" line follows the chunk ID only for ILBM. XXXX gets no such line, yet its
        // picture is still converted.
        EXPECT_EQ(c.lines()[1] == "Image", std::string(type) == "ILBM");
    }
    // A LIST outer chunk is read the same way.
    auto list = small_picture();
    // Overwrites the ID "FORM" with "LIST", keeping size and contents. copy_n takes the four
    // letters and not the literal's terminating NUL.
    std::copy_n("LIST", 4, list.begin());
    EXPECT_EQ(fixture::convert_in_memory(list).files.size(), 1u);
}

TEST(Walk, EndOfInputAndTruncation) {
    const auto pic = small_picture();
    const auto frame = fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, 0));
    auto anim = fixture::anim5(16, 2, 1, fixture::ramp_palette(2), {frame, frame});
    struct end_case {
        const char* name;
        byte_vec file;
        int status;
        std::size_t files;
        const char* line;
    };
    byte_vec no_body = fixture::form("ILBM", {fixture::bmhd(2, 2, 2, 0, 0)});
    byte_vec cut_header = pic;
    // 12 bytes of FORM ID, size and ILBM type, 8 of BMHD header, 20 of BMHD data, then 3 of the
    // CMAP's 8-byte header.
    cut_header.resize(12 + 8 + 20 + 3); // three bytes of the CMAP header
    byte_vec cut_body = pic;
    // The BODY comes last and is 8 bytes long with no pad, so cutting 3 leaves the 5 of 8 the
    // expected line names.
    cut_body.resize(pic.size() - 3);
    byte_vec anim_trailing = anim;
    fixture::append(anim_trailing, fixture::chunk("ANNO", raw({1, 2})));
    byte_vec anim_short_form = anim; // outer size claims more than is there
    // Byte 6 is the second-lowest of the big-endian outer size, so this claims 256 bytes more than
    // the file holds.
    anim_short_form[6] += 1;
    byte_vec negative = pic;
    // Bytes 12 to 15 hold "BMHD" and byte 16 starts its size. 0x80000014 read signed is
    // -2147483648 + 20 = -2147483628.
    negative[12 + 4] = 0x80; // BMHD size with its top bit set
    const std::vector<end_case> cases{
        {"picture without a body", no_body, 1, 0, "Input ended early: no frame found"},
        {"chunk header cut short", cut_header, 1, 0, "Input ended early: chunk header cut short"},
        {"body cut short still writes its frame", cut_body, 1, 1,
         "Input ended early: BODY holds 5 of 8 bytes"},
        {"chunks after the last frame", anim_trailing, 0, 2, nullptr},
        {"outer size never reached", anim_short_form, 0, 2, nullptr},
        {"negative size", negative, 1, 0, "Malformed chunk: BMHD has size -2147483628"},
        {"empty file", {}, 1, 0, "Input ended early: file header cut short"},
        {"only zero bytes", byte_vec(4096, 0), 1, 0, "Input ended early: no frame found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = fixture::convert_in_memory(c.file);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.files.size(), c.files);
        if (c.line) {
            EXPECT_THAT(r.report, HasSubstr(c.line));
        }
        // Every case, failing or not, must still close its report with the final line.
        EXPECT_EQ(r.lines().back(), "Finished IFF conversion!");
    }
}

TEST(Walk, UnsupportedCompressionStillWritesTheFrameButFails) {
    // A compression of 3 is one the converter does not know. The frame is still written, but the
    // status is 1.
    auto file = fixture::form("ILBM", {fixture::bmhd(2, 2, 2, 0, 3), fixture::body(raw({0, 0}))});
    const auto c = fixture::convert_in_memory(file);
    EXPECT_EQ(c.status, 1);
    EXPECT_THAT(c.report, HasSubstr("Unknown compression method!\n"));
    EXPECT_EQ(c.files.size(), 1u);
}

TEST(Walk, DeltaBeforeAnyBitmapHeaderWritesNoFrame) {
    // ANHD and DLTA come with no BMHD anywhere before them, so the delta has nothing to draw on.
    auto file = fixture::form(
        "ANIM", {fixture::form("ILBM", {fixture::anhd(5), fixture::dlta(byte_vec(64, 0))})});
    const auto c = fixture::convert_in_memory(file);
    EXPECT_EQ(c.status, 1);
    EXPECT_THAT(c.report,
                HasSubstr("Malformed file: DLTA without a usable BMHD, frame 0 not written"));
    EXPECT_TRUE(c.files.empty());
}

TEST(Walk, ExtraHalfBriteWorksWhicheverComesFirst) {
    std::vector<colour> colours(32);
    colours[3] = {200, 101, 51};
    // With six planes, a value of 32 or more picks the halved copy of entry value − 32. So 35
    // gives colour 3 halved, rounding down: 100, 50, 25.
    std::vector<std::uint32_t> values{3, 35};
    const auto planar = fixture::planar_from_values(2, 1, 6, values);
    // The halves must come out the same whether CAMG sets the mode before or after the CMAP is
    // read.
    for (bool camg_first : {true, false}) {
        SCOPED_TRACE(camg_first ? "CAMG first" : "CMAP first");
        std::vector<byte_vec> chunks{fixture::bmhd(2, 1, 6, 0, 0)};
        if (camg_first) chunks.push_back(fixture::camg(0x80));
        chunks.push_back(fixture::cmap(colours));
        if (!camg_first) chunks.push_back(fixture::camg(0x80));
        chunks.push_back(fixture::body(planar));
        const auto c = fixture::convert_in_memory(fixture::form("ILBM", chunks));
        const auto& f = c.files.at("pic0.bmp");
        EXPECT_EQ(fixture::bmp_pixel(f, 0, 0), (fixture::pixel{200, 101, 51}));
        EXPECT_EQ(fixture::bmp_pixel(f, 1, 0), (fixture::pixel{100, 50, 25}));
    }
}

TEST(Walk, CmapOfMoreThan256ColoursAndHalfBriteFillStopAtTheLastEntry) {
    std::vector<colour> colours(300, colour{8, 8, 8});
    // The half-brite fill runs up to entry 255 and replaces the CMAP's own (1, 2, 3) there with
    // half of entry 223's (8, 8, 8). The 44 entries past 255 do not stop the conversion.
    colours[255] = {1, 2, 3};
    std::vector<std::uint32_t> values{255, 255};
    const auto planar = fixture::planar_from_values(2, 1, 8, values);
    const auto c = fixture::convert_in_memory(
        fixture::form("ILBM", {fixture::bmhd(2, 1, 8, 0, 0), fixture::camg(0x80),
                               fixture::cmap(colours), fixture::body(planar)}));
    EXPECT_EQ(c.status, 0);
    // Entry 255 is the half of colour 223.
    EXPECT_EQ(fixture::bmp_pixel(c.files.at("pic0.bmp"), 0, 0), (fixture::pixel{4, 4, 4}));
}

TEST(Walk, EveryFrameHeaderDescribesItsOwnSize) {
    // An animation whose second frame brings a new, larger BMHD and a BODY.
    const auto a = fixture::planar_from_values(2, 2, 1, {1, 0, 0, 1});
    // 17 pixels × 3 rows in one plane, all value 1. The second frame's own BMHD must size its BMP,
    // not the first frame's.
    const auto b = fixture::planar_from_values(17, 3, 1, std::vector<std::uint32_t>(51, 1));
    const auto file =
        fixture::form("ANIM", {fixture::ilbm(2, 2, 1, fixture::ramp_palette(2), a, 0),
                               fixture::ilbm(17, 3, 1, fixture::ramp_palette(2), b, 0)});
    const auto c = fixture::convert_in_memory(file, "x.anim");
    ASSERT_EQ(c.files.size(), 2u);
    EXPECT_EQ(c.files.at("x0.bmp").size(), 54u + 8 * 2);
    const auto& second = c.files.at("x1.bmp");
    // 17 × 3 = 51 bytes a row, padded to 52, × 3 rows after the 54-byte header. The header's file
    // size field must agree.
    EXPECT_EQ(second.size(), 54u + 52 * 3);
    const auto header = fixture::read_bmp_header(second);
    EXPECT_EQ(header.file_size, 54u + 52 * 3);
    EXPECT_EQ(header.width, 17);
    EXPECT_EQ(header.height, 3);
    EXPECT_EQ(std::count(c.order.begin(), c.order.end(), "x1.bmp"), 1);
    const auto lines = c.lines();
    // The announcement comes once for the whole conversion, though two frames each brought a BMHD.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Allocating file header! (Once)"), 1);
}

// A nested FORM that holds no picture (sounds beside an animation's frames,
// or any other form Celflip does not draw) is passed over by its size after
// its header lines, with one line; it is no frame and no fault, so the
// pictures are numbered from 0 as if it were not there.
TEST(Walk, NestedFormsWithoutPicturesArePassedOver) {
    const auto palette = fixture::ramp_palette(2);
    // Frames 1, 0, 1 differ, so a frame written under the wrong number would change the files.
    const auto planar = [](std::uint32_t v) {
        return fixture::planar_from_values(16, 2, 1, std::vector<std::uint32_t>(32, v));
    };
    const byte_vec sound = fixture::form(
        "8SVX", {fixture::chunk("VHDR", byte_vec(20, 0)), fixture::chunk("BODY", byte_vec(7, 9))});
    const byte_vec text = fixture::form("FTXT", {fixture::chunk("CHRS", byte_vec{'h', 'i'})});
    const byte_vec anim = fixture::anim5(16, 2, 1, palette, {planar(1), planar(0), planar(1)});
    // The animation's own nested FORMs, with the others put before, between and after them.
    std::vector<byte_vec> frames;
    // Splits the animation into its nested FORMs, starting at 12, after the outer ID, size and
    // ANIM type. Each spans 8 header bytes plus its big-endian size, plus one pad byte when the
    // total is odd.
    for (std::size_t at = 12; at < anim.size();) {
        const std::size_t size =
            8 + (anim[at + 4] << 24 | anim[at + 5] << 16 | anim[at + 6] << 8 | anim[at + 7]);
        frames.emplace_back(anim.begin() + static_cast<std::ptrdiff_t>(at),
                            anim.begin() + static_cast<std::ptrdiff_t>(at + size + (size & 1)));
        at += size + (size & 1);
    }
    ASSERT_EQ(frames.size(), 3u);
    // Rebuilds an outer FORM ANIM whose size counts the type and every form, but not its own
    // 8-byte header.
    const auto with = [](std::vector<byte_vec> forms) {
        byte_vec inner{'A', 'N', 'I', 'M'};
        for (const auto& f : forms) fixture::append(inner, f);
        byte_vec file{'F', 'O', 'R', 'M'};
        fixture::put_be32(file, static_cast<std::uint32_t>(inner.size()));
        fixture::append(file, inner);
        return file;
    };
    const struct {
        const char* name;
        byte_vec file;
        int skipped;
    } cases[] = {
        {"sounds before the pictures", with({sound, sound, frames[0], frames[1], frames[2]}), 2},
        {"a sound between them", with({frames[0], sound, frames[1], frames[2]}), 1},
        {"a sound after them", with({frames[0], frames[1], frames[2], sound}), 1},
        {"a text form between them", with({frames[0], frames[1], text, frames[2]}), 1},
    };
    // The animation without extra forms gives the reference. Each case must produce the same names
    // and bytes, so no frame number shifts.
    const auto plain = fixture::convert_in_memory(anim, "a.anim");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fixture::convert_in_memory(c.file, "a.anim");
        EXPECT_EQ(got.status, 0) << got.report;
        EXPECT_EQ(got.files, plain.files);
        const auto lines = got.lines();
        // Skip lines are matched by their full text, so the count equals the sound and text forms
        // placed in the case.
        const auto passed =
            std::count(lines.begin(), lines.end(), "--> FORM 8SVX skipped: not a picture") +
            std::count(lines.begin(), lines.end(), "--> FORM FTXT skipped: not a picture");
        EXPECT_EQ(passed, c.skipped);
    }
}

TEST(OutputName, CutsAtTheFirstDotOfTheFileName) {
    // Cuts at the first dot after the last slash, ignoring a dot right after it or at the very
    // start. So ".hidden.iff" cuts at its second dot, "dir/.iff" is kept whole, and dots in
    // directory names stay.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"anim.iff", "anim0.bmp"},
        {"./anim.iff", "./anim0.bmp"},
        {"pics/old.set/anim.iff", "pics/old.set/anim0.bmp"},
        {"anim.v2.iff", "anim0.bmp"},
        {"anim", "anim0.bmp"},
        {".hidden.iff", ".hidden0.bmp"},
        {"dir/.iff", "dir/.iff0.bmp"},
        {"/abs/path/pic.ILBM", "/abs/path/pic0.bmp"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(celflip::output_name(path, 0), name) << path;
    EXPECT_EQ(celflip::output_name("anim.iff", 10), "anim10.bmp");
}

} // namespace
