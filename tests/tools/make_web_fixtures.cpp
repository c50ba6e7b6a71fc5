// Writes the files the page's browser test (web/test) drops on the page: a
// picture of every display mode and picture form, masks and pixel aspects,
// pictures that cycle their colours,
// an animation of every delta method with frame times that change, a
// 1,000-frame animation, damaged files, a file of another form, random bytes
// and an empty file; and, in a folder of their own when it is given, disks
// and archives holding pictures. The same bytes on every run.
//   make_web_fixtures DIR [CONTAINER_DIR]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/adf_writer.h"
#include "support/anim_encoders.h"
#include "support/cycle_writers.h"
#include "support/family_writers.h"
#include "support/iff_writer.h"
#include "support/variant_writer.h"

namespace {

using fixture::byte_vec;
using fixture::colour;
using fixture::values;

constexpr std::uint32_t camg_ehb = 0x80;
constexpr std::uint32_t camg_ham = 0x800;
constexpr std::uint32_t camg_hires = 0x8000;
constexpr int masking_mask_plane = 1;
constexpr int masking_transparent_colour = 2;
constexpr int method_short = 3, method_byte_vertical = 5, method_lists = 7, method_inline = 8,
              method_sculpt = 'J', method_l = 'l', method_long_offsets = 'd',
              method_short_offsets = 'e';

std::string out_dir;
bool all_written = true;

void write(const std::string& name, const byte_vec& data) {
    const std::string path = out_dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
    if (f && std::fclose(f) != 0) all_written = false;
    if (!ok) std::perror(path.c_str());
    all_written = all_written && ok;
}

// A value per pixel from a function of the position.
// Rings around a point off the centre, crossed by diagonal bands: every
// value below `colours` shows somewhere.
std::vector<std::uint32_t> rings(int width, int height, std::uint32_t colours, double phase = 0) {
    return values(width, height, [&](int x, int y) {
        const double dx = x - width * 0.4, dy = (y - height * 0.55) * 1.2;
        const double r = std::sqrt(dx * dx + dy * dy) / 6 + phase;
        const auto ring = static_cast<std::uint32_t>(r);
        return ((x + y) / 24 % 2 ? ring : ring * 7 + 3) % colours;
    });
}

// A palette of n colours around the colour wheel, darker and lighter by turns.
std::vector<colour> wheel(int n) {
    std::vector<colour> out;
    for (int i = 0; i < n; ++i) {
        const double h = 6.0 * i / n, light = i % 2 ? 1.0 : 0.6;
        auto part = [&](double offset) {
            double v = std::fabs(std::fmod(h + offset, 6.0) - 3.0) - 1.0;
            v = v < 0 ? 0 : v > 1 ? 1 : v;
            return static_cast<std::uint8_t>(std::lround(v * 255 * light));
        };
        out.push_back({part(0), part(4), part(2)});
    }
    return out;
}

// An ILBM with the given header chunks before the BODY.
byte_vec picture(int width, int height, int planes, const byte_vec& planar,
                 const std::vector<byte_vec>& extra, int masking = 0) {
    std::vector<byte_vec> chunks{fixture::bmhd(width, height, planes, masking, 1)};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    const auto rb = static_cast<std::size_t>(fixture::row_bytes(width));
    chunks.push_back(fixture::body(fixture::byterun1_rows(planar, rb)));
    return fixture::form("ILBM", chunks);
}

// The BMHD's pixel aspect (x:y) set in a whole file made by picture().
void set_aspect(byte_vec& file, int x, int y) {
    constexpr std::size_t bmhd_data = 12 + 8; // FORM header and type, chunk header
    file[bmhd_data + 14] = static_cast<std::uint8_t>(x);
    file[bmhd_data + 15] = static_cast<std::uint8_t>(y);
}

void palette_pictures() {
    for (const int planes : {1, 5, 8}) {
        const int width = planes == 1 ? 48 : 320, height = planes == 1 ? 30 : 200;
        const auto planar =
            fixture::planar_from_values(width, height, planes, rings(width, height, 1u << planes));
        write("palette-" + std::to_string(1 << planes) + ".iff",
              picture(width, height, planes, planar, {fixture::cmap(wheel(1 << planes))}));
    }
    // Extra-Half-Brite: values 32 to 63 are 0 to 31 at half brightness.
    {
        const int w = 320, h = 200;
        const auto planar = fixture::planar_from_values(w, h, 6, rings(w, h, 64));
        write("ehb.iff",
              picture(w, h, 6, planar, {fixture::cmap(wheel(32)), fixture::camg(camg_ehb)}));
    }
    // Hires with its narrow pixels: 640x200 shows as 4:3 at a 5:11 aspect.
    {
        const int w = 640, h = 200;
        const auto planar = fixture::planar_from_values(w, h, 4, rings(w, h, 16));
        auto file = picture(w, h, 4, planar, {fixture::cmap(wheel(16)), fixture::camg(camg_hires)});
        set_aspect(file, 5, 11);
        write("hires-aspect.iff", file);
    }
}

// HAM: the top two bits of each value pick a palette entry (00) or change
// blue (01), red (10) or green (11) of the pixel to the left.
void ham_pictures() {
    for (const int planes : {6, 8}) {
        const int w = 320, h = 200, data_bits = planes - 2;
        const std::uint32_t top = static_cast<std::uint32_t>(data_bits);
        const std::uint32_t most = (1u << data_bits) - 1;
        const auto v = values(w, h, [&](int x, int y) {
            if (x % 64 == 0) return static_cast<std::uint32_t>(y * (1 << data_bits) / h); // palette
            const std::uint32_t kind = 1 + static_cast<std::uint32_t>(x % 3);
            const std::uint32_t level = static_cast<std::uint32_t>((kind == 1   ? y
                                                                    : kind == 2 ? x % 64 * 4
                                                                                : (x + y) % 200) *
                                                                   most / 255);
            return kind << top | (level > most ? most : level);
        });
        write("ham" + std::to_string(planes) + ".iff",
              picture(w, h, planes, fixture::planar_from_values(w, h, planes, v),
                      {fixture::cmap(wheel(1 << data_bits)), fixture::camg(camg_ham)}));
    }
}

// Colour cycling: a 640x480 picture of 256 colours whose two ranges turn
// about a third of its pixels 30 times a second in a loop of 6.4 s (192
// frames), and small pictures of the other kinds of cycle: HAM (drawn again
// in true colour), PC DPaint's PBM (the active bit clear), and a DRNG with
// fixed colours (frames in true colour).
void cycling_pictures() {
    const auto crng = [](std::uint16_t rate, std::uint16_t flags, int low, int high) {
        return fixture::chunk("CRNG", fixture::crng_data(rate, flags, low, high));
    };
    {
        const int w = 640, h = 480;
        const auto planar = fixture::planar_from_values(w, h, 8, rings(w, h, 256));
        write("cycling-640x480.iff",
              picture(w, h, 8, planar,
                      {fixture::cmap(wheel(256)), crng(8192, 1, 16, 63), crng(4096, 3, 100, 131)}));
    }
    {
        const int w = 160, h = 100;
        const auto v = values(w, h, [&](int x, int y) {
            return static_cast<std::uint32_t>(x % 16 == 0 ? (x / 16 + y / 25) % 16
                                                          : (1 + x % 3) << 4 | (y + x) % 16);
        });
        write("cycling-ham6.iff",
              picture(w, h, 6, fixture::planar_from_values(w, h, 6, v),
                      {fixture::cmap(wheel(16)), fixture::camg(camg_ham), crng(8192, 1, 1, 8)}));
    }
    {
        const int w = 96, h = 60;
        const auto v = rings(w, h, 64);
        write("cycling.pbm",
              fixture::form(
                  "PBM ",
                  {fixture::bmhd(w, h, 8, 0, 1), fixture::cmap(wheel(256)), crng(2000, 0, 16, 31),
                   fixture::chunk("BODY",
                                  fixture::pbm_body(std::vector<std::uint8_t>(v.begin(), v.end()),
                                                    w, h, 1))}));
    }
    {
        const int w = 96, h = 60;
        const auto planar = fixture::planar_from_values(w, h, 4, rings(w, h, 16));
        const byte_vec drng = fixture::drng_data(
            0, 5, 8192, 1,
            {{1, {255, 128, 0}}, {2, {0, 0, 255}}, {4, {0, 255, 0}}, {5, {255, 255, 0}}},
            {{0, 1}, {3, 2}});
        write("cycling-drng.iff",
              picture(w, h, 4, planar, {fixture::cmap(wheel(16)), fixture::chunk("DRNG", drng)}));
    }
}

void true_colour_picture() {
    const int w = 256, h = 160;
    std::vector<std::array<std::uint16_t, 4>> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back({static_cast<std::uint16_t>(x * 256),
                              static_cast<std::uint16_t>(y * 409),
                              static_cast<std::uint16_t>(((x ^ y) & 0xFF) * 256), 0xFFFF});
    // Square pixels, as a true-colour paint program writes them.
    auto file = picture(w, h, 24, fixture::true_colour_planar(w, h, 24, pixels), {});
    set_aspect(file, 44, 44);
    write("truecolour-24.iff", file);
}

// Masking 1: a mask row after the colour rows of each stored row (a disc);
// masking 2: colour 0 is the transparent one.
void masked_pictures() {
    const int w = 64, h = 48, planes = 4;
    const auto colours = values(
        w, h, [](int x, int y) { return static_cast<std::uint32_t>((x / 4 + y / 4) % 15 + 1); });
    const auto planar = fixture::planar_from_values(w, h, planes, colours);
    const auto mask = fixture::planar_from_values(
        w, h, 1, values(w, h, [&](int x, int y) {
            return (x - 32) * (x - 32) + (y - 24) * (y - 24) < 20 * 20 ? 1u : 0u;
        }));
    const auto rb = static_cast<std::size_t>(fixture::row_bytes(w));
    byte_vec with_mask;
    for (int y = 0; y < h; ++y) {
        fixture::append(with_mask, std::span(planar).subspan(y * planes * rb, planes * rb));
        fixture::append(with_mask, std::span(mask).subspan(y * rb, rb));
    }
    write("mask-plane.iff",
          fixture::form("ILBM", {fixture::bmhd(w, h, planes, masking_mask_plane, 1),
                                 fixture::cmap(wheel(16)),
                                 fixture::body(fixture::byterun1_rows(with_mask, rb))}));
    const auto keyed = values(w, h, [&](int x, int y) {
        return (x - 32) * (x - 32) + (y - 24) * (y - 24) < 20 * 20 ? colours[y * w + x] : 0u;
    });
    write("transparent-colour.iff",
          picture(w, h, planes, fixture::planar_from_values(w, h, planes, keyed),
                  {fixture::cmap(wheel(16))}, masking_transparent_colour));
}

// Registers changed line by line: SHAM (a table a line) and PCHG.
void line_palette_pictures() {
    const int w = 160, h = 100;
    const auto planar = fixture::planar_from_values(
        w, h, 4, values(w, h, [](int x, int) { return static_cast<std::uint32_t>(x / 10); }));
    std::vector<std::vector<std::uint16_t>> tables;
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint16_t> t;
        for (int i = 0; i < 16; ++i)
            t.push_back(static_cast<std::uint16_t>((y * 15 / h) << 8 | i << 4 | (15 - i)));
        tables.push_back(t);
    }
    write("line-colours-sham.iff",
          picture(w, h, 4, planar,
                  {fixture::cmap(wheel(16)), fixture::chunk("SHAM", fixture::sham_data(tables))}));
    std::vector<fixture::pchg_line> lines;
    for (int y = 0; y < h; y += 4)
        lines.push_back({y,
                         {{1, static_cast<std::uint32_t>(0xF00 | (y * 15 / h) << 4)},
                          {9, static_cast<std::uint32_t>(0x00F | (y * 15 / h) << 8)}}});
    write("line-colours-pchg.iff",
          picture(w, h, 4, planar,
                  {fixture::cmap(wheel(16)),
                   fixture::chunk(
                       "PCHG", fixture::pchg_data(fixture::pchg_kind::small, 0, h, lines, true))}));
}

// The other picture forms.
void other_forms() {
    const int w = 96, h = 64;
    const auto v = rings(w, h, 256);
    std::vector<std::uint8_t> indexes(v.begin(), v.end());
    write("chunky.pbm",
          fixture::form("PBM ", {fixture::bmhd(w, h, 8, 0, 1), fixture::cmap(wheel(256)),
                                 fixture::body(fixture::pbm_body(indexes, w, h, 1))}));
    const auto planar = fixture::planar_from_values(w, h, 5, rings(w, h, 32));
    write("planes.acbm",
          fixture::form("ACBM",
                        {fixture::bmhd(w, h, 5, 0, 0), fixture::cmap(wheel(32)),
                         fixture::chunk("ABIT", fixture::abit_from_planar(planar, w, h, 5))}));
    byte_vec rgbn, rgb8;
    for (int y = 0; y < h; ++y)
        for (int band = 0; band < 4; ++band) {
            const int r = band * 5, g = y * 15 / h, b = 15 - band * 4;
            fixture::append(rgbn,
                            fixture::rgbn_item(static_cast<std::uint16_t>(r << 8 | g << 4 | b),
                                               static_cast<std::uint32_t>(w / 4)));
            fixture::append(rgb8, fixture::rgb8_item({static_cast<std::uint8_t>(r * 17),
                                                      static_cast<std::uint8_t>(y * 4),
                                                      static_cast<std::uint8_t>(b * 17)},
                                                     static_cast<std::uint32_t>(w / 4)));
        }
    write("rgbn.iff", fixture::form("RGBN", {fixture::bmhd(w, h, 13, 0, 4), fixture::camg(0),
                                             fixture::body(rgbn)}));
    write("rgb8.iff", fixture::form("RGB8", {fixture::bmhd(w, h, 25, 0, 4), fixture::camg(0),
                                             fixture::body(rgb8)}));
    byte_vec deep;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fixture::append(deep, byte_vec{static_cast<std::uint8_t>(x * 2),
                                           static_cast<std::uint8_t>(y * 4),
                                           static_cast<std::uint8_t>(255 - x - y)});
    write(
        "deep.iff",
        fixture::form("DEEP", {fixture::chunk("DGBL", fixture::dgbl_data(w, h, 1)),
                               fixture::chunk("DPEL", fixture::dpel_data({{1, 8}, {2, 8}, {3, 8}})),
                               fixture::chunk("DLOC", fixture::dloc_data(w, h, 0, 0)),
                               fixture::chunk("DBOD", fixture::deep_runlength(deep, 3))}));
}

// One picture of each other IFF family: Maya RGBA (run-length tiles), CD-i
// RL7 and plain RGFX true colour (the page's build has no zlib).
void other_families() {
    const int w = 150, h = 70;
    std::vector<fixture::rgba16> maya(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            maya[static_cast<std::size_t>(y * w + x)] = {
                static_cast<std::uint16_t>(x * 400), static_cast<std::uint16_t>(y * 900),
                static_cast<std::uint16_t>((x / 10 + y / 10) % 2 * 0xFFFF),
                static_cast<std::uint16_t>(x < 20 ? 0 : 0xFFFF)};
    fixture::maya_options options;
    options.alpha = true;
    write("maya-rgba.iff", fixture::maya_file(w, h, maya, options));

    fixture::cdi_picture cdi;
    cdi.width = w;
    cdi.height = h;
    cdi.model = 8; // RL7
    cdi.depth = 8;
    for (int c = 0; c < 128; ++c)
        cdi.palette.push_back({static_cast<std::uint8_t>(c * 2), static_cast<std::uint8_t>(255 - c),
                               static_cast<std::uint8_t>(c % 16 * 16)});
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            indexes[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>((x / 12 + y) % 128);
    cdi.idat = fixture::cdi_rl7(indexes, w, h);
    write("cdi-rl7.iff", fixture::cdi_file(cdi));

    fixture::rgfx_picture rgfx;
    rgfx.width = w;
    rgfx.height = h;
    rgfx.bitmap_type = fixture::rgfx_rgb24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fixture::append(rgfx.body,
                            byte_vec{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3),
                                     static_cast<std::uint8_t>(x ^ y)});
    write("rgfx-24.iff", fixture::rgfx_file(rgfx));
}

// Frames of a ball crossing a chequered floor.
std::vector<byte_vec> ball_frames(int w, int h, int planes, int frames) {
    std::vector<byte_vec> out;
    const std::uint32_t colours = 1u << planes;
    const auto floor =
        values(w, h, [](int x, int y) { return static_cast<std::uint32_t>((x / 8 + y / 8) % 2); });
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / frames;
        const int cx = static_cast<int>(12 + (w - 24) * t);
        const int cy = static_cast<int>(h * 0.7 - std::fabs(std::sin(t * 9.42)) * h * 0.5);
        auto v = floor;
        for (int y = std::max(cy - 10, 0); y < std::min(cy + 10, h); ++y)
            for (int x = std::max(cx - 10, 0); x < std::min(cx + 10, w); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 100)
                    v[static_cast<std::size_t>(y) * w + x] =
                        2 + static_cast<std::uint32_t>((x + f) / 3) % (colours - 2);
        out.push_back(fixture::planar_from_values(w, h, planes, v));
    }
    return out;
}

// The animations' palette: a dark blue floor (0 and 1) under wheel colours.
std::vector<colour> floor_palette(int planes) {
    auto p = wheel(1 << planes);
    p[0] = {16, 24, 52};
    p[1] = {34, 48, 96};
    return p;
}

using delta_encoder = std::function<byte_vec(const byte_vec&, const byte_vec&, int, int, int)>;

// An ANIM: the first frame as an ILBM, each later one as an ANHD of the
// method and frame time given and a DLTA made against the frame two back.
byte_vec animation(int w, int h, int planes, const std::vector<byte_vec>& frames, int method,
                   const delta_encoder& encode, const std::function<std::uint32_t(int)>& jiffies) {
    std::vector<byte_vec> forms;
    const auto rb = static_cast<std::size_t>(fixture::row_bytes(w));
    forms.push_back(
        fixture::form("ILBM", {fixture::bmhd(w, h, planes, 0, 1), fixture::anhd(0, jiffies(0)),
                               fixture::cmap(floor_palette(planes)),
                               fixture::body(fixture::byterun1_rows(frames[0], rb))}));
    for (std::size_t n = 1; n < frames.size(); ++n) {
        const byte_vec& base = frames[n >= 2 ? n - 2 : 0];
        forms.push_back(
            fixture::form("ILBM", {fixture::anhd(method, jiffies(static_cast<int>(n))),
                                   fixture::dlta(encode(base, frames[n], w, h, planes))}));
    }
    return fixture::form("ANIM", forms);
}

void animations() {
    const int w = 96, h = 64, planes = 4, count = 12;
    const auto frames = ball_frames(w, h, planes, count);
    // Frame times that change along the animation, for the player's timing.
    const auto changing = [](int n) { return static_cast<std::uint32_t>(2 + n % 4 * 3); };
    const struct {
        const char* name;
        int method;
        delta_encoder encode;
    } methods[] = {
        {"3", method_short, fixture::delta3},
        {"5", method_byte_vertical, fixture::delta5},
        {"7", method_lists,
         [](auto& b, auto& a, int w, int h, int p) {
             return fixture::delta7(b, a, w, h, p, false);
         }},
        {"8", method_inline,
         [](auto& b, auto& a, int w, int h, int p) {
             return fixture::delta8(b, a, w, h, p, false);
         }},
        {"J", method_sculpt,
         [](auto& b, auto& a, int w, int h, int p) {
             return fixture::delta_j(b, a, w, h, p, false);
         }},
        {"l", method_l, fixture::delta_l},
        {"d", method_long_offsets,
         [](auto& b, auto& a, int w, int h, int p) {
             return fixture::delta_offset_lists(b, a, w, h, p, true, false);
         }},
        {"e", method_short_offsets,
         [](auto& b, auto& a, int w, int h, int p) {
             return fixture::delta_offset_lists(b, a, w, h, p, false, false);
         }},
    };
    for (const auto& m : methods)
        write(std::string{"anim-method-"} + m.name + ".anim",
              animation(w, h, planes, frames, m.method, m.encode, changing));

    // 1,000 frames of 320x256x5, one jiffy each: the page plays it while the
    // rest is still being decoded.
    const auto long_frames = ball_frames(320, 256, 5, 1000);
    write("long-1000.anim", animation(320, 256, 5, long_frames, method_byte_vertical,
                                      fixture::delta5, [](int) { return 1u; }));

    // Damaged: cut short inside the eighth frame's DLTA; and a DLTA whose
    // plane 2 points past its data.
    auto whole = animation(w, h, planes, frames, method_byte_vertical, fixture::delta5, changing);
    std::size_t cut = 12;
    for (int n = 0; n < 8; ++n)
        cut += 8 +
               (whole[cut + 4] << 24 | whole[cut + 5] << 16 | whole[cut + 6] << 8 | whole[cut + 7]);
    cut += 12 + 48 + 8 + 100; // FORM ILBM, ANHD, DLTA header, 100 bytes of its data
    write("damaged-cut.anim", byte_vec(whole.begin(), whole.begin() + static_cast<long>(cut)));
    std::vector<byte_vec> forms{fixture::ilbm(w, h, planes, floor_palette(planes), frames[0])};
    auto bad = fixture::delta5(frames[0], frames[1], w, h, planes);
    bad[8] = 0x7F; // plane 2's offset, far past the data
    forms.push_back(
        fixture::form("ILBM", {fixture::anhd(method_byte_vertical, 4), fixture::dlta(bad)}));
    write("damaged-delta.anim", fixture::form("ANIM", forms));
}

void not_pictures() {
    std::mt19937 rng(1985);
    byte_vec noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    write("random.bin", noise);
    write("sound.8svx", fixture::form("8SVX", {fixture::chunk("VHDR", byte_vec(20, 0)),
                                               fixture::chunk("BODY", byte_vec(64, 0x40))}));
    write("empty.iff", {});
}

// Disks and archives, in a folder of their own: an ADF holding two pictures
// and a file that is no IFF, the same ADF gzipped (an ADZ), a zip of the ADZ
// and a picture, an ADF whose root block's checksum is wrong, an LhA archive
// (which the page leaves to the command line), and the two below.
void containers() {
    const auto picture_of = [](int width, int height, int planes, double phase) {
        const auto planar = fixture::planar_from_values(width, height, planes,
                                                        rings(width, height, 1u << planes, phase));
        return picture(width, height, planes, planar, {fixture::cmap(wheel(1 << planes))});
    };
    const byte_vec title = picture_of(320, 200, 5, 0), logo = picture_of(64, 40, 3, 2);
    const std::vector<fixture::adf_entry> files{
        {"Pics/Title", title}, {"Pics/Logo.iff", logo}, {"ReadMe", byte_vec(300, 'x')}};
    const byte_vec disk = fixture::make_adf(files).bytes;
    write("disk.adf", disk);
    const byte_vec adz = fixture::gzip_bytes(disk);
    write("disk.adz", adz);
    const byte_vec zip = fixture::zip_bytes({{"disks/disk.adz", adz}, {"Loose.iff", logo}});
    if (!zip.empty()) write("set.zip", zip);
    fixture::adf_image damaged = fixture::make_adf(files);
    damaged.bytes[damaged.layout.root * fixture::adf_block_bytes + 20] ^= 0x5A;
    write("damaged.adf", damaged.bytes);
    write("pictures.lha", fixture::lha_stored({{"Title", title}}));
    // A disk holding a gzipped picture (unpacked by the page) and an LhA
    // archive (left to the command line); a picture gzipped nine times, one
    // container deeper than the limit.
    write("mixed.adf", fixture::make_adf({{"Title.gz", fixture::gzip_bytes(title)},
                                          {"Pics.lha", fixture::lha_stored({{"Logo", logo}})}})
                           .bytes);
    byte_vec deep = logo;
    for (int i = 0; i < 9; ++i) deep = fixture::gzip_bytes(deep);
    write("deep.gz", deep);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_web_fixtures DIR [CONTAINER_DIR]\n");
        return 2;
    }
    out_dir = argv[1];
    palette_pictures();
    ham_pictures();
    cycling_pictures();
    true_colour_picture();
    masked_pictures();
    line_palette_pictures();
    other_forms();
    other_families();
    animations();
    not_pictures();
    if (argc == 3) {
        out_dir = argv[2];
        containers();
    }
    return all_written ? 0 : 1;
}
