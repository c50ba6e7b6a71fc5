/*
 * Builds in memory one small sample file for each form the reader handles, plus a set of files
 * that should yield no thumbnail, each paired with a file name and a MIME type. Picture contents
 * come from closed-form functions of x and y, mostly pattern. The shared writers turn these into
 * planar, chunky, run-length or deep bodies and wrap them in FORM or CAT chunks. The builders keep
 * no state between calls, and the noise uses a fixed seed, so every call returns the same bytes.
 */
#include "support/desktop_fixtures.h"

#include <functional>
#include <random>

#include "support/family_writers.h"
#include "support/variant_writer.h"

namespace fixture {
namespace {

// Written as the CAMG value of the HAM sample.
constexpr std::uint32_t camg_ham = 0x800;
constexpr int masking_mask_plane = 1, masking_transparent_colour = 2;
constexpr int compression_none = 0, compression_byterun1 = 1, compression_runs = 4;
constexpr std::size_t aspect_at = 8 + 14; // in a BMHD chunk: its header, then x and y aspect

const char* const ilbm_type = "image/x-ilbm";

// Bands and steps that put every colour below `colours` somewhere, with
// edges in both directions for the thumbnails' averages to meet.
std::vector<std::uint32_t> pattern(int width, int height, std::uint32_t colours, int phase = 0) {
    // With colours 16 and phase 0, x 4 and y 3 give 1 + 1 + 12 % 7 = 7. The phase shifts only the
    // x * y term, so frames built with different phases differ.
    return values(width, height, [=](int x, int y) {
        return static_cast<std::uint32_t>(x / 3 + y / 2 + (x * y + phase) % 7) % colours;
    });
}

byte_vec bmhd_aspect(int width, int height, int planes, int masking, int compression, int x,
                     int y) {
    byte_vec b = bmhd(width, height, planes, masking, compression);
    // Each aspect value is truncated to one byte.
    b[aspect_at] = static_cast<std::uint8_t>(x);
    b[aspect_at + 1] = static_cast<std::uint8_t>(y);
    return b;
}

byte_vec packed_body(const byte_vec& planar, int width) {
    // Each row of row_bytes(width) bytes is packed separately.
    return body(byterun1_rows(planar, static_cast<std::size_t>(row_bytes(width))));
}

byte_vec palette_picture(int width, int height, int planes, int phase) {
    // 1 << planes colours cover every value the planes can hold, and the ramp palette has exactly
    // that many registers.
    const auto planar =
        planar_from_values(width, height, planes, pattern(width, height, 1u << planes, phase));
    return form("ILBM", {bmhd(width, height, planes), cmap(ramp_palette(1 << planes)),
                         packed_body(planar, width)});
}

// HAM6: the top two bits pick a palette entry or change blue, red or green
// of the pixel to the left.
byte_vec ham_picture() {
    const int w = 64, h = 40, planes = 6;
    const auto v = values(w, h, [](int x, int y) {
        // Every sixteenth column takes palette register y % 16 with the top bits zero.
        if (x % 16 == 0) return static_cast<std::uint32_t>(y % 16);
        const std::uint32_t kind = 1 + static_cast<std::uint32_t>(x % 3);
        // Other columns cycle kinds 1 to 3 in the top two bits: x 5 and y 2 give kind 3 and value
        // 7, so 3 << 4 | 7 = 55.
        return kind << 4 | static_cast<std::uint32_t>((x + y) % 16);
    });
    return form("ILBM", {bmhd(w, h, planes), cmap(ramp_palette(16)), camg(camg_ham),
                         packed_body(planar_from_values(w, h, planes, v), w)});
}

// Masking 1: each row's colour planes, then its mask row (a disc).
byte_vec masked_picture() {
    const int w = 48, h = 32, planes = 4;
    const auto planar = planar_from_values(w, h, planes, pattern(w, h, 16));
    const auto mask =
        planar_from_values(w, h, 1, values(w, h, [](int x, int y) {
                               // A disc of radius 14 (196 is 14 squared) centred on 24, 16.
                               return (x - 24) * (x - 24) + (y - 16) * (y - 16) < 196 ? 1u : 0u;
                           }));
    const auto rb = static_cast<std::size_t>(row_bytes(w));
    byte_vec rows;
    for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
        // Each row's four colour-plane rows come first, then its mask row, so every unit in the
        // BODY stays rb bytes long.
        append(rows, std::span(planar).subspan(y * planes * rb, planes * rb));
        append(rows, std::span(mask).subspan(y * rb, rb));
    }
    return form("ILBM", {bmhd(w, h, planes, masking_mask_plane), cmap(ramp_palette(16)),
                         body(byterun1_rows(rows, rb))});
}

// Masking 2: colour 0 (the BMHD's transparent colour) around a square.
byte_vec transparent_colour_picture() {
    const int w = 48, h = 32, planes = 4;
    const auto v = values(w, h, [](int x, int y) {
        // Inside the square, values run from 1 to 15 and are never 0, so only the border uses the
        // transparent register.
        return x >= 12 && x < 36 && y >= 8 && y < 24 ? static_cast<std::uint32_t>(1 + (x + y) % 15)
                                                     : 0u;
    });
    return form("ILBM", {bmhd(w, h, planes, masking_transparent_colour), cmap(ramp_palette(16)),
                         packed_body(planar_from_values(w, h, planes, v), w)});
}

byte_vec pbm_picture() {
    const int w = 40, h = 30;
    // With 256 colours every value stays under 256, so narrowing to bytes below loses nothing.
    const auto v = pattern(w, h, 256);
    const std::vector<std::uint8_t> indexes(v.begin(), v.end());
    return form("PBM ", {bmhd(w, h, 8), cmap(ramp_palette(256)),
                         body(pbm_body(indexes, w, h, compression_byterun1))});
}

byte_vec acbm_picture() {
    const int w = 40, h = 30, planes = 5;
    const auto planar = planar_from_values(w, h, planes, pattern(w, h, 32));
    // With compression none, the ABIT data is stored unpacked, built from the planar rows.
    return form("ACBM", {bmhd(w, h, planes, 0, compression_none), cmap(ramp_palette(32)),
                         chunk("ABIT", abit_from_planar(planar, w, h, planes))});
}

// RGBN and RGB8: a run of each colour a quarter of a row long.
byte_vec run_length_picture(bool rgb8) {
    const int w = 40, h = 30;
    byte_vec runs;
    for (int y = 0; y < h; ++y)
        for (int band = 0; band < 4; ++band) {
            // Each band has three 4-bit channels. Band 1 at y 10 gives r 5, g 10 * 15 / 30 = 5 and
            // b 11, so the RGBN word is 0x55B and the RGB8 colour, scaled by 17, is (85, 85, 187).
            const int r = band * 5, g = y * 15 / h, b = 15 - band * 4;
            // Each item covers w / 4 = 10 pixels, so four items fill a 40-pixel row.
            append(runs, rgb8 ? rgb8_item({static_cast<std::uint8_t>(r * 17),
                                           static_cast<std::uint8_t>(g * 17),
                                           static_cast<std::uint8_t>(b * 17)},
                                          w / 4)
                              : rgbn_item(static_cast<std::uint16_t>(r << 8 | g << 4 | b), w / 4));
        }
    return form(rgb8 ? "RGB8" : "RGBN",
                {bmhd(w, h, rgb8 ? 25 : 13, 0, compression_runs), camg(0), body(runs)});
}

byte_vec deep_picture() {
    const int w = 40, h = 30;
    byte_vec pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            append(pixels,
                   byte_vec{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8),
                            static_cast<std::uint8_t>(255 - x - y)});
    // DPEL lists three 8-bit components to match the three bytes a pixel built above, and DBOD
    // packs them with deep_runlength at that width.
    return form("DEEP",
                {chunk("DGBL", dgbl_data(w, h, compression_byterun1)),
                 chunk("DPEL", dpel_data({{1, 8}, {2, 8}, {3, 8}})),
                 chunk("DLOC", dloc_data(w, h, 0, 0)), chunk("DBOD", deep_runlength(pixels, 3))});
}

// Three frames, each a different pattern: the thumbnail must be the first.
byte_vec animation() {
    const int w = 48, h = 32, planes = 3;
    std::vector<byte_vec> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back(planar_from_values(w, h, planes, pattern(w, h, 8, f * 3)));
    return anim5(w, h, planes, ramp_palette(8), frames);
}

byte_vec maya_picture() {
    const int w = 50, h = 30;
    std::vector<rgba16> pixels(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y * w + x)] = {
                static_cast<std::uint16_t>(x * 1300), static_cast<std::uint16_t>(y * 2100),
                static_cast<std::uint16_t>((x / 5 + y / 5) % 2 * 0xFFFF),
                static_cast<std::uint16_t>(x < 10   ? 0
                                           : x < 20 ? 0x8000
                                                    : 0xFFFF)};
    maya_options options;
    options.alpha = true;
    // With 32-pixel tiles, the 50 x 30 picture splits into two tiles, 32 and 18 pixels wide.
    options.tile = 32;
    return maya_file(w, h, pixels, options);
}

byte_vec cdi_picture_file() {
    cdi_picture p;
    p.width = 40;
    p.height = 30;
    // The 128 palette entries match the 128 values pattern yields below, which are written one
    // byte a pixel at depth 8.
    for (int c = 0; c < 128; ++c)
        p.palette.push_back({static_cast<std::uint8_t>(c * 2), static_cast<std::uint8_t>(255 - c),
                             static_cast<std::uint8_t>(c % 16 * 16)});
    const auto v = pattern(p.width, p.height, 128);
    const std::vector<std::uint8_t> indexes(v.begin(), v.end());
    p.idat = cdi_clut_rows(indexes, p.width, p.height, 8);
    return cdi_file(p);
}

byte_vec rgfx_picture_file() {
    rgfx_picture p;
    p.width = 40;
    p.height = 30;
    p.bitmap_type = rgfx_rgb24;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            append(p.body,
                   byte_vec{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8),
                            static_cast<std::uint8_t>((x ^ y) * 4)});
    return rgfx_file(p);
}

// A CAT whose contents type is left blank, around two pictures.
byte_vec cat_of_pictures() {
    // Four spaces stand for the contents type, followed by two FORM ILBMs one after the other.
    byte_vec inner{' ', ' ', ' ', ' '};
    append(inner, palette_picture(40, 30, 4, 0));
    append(inner, palette_picture(40, 30, 4, 5));
    return chunk("CAT ", inner);
}

} // namespace

std::vector<desktop_sample> one_of_each_form() {
    const int w = 96, h = 60, planes = 5;
    const auto planar = planar_from_values(w, h, planes, pattern(w, h, 32));
    // 96 x 60 in 5 planes with a pixel aspect of 5:11, larger than the other samples.
    const byte_vec hires = form("ILBM", {bmhd_aspect(w, h, planes, 0, compression_byterun1, 5, 11),
                                         cmap(ramp_palette(32)), packed_body(planar, w)});
    // Built once and shared by both names, so the two entries hold identical bytes.
    const byte_vec pbm = pbm_picture();
    return {
        {"palette.iff", ilbm_type, hires},
        {"ham6.ham", ilbm_type, ham_picture()},
        {"mask-plane.lbm", ilbm_type, masked_picture()},
        {"transparent-colour.ilbm", ilbm_type, transparent_colour_picture()},
        {"two-pictures.iff", ilbm_type, cat_of_pictures()},
        {"chunky.lbm", ilbm_type, pbm},
        {"chunky.pbm", ilbm_type, pbm},
        {"planes.acbm", ilbm_type, acbm_picture()},
        {"rgbn.iff", ilbm_type, run_length_picture(false)},
        {"rgb8.iff", ilbm_type, run_length_picture(true)},
        {"deep.iff", ilbm_type, deep_picture()},
        {"frames.anim", "video/x-anim", animation()},
        {"maya.iff", "image/x-maya-iff", maya_picture()},
        {"cdi.iff", "image/x-cdi-iff", cdi_picture_file()},
        {"rgfx.iff", "image/x-rgfx", rgfx_picture_file()},
    };
}

std::vector<desktop_sample> files_without_a_picture() {
    // 12000 x 12000 in 24 planes: 432 MB of pixels, which the library would
    // allocate and draw (black) by default, but past the thumbnailer's limit.
    const byte_vec huge =
        form("ILBM", {bmhd(12000, 12000, 24), body(byte_vec{0x81, 0x00, 0x81, 0x00})});
    const byte_vec picture = palette_picture(40, 30, 4, 0);
    // A fixed seed, so the noise is the same on every run.
    std::mt19937 rng(1985);
    byte_vec noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    // The size field 0x1004 is 4100: the four type bytes plus the 4096 noise bytes appended after
    // them.
    byte_vec noisy_form{'F', 'O', 'R', 'M', 0, 0, 0x10, 0x04, 'I', 'L', 'B', 'M'};
    noisy_form.insert(noisy_form.end(), noise.begin(), noise.end());
    return {
        {"huge.iff", "", huge},
        {"cut-in-header.iff", "", byte_vec(picture.begin(), picture.begin() + 30)},
        {"random.bin", "", noise},
        {"random-chunks.iff", "", noisy_form},
        {"empty.iff", "", {}},
        {"sound.8svx", "",
         form("8SVX", {chunk("VHDR", byte_vec(20, 0)), chunk("BODY", byte_vec(64, 0x40))})},
        {"palette-only.iff", "", form("ILBM", {bmhd(40, 30, 4), cmap(ramp_palette(16))})},
    };
}

} // namespace fixture
