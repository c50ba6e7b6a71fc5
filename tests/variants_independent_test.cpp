// Variant pictures built by the fixture writers, drawn by independent decoders
// and compared pixel by pixel with ours: ffmpeg for mask-plane pictures, PBM,
// ACBM, RGBN, RGB8, DEEP, and HAM6 and 5-plane HAM rows starting from entry 0; netpbm's ilbmtoppm
// for the per-line palettes SHAM, CTBL and PCHG. Each tool runs once over all its pictures, its
// start-up being far dearer than decoding them. Tests skip when a tool is missing.
//
// Left out, because the decoder draws them otherwise than the format has it:
// - Uncompressed 8-plane pictures with a mask plane: ffmpeg shows the 9-bit
//   value of planes and mask as a raw colour instead of the CMAP entry (with
//   ByteRun1, and with fewer planes, it draws the CMAP entry as we do).
// - DEEP run-length data whose literal runs cross a row end: ffmpeg loses
//   step at such a row end, so those pictures are packed row by row here.
//   ffmpeg decodes compressions 1 and 5 only for pixels of four elements, so
//   three-element pixels are checked uncompressed only.
// - PBM ByteRun1 rows of odd width whose pad byte is packed as a run of its
//   own: ffmpeg unpacks width bytes a row and takes the pad byte for the first
//   pixel of the next row (no sample here has such a row).
// - PCHG with a negative StartLine: ilbmtoppm puts the change of line L on
//   row L + StartLine (and drops it when that is negative), where the mask's
//   first bit is line StartLine and line L belongs on row L.
// - Extra-Half-Brite with a per-line palette: ilbmtoppm works out the half
//   brite colours 32-63 once from the CMAP and lets changes set them
//   directly, where they are the halves of the current registers 0-31 of each
//   row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/bmp_reader.h"
#include "support/convert_capture.h"
#include "support/ffmpeg_frames.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/variant_writer.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using fixture::pixel;

// How far ours may be from the other decoder's pixel.
enum class agreement {
    exact,
    // ffmpeg widens RGBN's 4-bit components as v << 4; the format (and we) use
    // v * 17, so that 0xF is full white.
    rgbn_nibbles,
    // ilbmtoppm replaces only the top bits of a modified component and keeps
    // the low bits of the held colour, where we set the whole component from
    // the data bits: a modified or held component may differ below its top 4
    // (HAM6) or 6 (HAM8) bits. Pixels that pick a register take all of its colour and
    // match exactly. ilbmtoppm starts every row from black, where we start
    // from the row's palette entry 0 (Commodore's ILBM documentation), so the
    // pixels of a row before its first palette pick are not compared.
    ham6,
    ham8,
};

struct sample {
    std::string name;
    byte_vec file;
    agreement rule = agreement::exact;
    std::vector<std::uint32_t> values; // pixel values of a HAM picture

    sample(std::string n, byte_vec f, agreement r = agreement::exact)
        : name(std::move(n)), file(std::move(f)), rule(r) {}
};

struct picture_maker {
    std::mt19937 rng{20260131};

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(rng()); }
    std::vector<fixture::colour> palette(int n) {
        std::vector<fixture::colour> out(static_cast<std::size_t>(n));
        for (auto& c : out) c = {byte(), byte(), byte()};
        return out;
    }
    std::vector<std::uint32_t> values(int count, std::uint32_t limit) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count));
        for (auto& v : out) v = below(limit);
        return out;
    }
    std::vector<std::vector<std::uint16_t>> tables(int count) {
        std::vector<std::vector<std::uint16_t>> out(static_cast<std::size_t>(count),
                                                    std::vector<std::uint16_t>(16));
        for (auto& t : out)
            for (auto& w : t) w = static_cast<std::uint16_t>(below(0x1000));
        return out;
    }
    // A few changes on some lines from `first` on, to registers below `registers`.
    std::vector<fixture::pchg_line> changes(int first, int height, std::uint32_t registers,
                                            fixture::pchg_kind kind) {
        std::vector<fixture::pchg_line> out;
        for (int y = first; y < height; y += 1 + static_cast<int>(below(3))) {
            fixture::pchg_line line{y, {}};
            for (std::uint32_t n = 1 + below(4); n > 0; --n)
                line.changes.push_back({static_cast<std::uint16_t>(below(registers)),
                                        kind == fixture::pchg_kind::small
                                            ? below(0x1000)
                                            : static_cast<std::uint32_t>(rng())});
            out.push_back(line);
        }
        return out;
    }
};

struct size {
    int width, height;
};
// Odd widths, widths past one and two plane words, a single pixel, odd and even heights.
constexpr size sizes[] = {{1, 1}, {13, 6}, {37, 9}, {64, 4}};

std::vector<sample> ffmpeg_samples() {
    picture_maker m;
    std::vector<sample> out;
    for (const size& dims : sizes) {
        const int w = dims.width, h = dims.height; // plain names, which lambdas can capture
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        const int count = w * h;
        for (int planes : {1, 3, 5, 8}) {
            // The mask plane is one more plane after the picture's, set at random.
            const auto planar =
                fixture::planar_from_values(w, h, planes + 1, m.values(count, 2u << planes));
            for (int compression : {0, 1}) {
                if (planes == 8 && compression == 0) continue; // see the top of the file
                out.push_back(
                    {"mask " + at + " planes " + std::to_string(planes) + " compression " +
                         std::to_string(compression),
                     fixture::form("ILBM", {fixture::bmhd(w, h, planes, 1, compression),
                                            fixture::cmap(m.palette(1 << planes)),
                                            fixture::body(compression == 1
                                                              ? fixture::byterun1_rows(
                                                                    planar, fixture::row_bytes(w))
                                                              : planar)})});
            }
        }
        for (int planes : {1, 4, 6, 8}) {
            const auto planar =
                fixture::planar_from_values(w, h, planes, m.values(count, 1u << planes));
            out.push_back(
                {"ACBM " + at + " planes " + std::to_string(planes),
                 fixture::form(
                     "ACBM",
                     {fixture::bmhd(w, h, planes, 0, 0), fixture::cmap(m.palette(1 << planes)),
                      fixture::chunk("ABIT", fixture::abit_from_planar(planar, w, h, planes))})});
        }
        for (int compression : {0, 1}) {
            std::vector<std::uint8_t> indexes(static_cast<std::size_t>(count));
            // Few distinct values, so that ByteRun1 makes runs as well as literals.
            for (auto& i : indexes) i = static_cast<std::uint8_t>(m.below(4) * 60);
            out.push_back(
                {"PBM " + at + " compression " + std::to_string(compression),
                 fixture::form(
                     "PBM ", {fixture::bmhd(w, h, 8, 0, compression), fixture::cmap(m.palette(256)),
                              fixture::body(fixture::pbm_body(indexes, w, h, compression))})});
        }
        // Runs of 1 to 300 pixels, so that they cross row ends and use every count form.
        byte_vec rgbn, rgb8;
        for (int left = count; left > 0;) {
            const auto run =
                std::min<std::uint32_t>(static_cast<std::uint32_t>(left),
                                        1 + (m.below(4) == 0 ? m.below(300) : m.below(8)));
            fixture::append(rgbn, fixture::rgbn_item(static_cast<std::uint16_t>(m.below(0x1000)),
                                                     run, m.below(2) == 0));
            fixture::append(
                rgb8, fixture::rgb8_item({m.byte(), m.byte(), m.byte()}, run, m.below(2) == 0));
            left -= static_cast<int>(run);
        }
        out.push_back({"RGBN " + at,
                       fixture::form("RGBN", {fixture::bmhd(w, h, 13, 0, 4), fixture::body(rgbn)}),
                       agreement::rgbn_nibbles});
        out.push_back({"RGB8 " + at, fixture::form("RGB8", {fixture::bmhd(w, h, 25, 0, 4),
                                                            fixture::body(rgb8)})});

        // DEEP: red, green, blue (and alpha, which we drop) of 8 bits.
        for (int elements : {3, 4}) {
            byte_vec pixels(static_cast<std::size_t>(count * elements));
            for (auto& b : pixels) b = static_cast<std::uint8_t>(m.below(3) * 100);
            std::vector<std::array<std::uint16_t, 2>> dpel{{1, 8}, {2, 8}, {3, 8}, {4, 8}};
            dpel.resize(static_cast<std::size_t>(elements));
            auto deep = [&](int compression, const byte_vec& body,
                            std::vector<byte_vec> more = {}) {
                std::vector<byte_vec> chunks{
                    fixture::chunk("DGBL", fixture::dgbl_data(w, h, compression)),
                    fixture::chunk("DPEL", fixture::dpel_data(dpel))};
                for (auto& c : more) chunks.push_back(c);
                chunks.push_back(fixture::chunk("DBOD", body));
                return fixture::form("DEEP", chunks);
            };
            const std::string name = "DEEP " + at + " elements " + std::to_string(elements);
            out.push_back({name + " compression 0", deep(0, pixels)});
            if (elements != 4) continue; // ffmpeg runs 1 and 5 only over four elements
            const auto pixel_bytes = static_cast<std::size_t>(elements);
            const auto row = static_cast<std::size_t>(w) * pixel_bytes;
            byte_vec runs;
            for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
                fixture::append(runs, fixture::deep_runlength(
                                          std::span(pixels).subspan(y * row, row), pixel_bytes));
            out.push_back({name + " compression 1", deep(1, runs)});
            const std::array<std::int16_t, 16> table{0, 100, -100, 200, -200, 1, 2,  3,
                                                     4, 5,   6,    7,   8,    9, 10, 11};
            std::vector<std::vector<std::uint8_t>> element_rows;
            for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
                for (std::size_t e = 0; e < pixel_bytes; ++e) {
                    std::vector<std::uint8_t> r;
                    for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x)
                        r.push_back(pixels[y * row + x * pixel_bytes + e]);
                    element_rows.push_back(r);
                }
            out.push_back({name + " compression 5",
                           deep(5, fixture::tvdc_encode(element_rows, table),
                                {fixture::chunk("TVDC", fixture::tvdc_data(table))})});
        }
    }
    // HAM6, and HAM with 5 planes (HAM6 whose plane 5 is 0), from a palette
    // whose entry 0 is not black: rows start from it. Their own random
    // numbers, so that the pictures above stay as they are.
    picture_maker ham;
    for (const auto [w, h] : sizes)
        for (int planes : {5, 6}) {
            const auto values = ham.values(w * h, 1u << planes);
            out.push_back(
                {"HAM " + std::to_string(w) + "x" + std::to_string(h) + " planes " +
                     std::to_string(planes),
                 fixture::form(
                     "ILBM", {fixture::bmhd(w, h, planes, 0, 0), fixture::cmap(ham.palette(16)),
                              fixture::camg(0x800),
                              fixture::body(fixture::planar_from_values(w, h, planes, values))})});
        }
    return out;
}

std::vector<sample> netpbm_samples() {
    using fixture::pchg_kind;
    picture_maker m;
    std::vector<sample> out;
    constexpr std::uint32_t ham = 0x800, lace = 0x4;
    for (const size& dims : sizes) {
        const int w = dims.width, h = dims.height; // plain names, which lambdas can capture
        const std::string at = std::to_string(w) + "x" + std::to_string(h);
        const int count = w * h;
        auto picture = [&](const std::string& name, int planes, std::uint32_t camg,
                           const byte_vec& line_chunk, int colours) {
            sample s{name + " " + at + " planes " + std::to_string(planes), {}};
            s.values = m.values(count, 1u << planes);
            std::vector<byte_vec> chunks{fixture::bmhd(w, h, planes, 0, 1),
                                         fixture::cmap(m.palette(colours))};
            if (camg) chunks.push_back(fixture::camg(camg));
            chunks.push_back(line_chunk);
            const auto planar = fixture::planar_from_values(w, h, planes, s.values);
            chunks.push_back(fixture::body(fixture::byterun1_rows(planar, fixture::row_bytes(w))));
            s.file = fixture::form("ILBM", chunks);
            if (camg & ham) s.rule = planes == 6 ? agreement::ham6 : agreement::ham8;
            out.push_back(s);
        };
        const auto sham = [&](int tables) {
            return fixture::chunk("SHAM", fixture::sham_data(m.tables(tables)));
        };
        const auto ctbl = [&] { return fixture::chunk("CTBL", fixture::ctbl_data(m.tables(h))); };
        picture("SHAM", 4, 0, sham(h), 16);
        picture("SHAM", 6, ham, sham(h), 16);
        if (h % 2 == 0) picture("SHAM by line pairs", 6, ham | lace, sham(h / 2), 16);
        picture("CTBL", 4, 0, ctbl(), 16);
        picture("CTBL", 6, ham, ctbl(), 16);
        for (const auto kind : {pchg_kind::small, pchg_kind::big})
            for (const bool huffman : {false, true}) {
                const std::string name = std::string("PCHG ") +
                                         (kind == pchg_kind::small ? "small" : "big") +
                                         (huffman ? " Huffman" : "");
                const auto pchg = [&](std::uint32_t registers) {
                    // StartLine 0 or later; see the top of the file for negative ones.
                    const int start = static_cast<int>(m.below(2));
                    return fixture::chunk(
                        "PCHG", fixture::pchg_data(kind, start, h - start + 1,
                                                   m.changes(start, h, registers, kind), huffman));
                };
                const std::uint32_t most = kind == pchg_kind::small ? 32 : 256;
                picture(name, 5, 0, pchg(32), 32);
                picture(name, 8, 0, pchg(most), 256);
                picture(name, 6, ham, pchg(16), 16);
                picture(name, 8, ham, pchg(64), 64);
            }
    }
    return out;
}

// Writes the samples as files name 0.iff, 1.iff, … in `dir`.
std::vector<fs::path> write_samples(const std::vector<sample>& samples, const fs::path& dir) {
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        paths.push_back(dir / (std::to_string(i) + ".iff"));
        if (!fixture::write_file(paths.back(), samples[i].file)) ADD_FAILURE() << paths.back();
    }
    return paths;
}

bool have_netpbm() {
    return fixture::tool_installed("ilbmtoppm");
}

// What ilbmtoppm draws of every input, in one shell; an empty picture where it failed.
std::vector<fixture::ppm> netpbm_pictures(const std::vector<fs::path>& inputs) {
    std::string cmd;
    for (const auto& in : inputs)
        cmd += "ilbmtoppm '" + in.string() + "' >'" + in.string() + ".ppm' 2>/dev/null; ";
    std::vector<fixture::ppm> out(inputs.size());
    if (std::system(cmd.c_str()) == -1) return out;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (fs::exists(inputs[i].string() + ".ppm") &&
            fs::file_size(inputs[i].string() + ".ppm") > 0)
            out[i] = fixture::read_ppm(inputs[i].string() + ".ppm");
    return out;
}

// Whether our pixel `index` (row-major) agrees with theirs under the sample's rule.
bool agree(const sample& s, std::size_t index, pixel ours, pixel theirs) {
    const auto top = [](pixel p, int bits) {
        const int drop = 8 - bits;
        return pixel{p.r >> drop, p.g >> drop, p.b >> drop};
    };
    switch (s.rule) {
    case agreement::exact:
        return ours == theirs;
    case agreement::rgbn_nibbles:
        return ours.r % 17 == 0 && ours.g % 17 == 0 && ours.b % 17 == 0 &&
               pixel{ours.r / 17 << 4, ours.g / 17 << 4, ours.b / 17 << 4} == theirs;
    case agreement::ham6:
    case agreement::ham8: {
        const int data_bits = s.rule == agreement::ham6 ? 4 : 6;
        const std::uint32_t v = s.values[index];
        if (v >> data_bits == 0) return ours == theirs;
        return top(ours, data_bits) == top(theirs, data_bits);
    }
    }
    return false;
}

// Converts a sample and compares it with what the other decoder drew.
void compare(const sample& s, const fixture::ppm& ref) {
    const auto ours = fixture::convert_in_memory(s.file);
    ASSERT_EQ(ours.status, 0) << ours.report;
    const auto& bmp = ours.files.at("pic0.bmp");
    ASSERT_GT(ref.width, 0) << "the other decoder drew nothing";
    const auto header = fixture::read_bmp_header(bmp);
    ASSERT_EQ(header.width, ref.width);
    ASSERT_EQ(header.height, ref.height);
    long differing = 0;
    std::string first;
    const bool ham = s.rule == agreement::ham6 || s.rule == agreement::ham8;
    const int data_bits = s.rule == agreement::ham6 ? 4 : 6;
    for (int y = 0; y < ref.height; ++y) {
        bool picked = false; // a palette pick has anchored the row
        for (int x = 0; x < ref.width; ++x) {
            const auto index = static_cast<std::size_t>(y) * ref.width + x;
            if (ham && s.values[index] >> data_bits == 0) picked = true;
            if (ham && !picked) continue;
            const pixel theirs{ref.rgb[3 * index], ref.rgb[3 * index + 1], ref.rgb[3 * index + 2]};
            const pixel mine = fixture::bmp_pixel(bmp, x, y);
            if (agree(s, index, mine, theirs) || differing++ > 0) continue;
            first = "at " + std::to_string(x) + "," + std::to_string(y) + " ours " +
                    std::to_string(mine.r) + " " + std::to_string(mine.g) + " " +
                    std::to_string(mine.b) + ", theirs " + std::to_string(theirs.r) + " " +
                    std::to_string(theirs.g) + " " + std::to_string(theirs.b);
        }
    }
    EXPECT_EQ(differing, 0) << "first " << first;
}

void compare_all(const std::vector<sample>& samples, const std::vector<fixture::ppm>& theirs) {
    ASSERT_EQ(samples.size(), theirs.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].name);
        compare(samples[i], theirs[i]);
    }
}

TEST(Independent, FfmpegDrawsTheVariantsAsWeDo) {
    if (!fixture::have_ffmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const auto samples = ffmpeg_samples();
    const fixture::temp_dir dir("variants-ffmpeg");
    const auto frames =
        fixture::ffmpeg_frames(write_samples(samples, dir.path()), dir.path() / "out");
    std::vector<fixture::ppm> firsts;
    for (const auto& f : frames) firsts.push_back(f.empty() ? fixture::ppm{} : f.front());
    compare_all(samples, firsts);
}

TEST(Independent, NetpbmDrawsTheLinePalettesAsWeDo) {
    if (!have_netpbm()) GTEST_SKIP() << "netpbm not installed";
    const auto samples = netpbm_samples();
    const fixture::temp_dir dir("variants-netpbm");
    compare_all(samples, netpbm_pictures(write_samples(samples, dir.path())));
}

} // namespace
