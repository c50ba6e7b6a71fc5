// Resource bounds of the program on hostile files: each run ends by itself
// (a watchdog far above any honest run only catches endless loops), and its
// peak memory stays within a small multiple of the input plus the buffers of
// the pictures it actually draws, whatever the size fields claim.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/convert_file.h"
#include "core/image.h"
#include "support/file_bytes.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;

constexpr unsigned watchdog_seconds = 120;

// Runs the program on `file` (written to a temporary folder, frames beside
// it). `exited` is false when a signal ended it (the watchdog's or a crash).
fixture::child_result run_celflip(const byte_vec& file) {
    const fixture::temp_dir dir("res");
    const fs::path input = dir.path() / "in.iff";
    if (!fixture::write_file(input, file)) return {};
    return fixture::run_celflip(
        {input}, {.output = fixture::child_output::discard, .watchdog_seconds = watchdog_seconds});
}

byte_vec repeat(const byte_vec& part, std::size_t times, byte_vec out = {}) {
    for (std::size_t i = 0; i < times; ++i) fixture::append(out, part);
    return out;
}

// A FORM around raw bytes, with the size field given.
byte_vec form_sized(const char* type, std::uint32_t size, const byte_vec& inner) {
    byte_vec out{'F', 'O', 'R', 'M'};
    fixture::put_be32(out, size);
    out.insert(out.end(), type, type + 4);
    fixture::append(out, inner);
    return out;
}

struct resource_case {
    const char* name;
    byte_vec file;
    int status;
    std::int64_t picture_bytes; // planar buffers and pixel array of the pictures drawn
};

TEST(Resources, HostileFilesEndAndStayWithinTheirMemory) {
    const byte_vec small_planar =
        fixture::planar_from_values(16, 4, 2, std::vector<std::uint32_t>(64, 1));
    const auto palette = fixture::ramp_palette(4);

    // Frames whose deltas only skip, column after column, far past the plane.
    byte_vec skipping(64, 0);
    skipping[3] = 64; // plane 0's lists follow the table
    for (int column = 0; column < 2; ++column) {
        skipping.push_back(255);
        skipping.insert(skipping.end(), 255, 127);
    }
    std::vector<byte_vec> frames{
        fixture::form("ILBM", {fixture::bmhd(16, 4, 2), fixture::cmap(palette),
                               fixture::body(fixture::byterun1(small_planar))})};
    for (int f = 0; f < 2000; ++f)
        frames.push_back(fixture::form("ILBM", {fixture::anhd(5), fixture::dlta(skipping)}));

    // A large picture from a few bytes: 2000 x 2000 x 8 in ByteRun1 repeats.
    const std::int64_t big_planar = celflip::planar_size(2000, 2000, 8);
    const byte_vec big_body = repeat({0x81, 0x55}, static_cast<std::size_t>(big_planar / 128));

    const std::vector<resource_case> cases{
        {"a megabyte of zero bytes", byte_vec(1 << 20, 0), 1, 0},
        {"a megabyte of zero-sized chunks in an ANIM whose size is never reached",
         form_sized("ANIM", 0x7FFFFFFF, repeat(fixture::chunk("XYZW", {}), (1 << 20) / 8)), 1, 0},
        {"size fields far beyond the input",
         form_sized("ILBM", 0x7FFFFFFF,
                    repeat(fixture::chunk_sized("FORM", 0x7FFFFFF0, byte_vec{'I', 'L', 'B', 'M'}),
                           1000, fixture::chunk_sized("BODY", 0x7FFFFFFF, byte_vec(16, 0)))),
         1, 0},
        // Each BMHD asks for about 1 GiB; none is drawn, so none is allocated.
        {"many BMHDs of huge pictures and no BODY",
         fixture::form("ILBM", std::vector<byte_vec>(500, fixture::bmhd(65535, 5000, 1))), 1, 0},
        {"many DGBLs of huge DEEP pictures and no DBOD",
         fixture::form("DEEP", std::vector<byte_vec>(
                                   500, fixture::chunk(
                                            "DGBL", byte_vec{0xFF, 0xFF, 0x13, 0x88, 0, 0, 1, 1}))),
         1, 0},
        {"a refused picture",
         fixture::form("ILBM", {fixture::bmhd(65535, 65535, 255), fixture::body({})}), 1, 0},
        {"2000 frames whose deltas skip past the plane", fixture::form("ANIM", frames), 0,
         3 * celflip::planar_size(16, 4, 2) + celflip::bmp_stride(16) * 4},
        {"a large picture from a small ByteRun1 body",
         fixture::form("ILBM", {fixture::bmhd(2000, 2000, 8, 0, 1), fixture::cmap(palette),
                                fixture::body(big_body)}),
         0, 2 * big_planar + celflip::bmp_stride(2000) * 2000},
    };

    // What the program needs for a tiny picture: its own code, libraries and
    // any sanitizer runtime.
    const fixture::child_result base =
        run_celflip(fixture::form("ILBM", {fixture::bmhd(16, 4, 2), fixture::cmap(palette),
                                           fixture::body(fixture::byterun1(small_planar))}));
    ASSERT_TRUE(base.exited);
    ASSERT_EQ(base.status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fixture::child_result r = run_celflip(c.file);
        ASSERT_TRUE(r.exited) << "ended by signal " << -r.status;
        EXPECT_EQ(r.status, c.status);
        // The input is held once; sanitizer shadow memory adds an eighth.
        const std::int64_t allowed = base.peak_bytes +
                                     2 * static_cast<std::int64_t>(c.file.size()) +
                                     2 * c.picture_bytes + (std::int64_t{16} << 20);
        EXPECT_LE(r.peak_bytes, allowed);
    }
}

// An input that never ends (a device or a pipe) is refused after the longest
// FORM's worth of bytes; here with a small limit. A file longer than the
// limit is refused before it is read.
TEST(Resources, InputLongerThanTheLimitIsRefused) {
    const fixture::temp_dir temp("long");
    const fs::path& dir = temp.path();
    const byte_vec picture = fixture::form(
        "ILBM", {fixture::bmhd(16, 4, 1), fixture::body(fixture::byterun1(byte_vec(8, 0)))});
    ASSERT_TRUE(fixture::write_file(dir / "pic.iff", picture));
    const auto size = static_cast<std::int64_t>(picture.size());
    struct limit_case {
        std::string path;
        std::int64_t limit;
        int status;
        std::string line;
    };
    const std::vector<limit_case> cases{
        {"/dev/zero", 1 << 20, 1, "Unsupported input: longer than 1048576 bytes\n"},
        {dir / "pic.iff", size - 1, 1,
         "Unsupported input: longer than " + std::to_string(size - 1) + " bytes\n"},
        {dir / "pic.iff", size, 0, "Finished IFF conversion!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        celflip::convert_options options;
        options.max_input_bytes = c.limit;
        options.sink = {[](void*, std::string_view, celflip::bytes) { return true; }, nullptr};
        celflip::report out;
        EXPECT_EQ(celflip::convert_file(c.path, options, out), c.status);
        EXPECT_NE(out.text.find(c.line), std::string::npos) << out.text;
    }
}

} // namespace
