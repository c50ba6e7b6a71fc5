// ByteRun1 and plain bodies: the decoded bytes and the report lines.
#include <gtest/gtest.h>

#include "convert/handlers.h"
#include "decode/body.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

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
        byte_vec dest(c.dest_size, 0);
        celflip::report out;
        celflip::fault_record faults;
        const celflip::body_result got = celflip::decode_body(c.data, dest, c.compression);
        // As if the input ended inside the BODY: only the decoder's own lines.
        celflip::report_body(got, c.compression, true, faults, out);
        EXPECT_EQ(got.status.ok(), c.result);
        EXPECT_EQ(out.text, c.report);
        ASSERT_GE(dest.size(), c.expected_start.size());
        EXPECT_EQ(byte_vec(dest.begin(),
                           dest.begin() + static_cast<std::ptrdiff_t>(c.expected_start.size())),
                  c.expected_start);
    }
}

TEST(Body, ByteRun1RoundTripsThroughTheFixtureEncoder) {
    std::uint32_t seed = 12345;
    for (int trial = 0; trial < 50; ++trial) {
        byte_vec raw(1 + trial * 37);
        for (auto& b : raw) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>((seed >> 16) % (trial % 3 == 0 ? 3 : 256));
        }
        byte_vec dest(raw.size(), 0xEE);
        ASSERT_TRUE(celflip::decode_body(fixture::byterun1(raw), dest, 1).status.ok());
        ASSERT_EQ(dest, raw) << "trial " << trial;
    }
}

} // namespace
