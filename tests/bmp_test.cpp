// BMP headers and the writing of frame files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/frame_files.h"
#include "core/image.h"
#include "output/bmp.h"
#include "support/bmp_reader.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

using bytes_vec = std::vector<std::uint8_t>;

bytes_vec header(int width, int height) {
    bytes_vec h(54);
    celflip::build_bmp_header(h.data(), width, height);
    return h;
}

// Only the header's leading bytes are listed. Resizing to 54 pads the rest with zeros, so every
// later header field must come out zero.
TEST(BmpHeader, MatchesTheFormatForOddWidths) {
    const bytes_vec expected{0x42, 0x4D, 0x3E, 0x02, 0, 0, 0, 0,    0, 0, 0x36, 0, 0, 0,    0x28,
                             0,    0,    0,    0x11, 0, 0, 0, 0x0A, 0, 0, 0,    1, 0, 0x18, 0};
    bytes_vec want = expected;
    want.resize(54, 0);
    EXPECT_EQ(header(17, 10), want);
}

// The size is 54 plus height times a row stride that rounds three bytes a pixel up to a multiple
// of 4. For example, width 1 needs 3 bytes but takes 4, width 4 takes exactly 12, and 16 x 16
// gives 54 + 16 * 48 = 822.
TEST(BmpHeader, FileSizeFollowsTheRowStride) {
    auto size_field = [](const bytes_vec& h) { return fixture::read_bmp_header(h).file_size; };
    EXPECT_EQ(size_field(header(320, 200)), 54u + 200 * 960);
    EXPECT_EQ(size_field(header(1, 1)), 54u + 4);
    EXPECT_EQ(size_field(header(4, 1)), 54u + 12);
    EXPECT_EQ(size_field(header(0, 3)), 66u);
    EXPECT_EQ(size_field(header(16, 16)), 822u);
}

// The buffer is sized by bmp_stride rather than width * 3, so the row padding bytes hold the fill
// as well.
bytes_vec frame_of(int width, int height, std::uint8_t fill) {
    return bytes_vec(static_cast<std::size_t>(celflip::bmp_stride(width) * height), fill);
}

TEST(SaveBmp, WritesTheWholeFileAndReplacesAnOldOne) {
    fixture::temp_dir dir("bmp");
    const std::string name = (dir.path() / "pic0.bmp").string();
    // The old file is longer than nothing but shorter than the new one. The 822-byte size check
    // below shows that it is replaced rather than patched.
    std::ofstream(name) << "an older, longer file that must go away entirely .......";
    // The state makes the "Allocating file header!" line appear only on the first save; the second
    // save below prints just its Saving line.
    celflip::bmp_writer_state state;
    celflip::report out;
    auto f = frame_of(16, 16, 0x5A);
    ASSERT_TRUE(celflip::save_bmp(state, 16, 16, f, name, {}, out));
    const auto written = fixture::read_file(name);
    ASSERT_EQ(written.size(), 822u);
    EXPECT_EQ(bytes_vec(written.begin(), written.begin() + 54), header(16, 16));
    // The last byte being the fill shows that the pixel data run to the very end of the file.
    EXPECT_EQ(written.back(), 0x5A);
    EXPECT_EQ(out.text, "Allocating file header! (Once)\nSaving as  " + name + " ...\n");
    // Only the frame is left in the folder: no temporary file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"pic0.bmp"});

    out.text.clear();
    ASSERT_TRUE(celflip::save_bmp(state, 16, 16, f, name, {}, out));
    EXPECT_EQ(out.text, "Saving as  " + name + " ...\n");
}

TEST(SaveBmp, ReportsAFileThatCannotBeCreated) {
    fixture::temp_dir dir("bmp");
    // The parent folder does not exist, so the open fails and the reason is passed through. The
    // folder must not be created as a side effect.
    const std::string name = (dir.path() / "missing" / "pic0.bmp").string();
    celflip::bmp_writer_state state;
    celflip::report out;
    auto f = frame_of(2, 2, 0);
    EXPECT_FALSE(celflip::save_bmp(state, 2, 2, f, name, {}, out));
    EXPECT_EQ(out.text, "Allocating file header! (Once)\nSaving as  " + name +
                            " ...\nError Creating Save File:\nopen " + name +
                            ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

} // namespace
