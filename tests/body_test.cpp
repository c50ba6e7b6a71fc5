// ByteRun1 and plain bodies: the decoded bytes and the report lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "convert/handlers.h"
#include "decode/body.h"
#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

// Compression 1 is ByteRun1, 0 is plain, and any other value is unknown. `result` is whether the
// decoder's status is ok.
struct body_case {
    const char* name;
    int compression;
    byte_vec data;
    std::size_t dest_size;
    byte_vec expected_start; // first bytes of the destination afterwards
    std::string report;
    bool result = true;
};

byte_vec repeat(std::size_t n, std::uint8_t v) {
    return byte_vec(n, v);
}

// Control byte 0x7F copies the 128 bytes that follow, the longest literal ByteRun1 allows.
byte_vec literal_128() {
    byte_vec d{0x7F};
    for (int i = 0; i < 128; ++i) d.push_back(static_cast<std::uint8_t>(i));
    return d;
}

byte_vec counting(std::size_t n) {
    byte_vec d;
    for (std::size_t i = 0; i < n; ++i) d.push_back(static_cast<std::uint8_t>(i));
    return d;
}

TEST(Body, DecodesStreamsAndReportsAsTheyEnd) {
    // As one trace, "literal then repeat" works like this: 0x02 copies 3 bytes, then 0xFD (-3)
    // repeats 0x5A four times, giving 7. The "Exit due to size" line appears whenever the data's
    // last byte is a control byte with nothing after it, 0x80 included. In every case here, both
    // of its numbers equal the data length.
    const std::vector<body_case> cases{
        {"literal then repeat",
         1,
         {0x02, 0x41, 0x42, 0x43, 0xFD, 0x5A},
         16,
         {0x41, 0x42, 0x43, 0x5A, 0x5A, 0x5A, 0x5A, 0},
         "Decompressing Body!\nUncompressed bytes  7\n"},
        {"last byte is a control byte",
         1,
         {0x02, 0x41, 0x42, 0x43, 0xFD, 0x5A, 0x80},
         16,
         {0x41, 0x42, 0x43, 0x5A, 0x5A, 0x5A, 0x5A, 0},
         "Decompressing Body!\nExit due to size  7  /  7\nUncompressed bytes  7\n"},
        // 128 is a no-op: decoding goes on after it.
        {"128 skipped",
         1,
         {0x00, 0x41, 0x80, 0x01, 0x58, 0x59},
         8,
         {0x41, 0x58, 0x59, 0},
         "Decompressing Body!\nUncompressed bytes  3\n"},
        {"128 first",
         1,
         {0x80, 0x00, 0x41},
         4,
         {0x41, 0},
         "Decompressing Body!\nUncompressed bytes  1\n"},
        {"single control byte",
         1,
         {0x00},
         4,
         {0, 0},
         "Decompressing Body!\nExit due to size  1  /  1\nUncompressed bytes  0\n"},
        {"control byte after a run",
         1,
         {0x00, 0x41, 0x05},
         4,
         {0x41, 0},
         "Decompressing Body!\nExit due to size  3  /  3\nUncompressed bytes  1\n"},
        {"longest repeat",
         1,
         {0x81, 0x07},
         130,
         repeat(128, 7),
         "Decompressing Body!\nUncompressed bytes  128\n"},
        {"longest literal", 1, literal_128(), 130, counting(128),
         "Decompressing Body!\nUncompressed bytes  128\n"},
        {"shortest repeat",
         1,
         {0xFF, 0x41},
         4,
         {0x41, 0x41, 0},
         "Decompressing Body!\nUncompressed bytes  2\n"},
        {"literal ends with the data",
         1,
         {0x00, 0x41},
         4,
         {0x41, 0},
         "Decompressing Body!\nUncompressed bytes  1\n"},
        // Past the limits: nothing outside either buffer is touched.
        {"empty data", 1, {}, 4, {0, 0, 0, 0}, "Decompressing Body!\nUncompressed bytes  0\n"},
        {"literal past the end of the data",
         1,
         {0x05, 0x41, 0x42},
         8,
         {0x41, 0x42, 0},
         "Decompressing Body!\nUncompressed bytes  2\n"},
        {"writes past the destination are counted",
         1,
         {0x81, 0x07, 0xFE, 0x09},
         4,
         {7, 7, 7, 7},
         "Decompressing Body!\nUncompressed bytes  131\n"},
        {"empty destination",
         1,
         {0x81, 0x07},
         0,
         {},
         "Decompressing Body!\nUncompressed bytes  128\n"},
        {"plain, longer than the destination",
         0,
         {1, 2, 3, 4, 5},
         3,
         {1, 2, 3},
         "Body not compressed!\n"},
        {"plain, shorter than the destination",
         0,
         {1, 2},
         4,
         {1, 2, 0, 0},
         "Body not compressed!\n"},
        {"compression 2", 2, {0x00, 0x41}, 4, {0, 0, 0, 0}, "Unknown compression method!\n", false},
        {"compression 255",
         255,
         {0x00, 0x41},
         4,
         {0, 0, 0, 0},
         "Unknown compression method!\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The destination starts zeroed, so any byte the decoder leaves alone shows as 0 in
        // expected_start.
        byte_vec dest(c.dest_size, 0);
        celflip::report out;
        celflip::fault_record faults;
        const celflip::body_result got = celflip::decode_body(c.data, dest, c.compression);
        // As if the input ended inside the BODY: only the decoder's own lines.
        celflip::report_body(got, c.compression, true, faults, out);
        EXPECT_EQ(got.status.ok(), c.result);
        EXPECT_EQ(out.text, c.report);
        // This keeps the slice below inside dest, which matters for the empty destination case.
        ASSERT_GE(dest.size(), c.expected_start.size());
        EXPECT_EQ(byte_vec(dest.begin(),
                           dest.begin() + static_cast<std::ptrdiff_t>(c.expected_start.size())),
                  c.expected_start);
    }
}

TEST(Body, ByteRun1RoundTripsThroughTheFixtureEncoder) {
    // A fixed linear congruential seed makes the trials repeatable. Sizes run from 1 to 1 + 49 *
    // 37 = 1814 bytes. Every third trial limits values to 0..2 so that repeat runs are common; the
    // others are mostly literals.
    std::uint32_t seed = 12345;
    for (int trial = 0; trial < 50; ++trial) {
        byte_vec raw(1 + trial * 37);
        for (auto& b : raw) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>((seed >> 16) % (trial % 3 == 0 ? 3 : 256));
        }
        // Filling with 0xEE shows any byte the decoder failed to write.
        byte_vec dest(raw.size(), 0xEE);
        ASSERT_TRUE(celflip::decode_body(fixture::byterun1(raw), dest, 1).status.ok());
        ASSERT_EQ(dest, raw) << "trial " << trial;
    }
}

// A whole BODY must fill its picture, and no run may cross the picture's end:
// otherwise the stream is out of step with the picture, and one line after
// the BODY's own says how, the run fails and the frame is still written.
// Runs that begin once the picture is full are no damage; a BODY the input
// cuts short has only its truncation line. A 16 x 4 picture of 1 plane takes
// 8 bytes, 16 with its mask rows.
TEST(Body, DataThatDoNotFitThePictureAreReported) {
    // This builds a 16 x 4 single-plane picture with the given compression and masking around the
    // given BODY.
    const auto picture = [](int compression, const byte_vec& body, int masking = 0) {
        return fixture::form("ILBM",
                             {fixture::bmhd(16, 4, 1, masking, compression),
                              fixture::cmap(fixture::ramp_palette(2)), fixture::body(body)});
    };
    const byte_vec whole(8, 0x5A);
    // This drops the last n bytes of the whole file, so the input ends inside the BODY.
    const auto cut = [](byte_vec file, std::size_t n) {
        file.resize(file.size() - n);
        return file;
    };
    // The byte counts are traced as follows. 0x01 0xFF 0xFF gives 2 bytes. 0x05 copies 6 bytes,
    // then 0xFA repeats 0 seven times, reaching 13, which is 5 past 8. 0xF9 repeats 8 times and
    // fills the picture, so the later runs are ignored. With mask rows, 0xF1 gives 16 of 16 bytes
    // and 0xF7 gives 10.
    const struct {
        const char* name;
        byte_vec file;
        int status;
        std::string line; // after the BODY's lines, before the file's; "" for none
    } cases[] = {
        {"plain, whole", picture(0, whole), 0, ""},
        {"plain, longer than the picture", picture(0, byte_vec(11, 1)), 0, ""},
        {"plain, short", picture(0, byte_vec(3, 1)), 1, "--> malformed: BODY fills 3 of 8 bytes\n"},
        {"ByteRun1, whole", picture(1, fixture::byterun1(whole)), 0, ""},
        {"ByteRun1, short", picture(1, {0x01, 0xFF, 0xFF}), 1,
         "--> malformed: BODY fills 2 of 8 bytes\n"},
        {"ByteRun1, a run crossing the end", picture(1, {0x05, 1, 2, 3, 4, 5, 6, 0xFA, 0}), 1,
         "--> malformed: BODY runs past the picture by 5 bytes\n"},
        {"ByteRun1, runs after a full picture", picture(1, {0xF9, 7, 0x01, 1, 2, 0xFE, 3}), 0, ""},
        {"ByteRun1 with mask rows, whole", picture(1, {0xF1, 9}, 1), 0, ""},
        {"ByteRun1 with mask rows, short", picture(1, {0xF7, 9}, 1), 1,
         "--> malformed: BODY fills 10 of 16 bytes\n"},
        {"cut by the input", cut(picture(1, {0x01, 0xFF, 0xFF, 0x01, 0xFF, 0xFF}), 3), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = fixture::convert_in_memory(c.file);
        EXPECT_EQ(got.status, c.status);
        // The frame is written whether or not the BODY fits.
        EXPECT_EQ(got.files.size(), 1u);
        const std::size_t body = got.report.find("Loading BODY\n");
        const std::size_t saving = got.report.find("Allocating file header!");
        ASSERT_NE(body, std::string::npos);
        ASSERT_NE(saving, std::string::npos);
        // Only the report between the BODY's loading line and the save lines is checked.
        const std::string lines = got.report.substr(body, saving - body);
        // Either no malformed line appears, or the first one is exactly the expected line.
        EXPECT_EQ(lines.find("--> malformed: BODY"),
                  c.line.empty() ? std::string::npos : lines.find(c.line))
            << lines;
        if (!c.line.empty()) {
            // The expected line must be the last one before the save lines.
            EXPECT_THAT(lines, testing::EndsWith(c.line));
        }
    }
}

} // namespace
