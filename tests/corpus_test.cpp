// Real files from ../shared/corpus: every one converts to the end, and the
// pixels equal those of an independent decoder (ffmpeg). Skips when the
// folder or the tool is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"

namespace {

namespace fs = std::filesystem;
using fixture::differing_pixels;
using fixture::ffmpeg_frames;
using fixture::have_ffmpeg;

fs::path corpus_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> out;
    if (!fs::is_directory(corpus_dir())) return out;
    for (const auto& e : fs::directory_iterator(corpus_dir()))
        if (e.path().extension() == ".iff" || e.path().extension() == ".anim")
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

int le32(const std::vector<std::uint8_t>& f, std::size_t at) {
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (f[at + 3] << 24);
}

TEST(Corpus, EveryFileConvertsToTheEnd) {
    const auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto c = fixture::convert_in_memory(read_all(path), path.filename().string());
        EXPECT_EQ(c.status, 0) << c.report;
        EXPECT_EQ(c.lines().back(), "Finished IFF conversion!");
        const bool anim = path.extension() == ".anim";
        ASSERT_EQ(c.files.size(), anim ? 14u : 1u);
        const std::string stem = path.stem().string();
        for (std::size_t n = 0; n < c.files.size(); ++n) {
            const auto& f = c.files.at(stem + std::to_string(n) + ".bmp");
            const int width = le32(f, 18), height = le32(f, 22);
            EXPECT_EQ(f.size(), 54u + static_cast<std::size_t>((3 * width + 3) / 4 * 4) * height);
            EXPECT_EQ(le32(f, 2), static_cast<int>(f.size()));
        }
    }
}

TEST(Corpus, PixelsMatchAnIndependentDecoder) {
    const auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const fs::path work =
        fs::temp_directory_path() / ("celflip-corpus-" + std::to_string(::getpid()));
    for (const auto& path : files) {
        // ffmpeg draws HAM8 differently (it starts rows from entry 0 and widens
        // the 6 data bits otherwise), so tng.iff is checked by the HAM tests alone.
        if (path.filename() == "tng.iff") continue;
        SCOPED_TRACE(path.filename().string());
        const auto c = fixture::convert_in_memory(read_all(path), path.filename().string());
        fs::remove_all(work);
        const auto reference = ffmpeg_frames(path, work);
        ASSERT_EQ(reference.size(), c.files.size());
        const std::string stem = path.stem().string();
        for (std::size_t n = 0; n < reference.size(); ++n) {
            const auto& bmp = c.files.at(stem + std::to_string(n) + ".bmp");
            ASSERT_EQ(le32(bmp, 18), reference[n].width);
            ASSERT_EQ(le32(bmp, 22), reference[n].height);
            EXPECT_EQ(differing_pixels(bmp, reference[n]), 0) << "frame " << n;
        }
    }
    fs::remove_all(work);
}

} // namespace
