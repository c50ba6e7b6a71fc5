// Writes the seed corpora of the fuzz targets: small valid pictures of every
// display mode (1 to 8 planes, Extra-Half-Brite, HAM6, HAM8, 24 planes; plain,
// ByteRun1 and VDAT bodies), of the other picture forms and line palettes, a
// BODY whose size was never filled in, a palette file, pictures of the other
// families (Maya, CD-i, RGFX), and animations of methods 5, d and e, as
// whole files for
// fuzz_convert and as prefixed decoder inputs for fuzz_body and fuzz_delta.
// With a folder of real files as well, each file seeds fuzz_convert as it
// stands, and its BODY and DLTA chunks, with the BMHD and ANHD before them,
// seed the decoder harnesses.
// The colour-cycling harness gets range chunks in the layouts of real files
// (and those of the real files themselves). Disk images, archives and
// nestings of them seed the container targets, with the real containers of
// CORPUS/containers.
//   make_seeds OUTDIR [CORPUS]   (creates OUTDIR/convert, api, body, delta,
//                                 cycle, amiga_fs and container)
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "support/adf_writer.h"
#include "support/anim_encoders.h"
#include "support/cycle_writers.h"
#include "support/family_writers.h"
#include "support/iff_writer.h"
#include "support/rare_writers.h"

namespace {

using fixture::byte_vec;
namespace fs = std::filesystem;

bool write(const fs::path& path, const byte_vec& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

// Pixel values of a small test card: diagonal bands of every value below 2^planes.
std::vector<std::uint32_t> card(int width, int height, int planes, int phase) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    const std::uint64_t mask = planes >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << planes) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>((std::uint64_t(x + 2 * y + phase) * 0x9E3779B1u) & mask);
    return v;
}

struct mode {
    const char* name;
    int planes;
    std::uint32_t camg; // 0: no CAMG chunk
};

byte_vec body_seed(int compression, std::size_t dest_size, const byte_vec& body,
                   std::uint32_t kept_row_bytes = 0, std::uint32_t mask_row_bytes = 0) {
    byte_vec out{static_cast<std::uint8_t>(compression)};
    out.push_back(static_cast<std::uint8_t>(dest_size >> 16));
    out.push_back(static_cast<std::uint8_t>(dest_size >> 8));
    out.push_back(static_cast<std::uint8_t>(dest_size));
    fixture::put_be16(out, kept_row_bytes);
    fixture::put_be16(out, mask_row_bytes);
    fixture::append(out, body);
    return out;
}

byte_vec delta_seed(int width, int height, int planes, int method, std::uint32_t bits,
                    const byte_vec& dlta) {
    byte_vec out;
    fixture::put_be16(out, static_cast<std::uint32_t>(width));
    fixture::put_be16(out, static_cast<std::uint32_t>(height));
    out.push_back(static_cast<std::uint8_t>(planes));
    out.push_back(static_cast<std::uint8_t>(method));
    fixture::put_be32(out, bits);
    fixture::append(out, dlta);
    return out;
}

// A fuzz_cycle input: planes, mode bits, frame cap, registers low..high
// shown, then the range records (kind 0 CRNG, 1 CCRT, 2 DRNG).
byte_vec cycle_seed(int planes, std::uint8_t mode, std::uint32_t cap, int low, int high,
                    const std::vector<std::pair<int, byte_vec>>& ranges) {
    byte_vec out{static_cast<std::uint8_t>(planes), mode};
    fixture::put_be16(out, cap);
    byte_vec shown(32, 0);
    for (int r = low; r <= high; ++r)
        shown[static_cast<std::size_t>(r / 8)] |= static_cast<std::uint8_t>(1 << (r % 8));
    fixture::append(out, shown);
    for (const auto& [kind, data] : ranges) {
        out.push_back(static_cast<std::uint8_t>(kind));
        out.push_back(static_cast<std::uint8_t>(data.size()));
        fixture::append(out, data);
    }
    return out;
}

byte_vec read(const fs::path& path) {
    byte_vec data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t block[1 << 16];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
            data.insert(data.end(), block, block + n);
        std::fclose(f);
    }
    return data;
}

std::uint32_t be(const byte_vec& d, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | (at + i < d.size() ? d[at + i] : 0);
    return v;
}

// The BODY and DLTA chunks of a real file as decoder seeds. The walk reads
// nested FORMs' chunks as if they stood at the outer level, as the converter
// does; a file that is not IFF yields nothing.
template <class Save> void seed_from_file(const std::string& name, const byte_vec& f, Save save) {
    std::uint32_t width = 0, height = 0, planes = 0, compression = 0, masking = 0;
    std::uint32_t method = 5, bits = 0, camg = 0;
    std::vector<std::pair<int, byte_vec>> ranges;
    int n = 0;
    for (std::size_t at = 12; at + 8 <= f.size(); ++n) {
        const std::string id(f.begin() + static_cast<long>(at),
                             f.begin() + static_cast<long>(at) + 4);
        const std::size_t size = id == "FORM" ? 4 : be(f, at + 4, 4);
        const std::size_t begin = at + 8;
        if (size > f.size() - begin) break;
        const byte_vec data(f.begin() + static_cast<long>(begin),
                            f.begin() + static_cast<long>(begin + size));
        if (id == "BMHD") {
            width = be(data, 0, 2), height = be(data, 2, 2), planes = be(data, 8, 1);
            masking = be(data, 9, 1), compression = be(data, 10, 1);
        } else if (id == "CAMG") {
            camg = be(data, 0, 4);
        } else if (id == "CRNG" || id == "CCRT" || id == "DRNG") {
            ranges.emplace_back(id == "CRNG" ? 0 : id == "CCRT" ? 1 : 2, data);
        } else if (id == "ANHD") {
            method = be(data, 0, 1), bits = be(data, 20, 4);
        } else if (id == "BODY") {
            const std::uint32_t rb =
                static_cast<std::uint32_t>(fixture::row_bytes(static_cast<int>(width)));
            const std::size_t planar = std::size_t{rb} * height * planes;
            save("body", name + "_" + std::to_string(n),
                 body_seed(static_cast<int>(compression), planar, data,
                           masking == 1 ? rb * planes : 0, masking == 1 ? rb : 0));
        } else if (id == "DLTA") {
            save("delta", name + "_" + std::to_string(n),
                 delta_seed(static_cast<int>(width), static_cast<int>(height),
                            static_cast<int>(planes), static_cast<int>(method), bits, data));
        }
        at = begin + size + (id == "FORM" ? 0 : size % 2);
    }
    if (!ranges.empty() && ranges.size() < 256) {
        const std::uint8_t mode =
            static_cast<std::uint8_t>(((camg & 0x800) ? fuzzing::cycle_ham : 0) |
                                      ((camg & 0x80) ? fuzzing::cycle_half_brite : 0));
        save("cycle", name, cycle_seed(static_cast<int>(planes), mode, 999, 0, 255, ranges));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR [CORPUS]\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* sub : {"convert", "api", "body", "delta", "cycle", "amiga_fs", "container"})
        fs::create_directories(root / sub);
    int written = 0, failed = 0;
    int api_format = 0;
    auto save = [&](const char* sub, const std::string& name, const byte_vec& data) {
        if (write(root / sub / name, data))
            ++written;
        else
            ++failed;
        // The C API harness reads a whole file after one byte of options (the
        // pixel format in its low bits); the formats take turns.
        if (std::string_view{sub} != "convert") return;
        // Formats 0 to 3, without and then with PNG (fuzz_api.cpp).
        byte_vec api{static_cast<std::uint8_t>(api_format++ % 8)};
        fixture::append(api, data);
        if (write(root / "api" / name, api))
            ++written;
        else
            ++failed;
    };

    std::vector<mode> modes;
    for (int planes = 1; planes <= 8; ++planes)
        modes.push_back({"pal", planes, planes % 2 ? 0u : 0x8000u});
    modes.push_back({"ehb", 6, 0x80});
    modes.push_back({"ham6", 6, 0x800});
    modes.push_back({"ham8", 8, 0x800});
    modes.push_back({"rgb", 24, 0});

    for (const mode& m : modes) {
        const int palette_size = m.planes >= 24     ? 0
                                 : m.name[0] == 'e' ? 32
                                                    : 1 << std::min(m.planes, 8);
        const auto palette =
            fixture::ramp_palette(m.name[0] == 'h' ? (m.planes == 6 ? 16 : 64) : palette_size);
        for (const int width : {13, 32}) {
            const int height = 6;
            const byte_vec planar = fixture::planar_from_values(width, height, m.planes,
                                                                card(width, height, m.planes, 0));
            for (const int compression : {0, 1}) {
                const std::string name = std::string(m.name) + std::to_string(m.planes) + "_w" +
                                         std::to_string(width) + "_c" + std::to_string(compression);
                save("convert", name + ".iff",
                     fixture::ilbm(width, height, m.planes, palette, planar, compression, m.camg,
                                   m.camg != 0));
                const byte_vec body = compression == 1 ? fixture::byterun1(planar) : planar;
                save("body", name, body_seed(compression, planar.size(), body));
            }
            // Vertical runs (compression 2): one VDAT a plane.
            const std::string name = std::string(m.name) + std::to_string(m.planes) + "_w" +
                                     std::to_string(width) + "_c2";
            const byte_vec vdats = fixture::vdat_body(planar, width, height, m.planes);
            std::vector<byte_vec> chunks{fixture::bmhd(width, height, m.planes, 0, 2)};
            chunks.push_back(fixture::cmap(palette));
            if (m.camg != 0) chunks.push_back(fixture::camg(m.camg));
            chunks.push_back(fixture::body(vdats));
            save("convert", name + ".iff", fixture::form("ILBM", chunks));
            save("body", name,
                 body_seed(2, planar.size(), vdats,
                           static_cast<std::uint32_t>(fixture::row_bytes(width)),
                           static_cast<std::uint32_t>(m.planes)));
        }
    }

    // The other picture forms and ILBM features, small but well formed, so
    // that their decoders are reached from the first run.
    {
        const int w = 16, h = 4;
        const auto palette = fixture::ramp_palette(16);
        const byte_vec planar = fixture::planar_from_values(w, h, 4, card(w, h, 4, 0));
        // Masking 1: a mask row after the plane rows of every stored row.
        byte_vec masked;
        for (int y = 0; y < h; ++y) {
            fixture::append(masked, std::span(planar).subspan(y * 4 * 2, 4 * 2));
            masked.insert(masked.end(), {0xFF, 0x0F});
        }
        for (const int compression : {0, 1}) {
            const byte_vec body = compression ? fixture::byterun1(masked) : masked;
            save("body", "masked_c" + std::to_string(compression),
                 body_seed(compression, planar.size(), body, 4 * 2, 2));
            save("convert", "masked_c" + std::to_string(compression) + ".iff",
                 fixture::form("ILBM", {fixture::bmhd(w, h, 4, 1, compression),
                                        fixture::cmap(palette), fixture::body(body)}));
        }
        // The same with vertical runs, the mask plane in a VDAT of its own.
        byte_vec mask_rows;
        for (int y = 0; y < h; ++y) mask_rows.insert(mask_rows.end(), {0xFF, 0x0F});
        const byte_vec masked_vdats = fixture::vdat_body(planar, w, h, 4, mask_rows);
        save("body", "masked_c2",
             body_seed(2, planar.size(), masked_vdats, 2, 4 | fuzzing::vertical_mask_flag));
        save("convert", "masked_c2.iff",
             fixture::form("ILBM", {fixture::bmhd(w, h, 4, 1, 2), fixture::cmap(palette),
                                    fixture::body(masked_vdats)}));
        // A writer that never filled in the sizes, and a palette file.
        save("convert", "sizes_never_filled.iff",
             fixture::sizes_never_filled(fixture::ilbm(w, h, 4, palette, planar, 1)));
        save("convert", "palette_only.iff", fixture::form("ILBM", {fixture::cmap(palette)}));
        byte_vec chunky, abit;
        for (int i = 0; i < w * h; ++i) chunky.push_back(static_cast<std::uint8_t>(i * 7));
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < h; ++y)
                fixture::append(abit, std::span(planar).subspan((y * 4 + p) * 2, 2));
        for (const int compression : {0, 1})
            save("convert", "pbm_c" + std::to_string(compression) + ".lbm",
                 fixture::form("PBM ",
                               {fixture::bmhd(w, h, 8, 0, compression),
                                fixture::cmap(fixture::ramp_palette(256)),
                                fixture::body(compression ? fixture::byterun1(chunky) : chunky)}));
        save("convert", "acbm.iff",
             fixture::form("ACBM", {fixture::bmhd(w, h, 4, 0, 0), fixture::cmap(palette),
                                    fixture::chunk("ABIT", abit)}));
        // RGBN and RGB8: (colour, count) items running over the rows.
        byte_vec rgbn, rgb8;
        for (int i = 0; i < 8; ++i) { // 8 runs of 8 pixels: plain and extended counts
            fixture::put_be16(rgbn, static_cast<std::uint32_t>(i * 0x1230 + (i % 2 ? 0 : 7)));
            if (i % 2)
                rgbn.push_back(8); // extended count
            else
                fixture::put_be16(rgbn, static_cast<std::uint32_t>(i * 0x1230 + 1)); // 7 + 1
            fixture::put_be32(rgb8, static_cast<std::uint32_t>(i * 0x10203000 + (i % 2 ? 0 : 8)));
            if (i % 2) {
                rgb8.push_back(0);
                fixture::put_be16(rgb8, 8);
            }
        }
        save("convert", "rgbn.iff",
             fixture::form("RGBN",
                           {fixture::bmhd(w, h, 13, 0, 4), fixture::camg(0), fixture::body(rgbn)}));
        save("convert", "rgb8.iff",
             fixture::form("RGB8",
                           {fixture::bmhd(w, h, 25, 0, 4), fixture::camg(0), fixture::body(rgb8)}));
        // DEEP: 8-bit red, green and blue elements, plain and run-length.
        for (const int compression : {0, 1}) {
            byte_vec dgbl, dpel, dloc, pixels;
            fixture::put_be16(dgbl, w);
            fixture::put_be16(dgbl, h);
            fixture::put_be16(dgbl, static_cast<std::uint32_t>(compression));
            dgbl.insert(dgbl.end(), {1, 1});
            fixture::put_be32(dpel, 3);
            for (std::uint32_t t = 1; t <= 3; ++t) {
                fixture::put_be16(dpel, t);
                fixture::put_be16(dpel, 8);
            }
            fixture::put_be16(dloc, w);
            fixture::put_be16(dloc, h);
            fixture::put_be32(dloc, 0);
            for (int i = 0; i < w * h * 3; ++i) pixels.push_back(static_cast<std::uint8_t>(i / 5));
            save("convert", "deep_c" + std::to_string(compression) + ".iff",
                 fixture::form(
                     "DEEP",
                     {fixture::chunk("DGBL", dgbl), fixture::chunk("DPEL", dpel),
                      fixture::chunk("DLOC", dloc),
                      fixture::chunk("DBOD", compression ? fixture::byterun1(pixels) : pixels)}));
        }
        // Palettes changed line by line: SHAM and CTBL (a table of 16 colours
        // a row), and PCHG with one small change list.
        byte_vec sham{0, 0}, ctbl;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 16; ++i) {
                fixture::put_be16(sham, static_cast<std::uint32_t>((y * 16 + i) * 0x111 & 0xFFF));
                fixture::put_be16(ctbl, static_cast<std::uint32_t>((y + i) * 0x121 & 0xFFF));
            }
        byte_vec pchg;
        for (const std::uint32_t v : {0u, 1u, 0u, static_cast<std::uint32_t>(h), 1u, 1u, 2u, 0u})
            fixture::put_be16(pchg, v); // compression, flags, start, lines, changed, min, max, pad
        fixture::put_be32(pchg, 2);     // total changes
        fixture::put_be32(pchg, 0x80000000u); // line mask: line 0
        pchg.insert(pchg.end(), {1, 0});      // one change among registers 0-15
        fixture::put_be16(pchg, 0x1F00);
        const std::vector<std::pair<const char*, byte_vec>> line_chunks{
            {"SHAM", sham}, {"CTBL", ctbl}, {"PCHG", pchg}};
        for (const auto& [id, data] : line_chunks)
            save("convert", std::string("lines_") + id + ".iff",
                 fixture::form("ILBM", {fixture::bmhd(w, h, 4, 0, 1), fixture::cmap(palette),
                                        fixture::camg(0x800), fixture::chunk(id, data),
                                        fixture::body(fixture::byterun1(planar))}));
    }

    // The other picture families: Maya tiles of every layout (raw and packed,
    // tiles at the edges), CD-i palette codings and DYUV, RGFX layouts plain
    // and zlib-packed, and a CAT of several pictures.
    {
        const int w = 21, h = 11;
        std::vector<fixture::rgba16> pixels;
        for (const std::uint32_t v : card(w, h, 16, 0))
            pixels.push_back(
                {static_cast<std::uint16_t>(v * 0x1111), static_cast<std::uint16_t>(v * 0x0F0F),
                 static_cast<std::uint16_t>(~v * 0x1001), static_cast<std::uint16_t>(v << 12)});
        for (const bool alpha : {false, true})
            for (const bool wide : {false, true})
                for (const bool packed : {false, true})
                    save("convert",
                         std::string("maya_") + (alpha ? "rgba" : "rgb") + (wide ? "16" : "8") +
                             (packed ? "_rle" : "_raw") + ".iff",
                         fixture::maya_file(w, h, pixels, {alpha, wide, packed, 8, true}));
        std::vector<std::uint8_t> indexes;
        for (const std::uint32_t v : card(w, h, 4, 0))
            indexes.push_back(static_cast<std::uint8_t>(v));
        const struct {
            const char* name;
            int model, depth;
        } codings[] = {{"clut8", 4, 8}, {"clut7", 5, 8}, {"clut4", 6, 4}, {"rl7", 8, 8}};
        for (const auto& k : codings) {
            fixture::cdi_picture p;
            p.width = w, p.height = h, p.model = k.model, p.depth = k.depth;
            p.palette = fixture::ramp_palette(16);
            p.idat = k.model == 8 ? fixture::cdi_rl7(indexes, w, h)
                                  : fixture::cdi_clut_rows(indexes, w, h, k.depth, 0x62);
            save("convert", std::string("cdi_") + k.name + ".iff", fixture::cdi_file(p));
        }
        fixture::cdi_picture dyuv;
        dyuv.width = w, dyuv.height = h, dyuv.model = 3, dyuv.yuv_each_line = true;
        std::vector<fixture::yuv> wanted, starts;
        for (int y = 0; y < h; ++y) {
            starts.push_back({static_cast<std::uint8_t>(y * 20), 128, 128});
            dyuv.yuvs.insert(dyuv.yuvs.end(), {starts.back().y, 128, 128});
            for (int x = 0; x < w; ++x)
                wanted.push_back({static_cast<std::uint8_t>(x * 11 + y),
                                  static_cast<std::uint8_t>(x * 5),
                                  static_cast<std::uint8_t>(255 - y * 9)});
        }
        dyuv.idat = fixture::cdi_dyuv(wanted, w, h, starts);
        save("convert", "cdi_dyuv.iff", fixture::cdi_file(dyuv));
        const std::uint32_t layouts[] = {fixture::rgfx_chunky8,
                                         fixture::rgfx_rgb24,
                                         fixture::rgfx_rgb32 | fixture::rgfx_alpha,
                                         fixture::rgfx_rgb15,
                                         fixture::rgfx_rgb16,
                                         fixture::rgfx_rgb48,
                                         fixture::rgfx_rgb64 | fixture::rgfx_inverted_alpha,
                                         fixture::rgfx_rgb96,
                                         fixture::rgfx_rgb128 | fixture::rgfx_alpha};
        std::vector<byte_vec> pictures;
        for (const std::uint32_t type : layouts)
            for (const std::uint32_t compression : {0u, 2u}) {
                fixture::rgfx_picture p;
                p.width = w, p.height = h, p.bitmap_type = type, p.compression = compression;
                p.body = fixture::rgfx_pixels(type, pixels);
                p.colours = fixture::ramp_palette(256);
                p.transparent = type == fixture::rgfx_chunky8, p.transparent_index = 3;
                p.sview5_form_size = compression == 0;
                pictures.push_back(fixture::rgfx_file(p));
                save("convert",
                     "rgfx_" + std::to_string(type & 0xFFFF) + "_c" + std::to_string(compression) +
                         ".iff",
                     pictures.back());
            }
        byte_vec cat{'C', 'A', 'T', ' '};
        byte_vec inner{'R', 'G', 'F', 'X'};
        for (std::size_t i = 0; i < 3; ++i) fixture::append(inner, pictures[i]);
        fixture::put_be32(cat, static_cast<std::uint32_t>(inner.size()));
        fixture::append(cat, inner);
        save("convert", "cat_rgfx.iff", cat);
    }

    // Colour ranges as real files hold them: DPaint's six CRNGs, overlaps,
    // Extra-Half-Brite, PC DPaint's sixteen, Graphicraft's CCRT and DPaint
    // IV's DRNG with register and colour cells; damaged ones among them.
    {
        using fixture::ccrt_data, fixture::crng_data, fixture::drng_data;
        const std::uint16_t on = 1, down = 3;
        std::vector<std::pair<int, byte_vec>> dpaint{{0, crng_data(5120, on, 20, 31)},
                                                     {0, crng_data(2560, on, 3, 7)}};
        for (int i = 0; i < 4; ++i) dpaint.emplace_back(0, crng_data(2560, on, 0, 0));
        save("cycle", "dpaint", cycle_seed(5, 0, 999, 0, 31, dpaint));
        save("cycle", "dpaint_pal_cap10",
             cycle_seed(5, fuzzing::cycle_pal_clock, 9, 0, 31, dpaint));
        save("cycle", "unused_range",
             cycle_seed(5, 0, 999, 0, 13,
                        {{0, crng_data(5187, down, 20, 31)},
                         {0, crng_data(2560, down, 1, 7)},
                         {0, crng_data(2560, down, 8, 13)}}));
        save("cycle", "overlap",
             cycle_seed(5, 0x30, 999, 0, 31,
                        {{0, crng_data(5120, on, 8, 15)}, {0, crng_data(2560, down, 15, 18)}}));
        save("cycle", "half_brite",
             cycle_seed(6, fuzzing::cycle_half_brite, 999, 0, 31,
                        {{0, crng_data(8192, on, 1, 3)}, {1, ccrt_data(1, 10, 12, 0, 50000)}}));
        std::vector<std::pair<int, byte_vec>> pbm{{0, crng_data(2000, 0, 16, 31)}};
        for (int i = 0; i < 15; ++i) pbm.emplace_back(0, crng_data(0, 0, 0, 0));
        save("cycle", "pbm", cycle_seed(8, fuzzing::cycle_pbm, 999, 0, 255, pbm));
        save("cycle", "damaged",
             cycle_seed(5, 0, 999, 0, 31,
                        {{0, crng_data(192, 0x17F1, 0, 0, 25088)},
                         {0, crng_data(3584, 0x25, 21, 27)},
                         {0, crng_data(20000, on, 3, 7)},
                         {0, byte_vec{0, 0, 10}},
                         {1, ccrt_data(2, 3, 7, 1, 0)},
                         {1, ccrt_data(1, 3, 7, -1, 0)}}));
        save("cycle", "graphicraft",
             cycle_seed(5, 0, 999, 0, 31,
                        {{1, ccrt_data(1, 2, 9, 0, 100000)},
                         {1, ccrt_data(-1, 12, 15, 1, 1)},
                         {1, ccrt_data(1, 20, 21, 0, 999983)}}));
        save("cycle", "dpaint4",
             cycle_seed(5, 0, 999, 0, 31,
                        {{2, drng_data(0, 5, 8192, on,
                                       {{1, {255, 128, 0}}, {2, {0, 0, 255}}, {4, {0, 255, 0}}},
                                       {{0, 1}, {3, 2}})},
                         {2, drng_data(0, 9, 2730, on, {}, {{0, 20}, {4, 22}, {9, 25}})},
                         {2, drng_data(0, 5, 2560, on, {}, {{0, 0}, {1, 1}, {2, 1}, {3, 1}})}}));
    }

    // Animations: frames of a moving test card, each delta made against the
    // frame two back; the deltas also seed the delta decoder under every
    // method number, so each method starts from data of a plausible length.
    const int methods[] = {5, 3, 7, 8, 74, 108, 100, 101};
    for (const int planes : {1, 4, 8}) {
        const int width = 24, height = 8;
        std::vector<byte_vec> frames;
        for (int f = 0; f < 4; ++f)
            frames.push_back(
                fixture::planar_from_values(width, height, planes, card(width, height, planes, f)));
        const auto palette = fixture::ramp_palette(1 << planes);
        save("convert", "anim5_p" + std::to_string(planes) + ".anim",
             fixture::anim5(width, height, planes, palette, frames));
        for (std::size_t n = 1; n < frames.size(); ++n) {
            const byte_vec& base = n >= 2 ? frames[n - 2] : frames[0];
            const byte_vec d = fixture::delta5(base, frames[n], width, height, planes);
            for (const int method : methods)
                for (const std::uint32_t bits : {0u, 1u, 2u})
                    save("delta",
                         "m" + std::to_string(method) + "_b" + std::to_string(bits) + "_p" +
                             std::to_string(planes) + "_f" + std::to_string(n),
                         delta_seed(width, height, planes, method, bits, d));
        }
    }
    // Each method's own encoding, so that every decoder starts from data of
    // its format; and a HAM animation 37 pixels wide, whose rows end in a
    // byte column of padding that deltas may change.
    {
        const fixture::shape s{37, 6, 6};
        std::vector<byte_vec> frames;
        for (int f = 0; f < 4; ++f)
            frames.push_back(fixture::planar_from_values(s.width, s.height, s.planes,
                                                         card(s.width, s.height, s.planes, f)));
        save("convert", "anim5_ham6_w37.anim",
             fixture::anim5(s.width, s.height, s.planes, fixture::ramp_palette(16), frames, 0x800,
                            true));
        const std::vector<std::pair<int, byte_vec>> own{
            {3, fixture::delta3(frames[0], frames[2], s.width, s.height, s.planes)},
            {7, fixture::delta7(frames[0], frames[2], s.width, s.height, s.planes, false)},
            {8, fixture::delta8(frames[0], frames[2], s.width, s.height, s.planes, false)},
            {74, fixture::delta_j(frames[0], frames[2], s.width, s.height, s.planes, false)},
            {108, fixture::delta_l(frames[0], frames[2], s.width, s.height, s.planes)}};
        for (const auto& [method, d] : own)
            save("delta", "own_m" + std::to_string(method),
                 delta_seed(s.width, s.height, s.planes, method, 0, d));
        // Methods d and e, stored and XORed (ANHD bits 2), as deltas and as
        // whole animations.
        for (const int method : {100, 101})
            for (const std::uint32_t bits : {0u, 2u}) {
                const bool long_values = method == 100, use_xor = bits != 0;
                const std::string name =
                    "own_m" + std::to_string(method) + "_b" + std::to_string(bits);
                save("delta", name,
                     delta_seed(s.width, s.height, s.planes, method, bits,
                                fixture::delta_offset_lists(frames[0], frames[2], s.width, s.height,
                                                            s.planes, long_values, use_xor)));
                std::vector<byte_vec> forms{fixture::ilbm(s.width, s.height, s.planes,
                                                          fixture::ramp_palette(16), frames[0], 1,
                                                          0x800, true)};
                for (std::size_t n = 1; n < frames.size(); ++n)
                    forms.push_back(
                        fixture::form("ILBM", {fixture::anhd(method, 1, 0, bits),
                                               fixture::dlta(fixture::delta_offset_lists(
                                                   frames[n >= 2 ? n - 2 : 0], frames[n], s.width,
                                                   s.height, s.planes, long_values, use_xor))}));
                save("convert", "anim_" + name + "_ham6_w37.anim", fixture::form("ANIM", forms));
            }
    }

    // Disk images of every file-system variant, small (64 blocks) for the
    // file-system reader (after its mode byte) and floppy-sized for the walk,
    // and the archives and nestings the walk opens, holding a picture.
    {
        const byte_vec picture =
            fixture::ilbm(16, 4, 2, fixture::ramp_palette(4),
                          fixture::planar_from_values(16, 4, 2, card(16, 4, 2, 0)), 1);
        byte_vec big(40000);
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
        const std::vector<fixture::adf_entry> files{{"Pic", picture},
                                                    {"Dir/Sub/Big", big},
                                                    {"Dir/fran\xE7"
                                                     "ais",
                                                     {1, 2, 3}},
                                                    {"Empty", {}}};
        fixture::adf_options o;
        o.folders = {"Folder"};
        o.links = {{"Link", "Pic", false}, {"Dir/Soft", "Pic", true}};
        for (int dos = 0; dos <= 7; ++dos) {
            o.dos_type = dos;
            o.blocks = 192;
            const auto small = fixture::make_adf(files, o);
            byte_vec fs_seed{static_cast<std::uint8_t>(dos)};
            fixture::append(fs_seed, small.bytes);
            save("amiga_fs", "dos" + std::to_string(dos), fs_seed);
            byte_vec walk_seed{3};
            fixture::append(walk_seed, small.bytes);
            save("container", "partition_dos" + std::to_string(dos), walk_seed);
        }
        o.dos_type = 1;
        o.blocks = 192;
        const byte_vec ffs = fixture::make_adf(files, o).bytes;
        const byte_vec rdb =
            fixture::make_rdb({{"DH0", 1, 12, ffs}, {"DH1", 13, 14, {'P', 'F', 'S', 3}}});
        byte_vec rdb_seed{8 | 1};
        fixture::append(rdb_seed, rdb);
        save("amiga_fs", "rdb", rdb_seed);
        o.blocks = fixture::adf_dd_blocks;
        o.dos_type = 0;
        const byte_vec adf = fixture::make_adf(files, o).bytes;
        const byte_vec lha = fixture::lha_stored({{"Pic", picture}, {"Sub/Two", picture}});
        const byte_vec zip =
            fixture::zip_bytes({{"disks/a.adz", fixture::gzip_bytes(adf)}, {"lha.lha", lha}});
        const std::vector<std::pair<std::string, byte_vec>> walks{
            {"rdb", rdb},
            {"adf_ofs", adf},
            {"adz", fixture::gzip_bytes(adf)},
            {"lha", lha},
            {"zip", zip},
            {"zip_stored", fixture::zip_bytes({{"Pic", picture}, {"x.lha", lha}}, true)},
            {"gzip_gzip", fixture::gzip_bytes(fixture::gzip_bytes(picture))},
            {"lha_on_adf",
             fixture::make_adf({{"a.lha", lha}, {"b.gz", fixture::gzip_bytes(picture)}}).bytes}};
        for (const auto& [name, bytes] : walks) {
            if (bytes.empty()) continue; // a build without the library that writes it
            byte_vec seed{3};
            fixture::append(seed, bytes);
            save("container", name, seed);
        }
    }

    // The real containers of CORPUS/containers, whole for the walk, and the
    // disk images for the file-system reader too.
    if (argc == 3 && fs::is_directory(fs::path(argv[2]) / "containers"))
        for (const auto& entry : fs::directory_iterator(fs::path(argv[2]) / "containers")) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() == ".md" ||
                entry.file_size() > (std::uintmax_t{4} << 20))
                continue;
            const byte_vec file = read(entry.path());
            byte_vec seed{3};
            fixture::append(seed, file);
            save("container", "real_" + name, seed);
            if (file.size() == 901120 || file.size() == 1802240) {
                byte_vec fs_seed{static_cast<std::uint8_t>(file[3] & 7)};
                fixture::append(fs_seed, file);
                save("amiga_fs", "real_" + name, fs_seed);
            }
        }

    if (argc == 3 && fs::is_directory(argv[2]))
        for (const auto& entry : fs::directory_iterator(argv[2])) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
            const byte_vec file = read(entry.path());
            save("convert", "real_" + name, file);
            seed_from_file("real_" + name, file, save);
        }

    std::printf("%d seeds written\n", written);
    return failed == 0 ? 0 : 1;
}
