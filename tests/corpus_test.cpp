// Real files from ../shared/corpus: every one converts to the end, and the
// pixels equal those of an independent decoder (ffmpeg). Skips when the
// folder or the tool is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/convert_capture.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool have_ffmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0;
}

struct ppm {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

ppm read_ppm(const fs::path& p) {
    ppm out;
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    in.get();
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return out;
}

// Frames of the independent decoder, in order.
std::vector<ppm> ffmpeg_frames(const fs::path& input, const fs::path& work) {
    fs::create_directories(work);
    const std::string cmd = "ffmpeg -v error -y -i '" + input.string() +
                            "' -fps_mode passthrough -pix_fmt rgb24 '" +
                            (work / "f%d.ppm").string() + "' >/dev/null 2>&1";
    std::vector<ppm> out;
    if (std::system(cmd.c_str()) != 0) return out;
    for (int i = 1; fs::exists(work / ("f" + std::to_string(i) + ".ppm")); ++i)
        out.push_back(read_ppm(work / ("f" + std::to_string(i) + ".ppm")));
    return out;
}

// Number of pixels that differ between a BMP frame and a PPM frame.
long differing_pixels(const std::vector<std::uint8_t>& bmp, const ppm& ref) {
    long diff = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const auto p = fixture::bmp_pixel(bmp, x, y);
            const std::size_t at = (static_cast<std::size_t>(y) * ref.width + x) * 3;
            if (p != fixture::pixel{ref.rgb[at], ref.rgb[at + 1], ref.rgb[at + 2]}) ++diff;
        }
    return diff;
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
