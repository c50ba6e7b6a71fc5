// Reading the input file: a large file and a pipe must convert exactly as the
// same bytes held in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/big_buffer.h"
#include "support/convert_capture.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool keep(void* context, std::string_view name, celflip::bytes file) {
    (*static_cast<std::map<std::string, std::vector<std::uint8_t>>*>(context))[std::string{name}] =
        std::vector<std::uint8_t>(file.begin(), file.end());
    return true;
}

struct file_result {
    int status;
    std::string report;
    std::map<std::string, std::vector<std::uint8_t>> files;
};

file_result convert_path(const std::string& path) {
    file_result r{};
    celflip::convert_options options;
    options.sink = {keep, &r.files};
    celflip::report out;
    r.status = celflip::convert_file(path, options, out);
    r.report = out.text;
    return r;
}

TEST(InputFile, ConvertsAsTheSameBytesInMemory) {
    const fixture::temp_dir dir("input");
    // A plain 24-plane body of 1 MiB and more, so the input takes the
    // large-buffer path.
    constexpr int width = 1024, height = 342, planes = 24;
    fixture::byte_vec planar(static_cast<std::size_t>(fixture::row_bytes(width)) * height * planes);
    for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = static_cast<std::uint8_t>(i % 251);
    const auto picture = fixture::ilbm(width, height, planes, {}, planar, 0);
    ASSERT_GT(picture.size(), std::size_t{1} << 20);
    const std::string name = (dir.path() / "big.iff").string();
    const auto expected = fixture::convert_in_memory(picture, name);
    ASSERT_EQ(expected.status, 0);

    ASSERT_TRUE(fixture::write_file(name, picture));
    const auto from_file = convert_path(name);
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.report, expected.report);
    EXPECT_EQ(from_file.files, expected.files);

    // A pipe has no size to read up to: it is read until it ends.
    fs::remove(name);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    fixture::child_process writer(
        [&](std::string&) { return fixture::write_file(name, picture) ? 0 : 1; },
        fixture::child_output::inherit);
    const auto from_pipe = convert_path(name);
    EXPECT_EQ(writer.wait().status, 0);
    EXPECT_EQ(from_pipe.status, 0);
    EXPECT_EQ(from_pipe.report, expected.report);
    EXPECT_EQ(from_pipe.files, expected.files);
}

} // namespace
