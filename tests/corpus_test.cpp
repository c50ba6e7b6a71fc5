// Real files from ../shared/corpus: every one converts to the end, and the
// pixels equal those of an independent decoder (ffmpeg). Skips when the
// folder or the tool is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/bmp_reader.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/form_outline.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::differing_pixels;
using fixture::ffmpeg_frames;
using fixture::have_ffmpeg;
using fixture::read_bmp_header;
using fixture::read_file;

fs::path corpus_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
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

TEST(Corpus, EveryFileConvertsToTheEnd) {
    const auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto file = read_file(path);
        const auto c = fixture::convert_in_memory(file, path.filename().string());
        EXPECT_EQ(c.status, 0) << c.report;
        EXPECT_EQ(c.lines().back(), "Finished IFF conversion!");
        // As many frames as the file holds: one per FORM inside an ANIM.
        const std::size_t frames = fixture::frames_held(file);
        ASSERT_GT(frames, 0u) << "not a FORM";
        ASSERT_EQ(c.files.size(), frames);
        const std::string stem = path.stem().string();
        for (std::size_t n = 0; n < c.files.size(); ++n) {
            const auto& f = c.files.at(stem + std::to_string(n) + ".bmp");
            const auto h = read_bmp_header(f);
            EXPECT_EQ(f.size(), fixture::bmp_header_bytes + fixture::bmp_row_bytes(h.width) *
                                                                static_cast<std::size_t>(h.height));
            EXPECT_EQ(h.file_size, f.size());
        }
    }
}

TEST(Corpus, PixelsMatchAnIndependentDecoder) {
    const auto files = corpus_files();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus_dir();
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const fixture::temp_dir work("corpus");
    for (const auto& path : files) {
        // ffmpeg draws HAM8 differently (it starts rows from entry 0 and widens
        // the 6 data bits otherwise), so tng.iff is checked by the HAM tests alone.
        if (path.filename() == "tng.iff") continue;
        SCOPED_TRACE(path.filename().string());
        const auto c = fixture::convert_in_memory(read_file(path), path.filename().string());
        const auto reference = ffmpeg_frames(path, work.path() / path.filename());
        ASSERT_EQ(reference.size(), c.files.size());
        const std::string stem = path.stem().string();
        for (std::size_t n = 0; n < reference.size(); ++n) {
            const auto& bmp = c.files.at(stem + std::to_string(n) + ".bmp");
            ASSERT_EQ(read_bmp_header(bmp).width, reference[n].width);
            ASSERT_EQ(read_bmp_header(bmp).height, reference[n].height);
            EXPECT_EQ(differing_pixels(bmp, reference[n]), 0) << "frame " << n;
        }
    }
}

} // namespace
