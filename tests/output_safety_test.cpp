// Frame files on disk: a frame that cannot be created or written is reported
// and the run goes on with the next one (exit 1); an existing file is only
// ever replaced by a complete frame, and no temporary file is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "support/convert_capture.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using testing::HasSubstr;

using fixture::read_file;

// Three frames of 32 x 8, 4 planes.
byte_vec animation() {
    std::vector<byte_vec> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<std::uint32_t> v(32 * 8);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(i + f) % 16;
        frames.push_back(fixture::planar_from_values(32, 8, 4, v));
    }
    return fixture::anim5(32, 8, 4, fixture::ramp_palette(16), frames);
}

// Converts to disk; the report goes to `report`.
int convert_to_disk(const byte_vec& file, const fs::path& path, std::string& report,
                    bool writer_thread = true) {
    celflip::report out;
    celflip::convert_options options;
    options.bmp_writer_thread = writer_thread;
    const int status = celflip::convert_bytes(file, path.string(), options, out);
    report = out.text;
    return status;
}

// `report` with `lines` put in just after the line `after`.
std::string insert_after(const std::string& report, const std::string& after,
                         const std::string& lines) {
    const std::size_t at = report.find(after + "\n");
    if (at == std::string::npos) return "no line " + after;
    std::string result = report;
    result.insert(at + after.size() + 1, lines);
    return result;
}

TEST(OutputSafety, MissingFolderIsReportedForEveryFrame) {
    fixture::temp_dir dir("out");
    const fs::path path = dir.path() / "missing" / "anim.iff";
    std::string report;
    EXPECT_EQ(convert_to_disk(animation(), path, report), 1);
    for (int n = 0; n < 3; ++n) {
        const std::string name = (dir.path() / "missing" / ("anim" + std::to_string(n) + ".bmp"));
        EXPECT_THAT(report, HasSubstr("Error Creating Save File:\nopen " + name +
                                      ": No such file or directory\n"));
    }
    EXPECT_THAT(report, HasSubstr("Finished IFF conversion!"));
    EXPECT_TRUE(dir.names().empty());
}

TEST(OutputSafety, AFrameThatCannotBeWrittenDoesNotStopTheRun) {
    fixture::temp_dir dir("out");
    const auto expected = fixture::convert_in_memory(animation(), "anim.iff");
    ASSERT_EQ(expected.status, 0);
    // A folder where frame 1 should go: its file cannot be put in place.
    fs::create_directory(dir.path() / "anim1.bmp");
    std::string report;
    EXPECT_EQ(convert_to_disk(animation(), dir.path() / "anim.iff", report), 1);
    EXPECT_THAT(report, HasSubstr("Error Writing Save File:\nwrite " +
                                  (dir.path() / "anim1.bmp").string() + ": Is a directory\n"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"anim0.bmp", "anim1.bmp", "anim2.bmp"}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "anim1.bmp"));
    EXPECT_TRUE(read_file(dir.path() / "anim0.bmp") == expected.files.at("anim0.bmp"));
    EXPECT_TRUE(read_file(dir.path() / "anim2.bmp") == expected.files.at("anim2.bmp"));
}

// Frames are written one behind the decoding (by a thread of their own) or
// each before the next is decoded: either way a failed write is reported
// right after its frame's "Saving as" line, before any line of the next
// frame, the later frames are written, and the exit status is 1. On disk,
// frame 1 is blocked by a folder of its name; through a sink, the sink
// refuses it.
TEST(OutputSafety, AFailedWriteIsReportedAtItsFrameInTheReport) {
    const byte_vec file = animation();
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "writer thread" : "no writer thread");
        fixture::temp_dir dir("out");
        const fs::path path = dir.path() / "anim.iff";
        const std::string frame1 = (dir.path() / "anim1.bmp").string();
        const auto expected = fixture::convert_in_memory(file, path.string());
        ASSERT_EQ(expected.status, 0);

        fs::create_directory(frame1);
        std::string report;
        EXPECT_EQ(convert_to_disk(file, path, report, threaded), 1);
        EXPECT_EQ(report,
                  insert_after(expected.report, "Saving as  " + frame1 + " ...",
                               "Error Writing Save File:\nwrite " + frame1 + ": Is a directory\n"));
        EXPECT_TRUE(read_file(dir.path() / "anim2.bmp") ==
                    expected.files.at((dir.path() / "anim2.bmp").string()));

        celflip::convert_options options;
        options.bmp_writer_thread = threaded;
        std::vector<std::string> written;
        options.sink = {[](void* context, std::string_view name, celflip::bytes) {
                            auto& names = *static_cast<std::vector<std::string>*>(context);
                            names.emplace_back(name);
                            return !name.ends_with("1.bmp");
                        },
                        &written};
        celflip::report out;
        EXPECT_EQ(celflip::convert_bytes(file, "anim.iff", options, out), 1);
        const auto in_memory = fixture::convert_in_memory(file, "anim.iff");
        EXPECT_EQ(out.text, insert_after(in_memory.report, "Saving as  anim1.bmp ...",
                                         "Error Writing Save File:\nwrite anim1.bmp: "
                                         "Input/output error\n"));
        EXPECT_EQ(written, (std::vector<std::string>{"anim0.bmp", "anim1.bmp", "anim2.bmp"}));
    }
}

// Runs the conversion in a child whose files may not grow past `limit`
// bytes, so that writing a frame fails part way. Returns the child's exit
// status; its report comes back through a pipe.
int convert_with_file_size_limit(const byte_vec& file, const fs::path& path, rlim_t limit,
                                 std::string& report) {
    fixture::child_process child([&](std::string& out) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        return convert_to_disk(file, path, out);
    });
    const auto r = child.wait();
    report = r.out;
    return r.exited ? r.status : -1;
}

TEST(OutputSafety, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    fixture::temp_dir dir("out");
    const std::string old_text = "the frame of an earlier run";
    std::ofstream(dir.path() / "anim0.bmp") << old_text;
    std::ofstream(dir.path() / "anim2.bmp") << old_text;
    std::string report;
    // Each frame file is 54 + 96 * 8 bytes; 500 bytes in, the writes fail.
    EXPECT_EQ(convert_with_file_size_limit(animation(), dir.path() / "anim.iff", 500, report), 1);
    for (int n = 0; n < 3; ++n) {
        const std::string name = (dir.path() / ("anim" + std::to_string(n) + ".bmp"));
        EXPECT_THAT(report,
                    HasSubstr("Error Writing Save File:\nwrite " + name + ": File too large\n"));
    }
    EXPECT_THAT(report, HasSubstr("Finished IFF conversion!"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"anim0.bmp", "anim2.bmp"}));
    const byte_vec old_bytes(old_text.begin(), old_text.end());
    EXPECT_TRUE(read_file(dir.path() / "anim0.bmp") == old_bytes);
    EXPECT_TRUE(read_file(dir.path() / "anim2.bmp") == old_bytes);

    // Without the limit, the same run replaces them with the whole frames.
    const auto expected = fixture::convert_in_memory(animation(), "anim.iff");
    EXPECT_EQ(
        convert_with_file_size_limit(animation(), dir.path() / "anim.iff", RLIM_INFINITY, report),
        0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"anim0.bmp", "anim1.bmp", "anim2.bmp"}));
    for (const auto& [name, data] : expected.files)
        EXPECT_TRUE(read_file(dir.path() / name) == data) << name;
}

} // namespace
