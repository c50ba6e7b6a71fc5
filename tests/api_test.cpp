// The C API: frames in each pixel format equal the command line's BMP frames,
// the report is the command line's without its own lines, the frame records
// carry the ANHD, BMHD and text facts, and every misuse or damaged input
// ends in a status, never a crash.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "support/convert_capture.h"
#include "support/iff_writer.h"

namespace {

using fixture::byte_vec;

// Everything one decode pass yields: the open status, the status that ended the frame loop, the
// worst fault, copies of each frame's pixels and mask, and every report line.
struct decoded {
    celflip_status open = CELFLIP_OK, end = CELFLIP_OK, worst = CELFLIP_OK;
    std::vector<celflip_frame> frames; // pointers are not kept
    std::vector<byte_vec> pixels, masks;
    std::vector<std::string> lines;
};

// This is the report callback. context is the vector set as report_context, and each line is
// copied by the length passed, not read up to a terminating zero.
void keep_line(void* context, const char* line, size_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
}

// This opens the decoder with the options, collects frames until celflip_next_frame returns
// anything but CELFLIP_OK, and closes it. If open fails, only open is set and the other fields
// keep their defaults.
decoded decode(const byte_vec& file, celflip_pixel_format format, int max_frames = 0) {
    decoded d;
    celflip_options options;
    celflip_options_init(&options);
    options.format = format;
    options.max_frames = max_frames;
    options.report = keep_line;
    options.report_context = &d.lines;
    celflip_decoder* decoder = nullptr;
    d.open = celflip_open(file.data(), file.size(), &options, &decoder);
    if (d.open != CELFLIP_OK) return d;
    celflip_frame f;
    while ((d.end = celflip_next_frame(decoder, &f)) == CELFLIP_OK) {
        d.pixels.emplace_back(f.pixels, f.pixels + f.size);
        // A mask is copied as width × height bytes, one per pixel. A frame without one is recorded
        // as an empty vector, which the transparency test checks.
        d.masks.push_back(f.mask ? byte_vec(f.mask, f.mask + static_cast<std::size_t>(f.width) *
                                                                 static_cast<std::size_t>(f.height))
                                 : byte_vec{});
        // The pixel data now lives in pixels and masks. The stored records hold no pointer into
        // the decoder, which decode closes before returning.
        f.pixels = f.mask = nullptr;
        d.frames.push_back(f);
    }
    d.worst = celflip_worst_fault(decoder);
    celflip_close(decoder);
    return d;
}

// The RGB of pixel (x, y) of a frame in any of the formats.
fixture::pixel rgb_at(const celflip_frame& f, const byte_vec& px, int x, int y) {
    // Bottom-up BGR stores row y at height − 1 − y, with bytes in B, G, R order as in a BMP body.
    // With height 5, y 0 is read from row 4.
    if (f.format == CELFLIP_BGR24_BOTTOM_UP) {
        const std::size_t o = static_cast<std::size_t>(f.height - 1 - y) * f.stride +
                              3u * static_cast<std::size_t>(x);
        return {px[o + 2], px[o + 1], px[o]};
    }
    // The other formats run top-down as R, G, B, taking 4 bytes per pixel for RGBA32 (alpha
    // fourth) and 3 for RGB24. Using stride rather than width × n lets rows carry padding.
    const std::size_t n = f.format == CELFLIP_RGBA32 ? 4 : 3;
    const std::size_t o = static_cast<std::size_t>(y) * f.stride + n * static_cast<std::size_t>(x);
    return {px[o], px[o + 1], px[o + 2]};
}

// Each pixel value is (7i + 3·phase) mod 2^planes. With planes 6, i 10 and phase 1, that is 73 mod
// 64 = 9, so each phase shifts the whole pattern.
std::vector<std::uint32_t> card(int width, int height, int planes, int phase) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<std::uint32_t>(i * 7 + static_cast<std::size_t>(phase) * 3) %
               (1u << planes);
    return v;
}

// This builds a four-frame 21×5 six-plane animation whose CAMG is 0x800, the value the mode table
// uses for HAM. Consecutive frames use phases 0 to 3.
byte_vec ham_animation() {
    const int w = 21, h = 5, planes = 6;
    std::vector<byte_vec> frames;
    for (int f = 0; f < 4; ++f)
        frames.push_back(fixture::planar_from_values(w, h, planes, card(w, h, planes, f)));
    return fixture::anim5(w, h, planes, fixture::ramp_palette(16), frames, 0x800, true);
}

TEST(Api, FramesInEveryFormatEqualTheProgramsBmpFrames) {
    for (const byte_vec& file :
         {ham_animation(),
          fixture::ilbm(13, 7, 5, fixture::ramp_palette(32),
                        fixture::planar_from_values(13, 7, 5, card(13, 7, 5, 1)))}) {
        // The command-line conversion supplies the reference BMPs, and cli.order names them in
        // frame order.
        const auto cli = fixture::convert_in_memory(file, "pic.iff");
        ASSERT_EQ(cli.status, 0);
        for (const auto format : {CELFLIP_RGB24, CELFLIP_RGBA32, CELFLIP_BGR24_BOTTOM_UP}) {
            SCOPED_TRACE(format);
            const decoded d = decode(file, format);
            ASSERT_EQ(d.end, CELFLIP_END);
            EXPECT_EQ(d.worst, CELFLIP_OK);
            ASSERT_EQ(d.frames.size(), cli.order.size());
            for (std::size_t n = 0; n < d.frames.size(); ++n) {
                const celflip_frame& f = d.frames[n];
                const auto& bmp = cli.files.at(cli.order[n]);
                EXPECT_EQ(f.number, static_cast<int>(n));
                EXPECT_EQ(f.format, format);
                EXPECT_EQ(f.size, f.stride * static_cast<std::size_t>(f.height));
                if (format == CELFLIP_BGR24_BOTTOM_UP) {
                    // The pixel buffer must equal the BMP body byte for byte after its 54-byte
                    // header, so stride and row padding must match the BMP rows too.
                    EXPECT_TRUE(std::equal(d.pixels[n].begin(), d.pixels[n].end(), bmp.begin() + 54,
                                           bmp.end()));
                }
                for (int y = 0; y < f.height; ++y)
                    for (int x = 0; x < f.width; ++x) {
                        ASSERT_EQ(rgb_at(f, d.pixels[n], x, y), fixture::bmp_pixel(bmp, x, y))
                            << "frame " << n << " at " << x << "," << y;
                        if (format == CELFLIP_RGBA32) {
                            // Without a mask, alpha is 255 at every pixel.
                            ASSERT_EQ(d.pixels[n][static_cast<std::size_t>(y) * f.stride +
                                                  4u * static_cast<std::size_t>(x) + 3],
                                      255);
                        }
                    }
            }
            // The report is the program's, less its banner and its own lines
            // about the files it writes.
            std::vector<std::string> expected;
            // rfind with position 0 only matches at the start, so it tests for the "Saving as"
            // prefix.
            for (const std::string& line : cli.lines())
                if (line.rfind("Saving as", 0) != 0 && line != "Allocating file header! (Once)")
                    expected.push_back(line);
            EXPECT_EQ(d.lines, expected);
        }
    }
}

TEST(Api, FramesCarryTheirDelayAspectAndTransparency) {
    // Delays: the ANHD before each DLTA; the first frame has none.
    const decoded anim = decode(ham_animation(), CELFLIP_RGB24);
    ASSERT_EQ(anim.frames.size(), 4u);
    // In the animation, each later delta's ANHD gives its frame's delay.
    EXPECT_EQ(anim.frames[0].delay_jiffies, 0);
    EXPECT_EQ(anim.frames[2].delay_jiffies, 1);

    const int w = 10, h = 3;
    std::vector<std::uint32_t> values(w * h);
    // Values 0 to 3 repeat along each row, so both planes and all four palette entries are used.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i % 4);
    const byte_vec planar = fixture::planar_from_values(w, h, 2, values);
    const auto palette =
        std::vector<fixture::colour>{{1, 2, 3}, {40, 50, 60}, {7, 8, 9}, {200, 100, 0}};
    // Masking 2: transparent colour 3, aspect 10:11 (BMHD bytes 12 to 15).
    byte_vec header = fixture::bmhd(w, h, 2, 2, 0);
    // The 8 skips the chunk ID and size. Bytes 12 and 13 hold the transparent colour big-endian
    // (0, 3 gives 3), and bytes 14 and 15 hold the aspect.
    header[8 + 12] = 0, header[8 + 13] = 3, header[8 + 14] = 10, header[8 + 15] = 11;
    const decoded keyed =
        decode(fixture::form("ILBM", {header, fixture::cmap(palette), fixture::body(planar)}),
               CELFLIP_RGB24);
    ASSERT_EQ(keyed.frames.size(), 1u);
    const celflip_frame& k = keyed.frames[0];
    EXPECT_EQ(k.aspect_x, 10);
    EXPECT_EQ(k.aspect_y, 11);
    EXPECT_EQ(k.has_transparent_colour, 1);
    EXPECT_EQ(k.transparent_index, 3);
    // transparent_rgb is the palette entry at that index, {200, 100, 0}.
    EXPECT_EQ(std::vector<int>(k.transparent_rgb, k.transparent_rgb + 3),
              (std::vector<int>{200, 100, 0}));
    // A transparent colour alone gives no mask buffer.
    EXPECT_TRUE(keyed.masks[0].empty());

    // Masking 1: each stored row holds a mask row after the colour planes.
    byte_vec with_mask;
    // Every stored row is the two colour-plane rows of the picture, 2 × rb bytes, followed by a
    // 2-byte mask row covering the 10 pixels.
    const std::size_t rb = static_cast<std::size_t>(fixture::row_bytes(w));
    for (int y = 0; y < h; ++y) {
        with_mask.insert(with_mask.end(),
                         planar.begin() + static_cast<long>(2 * rb * static_cast<std::size_t>(y)),
                         planar.begin() +
                             static_cast<long>(2 * rb * static_cast<std::size_t>(y + 1)));
        // The first byte 0xF0 >> y sets pixels y to y + 3 in row y (row 2: 0x3C, pixels 2 to 5).
        // The second byte 0x80 sets pixel 8 only, leaving pixel 9 clear.
        const std::uint8_t mask_row[] = {static_cast<std::uint8_t>(0xF0 >> y), 0x80};
        with_mask.insert(with_mask.end(), mask_row, mask_row + 2);
    }
    const decoded masked =
        decode(fixture::form("ILBM", {fixture::bmhd(w, h, 2, 1, 0), fixture::cmap(palette),
                                      fixture::body(with_mask)}),
               CELFLIP_RGBA32);
    ASSERT_EQ(masked.frames.size(), 1u);
    const celflip_frame& m = masked.frames[0];
    EXPECT_EQ(m.has_transparent_colour, 0);
    ASSERT_FALSE(masked.masks[0].empty());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // This recomputes the mask bit of (x, y) from the two bytes written above.
            const bool set = x < 8 ? ((0xF0 >> y) & (0x80 >> x)) != 0 : x == 8;
            const auto at = static_cast<std::size_t>(y * w + x);
            EXPECT_EQ(masked.masks[0][at], set ? 255 : 0) << x << "," << y;
            // Alpha must follow the mask: 255 where the bit is set, 0 where it is clear.
            EXPECT_EQ(masked.pixels[0][static_cast<std::size_t>(y) * m.stride +
                                       4 * static_cast<std::size_t>(x) + 3],
                      set ? 255 : 0);
        }
    // The colours are those of the picture without its mask.
    const decoded plain =
        decode(fixture::form("ILBM", {fixture::bmhd(w, h, 2, 0, 0), fixture::cmap(palette),
                                      fixture::body(planar)}),
               CELFLIP_RGB24);
    // A masked frame must keep the same colours as the same planes decoded with no mask.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(rgb_at(m, masked.pixels[0], x, y),
                      rgb_at(plain.frames[0], plain.pixels[0], x, y));
}

TEST(Api, TextChunksPointIntoTheInput) {
    const byte_vec name{'T', 'i', 't', 'l', 'e'}, auth{'M', 'e'}, copy{'1', '9', '9', '0'};
    const byte_vec file = fixture::form(
        "ILBM", {fixture::chunk("NAME", name), fixture::bmhd(8, 1, 1), fixture::chunk("AUTH", auth),
                 fixture::chunk("(c) ", copy), fixture::body(byte_vec(2, 0)),
                 fixture::chunk_sized("ANNO", 100, byte_vec{'c', 'u', 't', 's'})});
    celflip_decoder* d = nullptr;
    // Null options are accepted here.
    ASSERT_EQ(celflip_open(file.data(), file.size(), nullptr, &d), CELFLIP_OK);
    ASSERT_EQ(celflip_text_count(d), 4u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"NAME", "Title"}, {"AUTH", "Me"}, {"(c) ", "1990"}, {"ANNO", "cuts"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        celflip_text t;
        ASSERT_EQ(celflip_text_at(d, i, &t), CELFLIP_OK);
        EXPECT_EQ(std::string(t.id, 4), expected[i].first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data), t.size), expected[i].second);
        // The text points into the caller's buffer, not a copy, so that buffer must outlive any
        // use of the text.
        EXPECT_TRUE(t.data >= file.data() && t.data + t.size <= file.data() + file.size());
    }
    celflip_text t;
    // An index equal to the count is out of range.
    EXPECT_EQ(celflip_text_at(d, 4, &t), CELFLIP_INVALID_ARGUMENT);
    celflip_close(d);
}

TEST(Api, MisuseAndDamageEndInAStatus) {
    const byte_vec pic = fixture::ilbm(8, 2, 1, fixture::ramp_palette(2), byte_vec(4, 0x0F));
    // d starts non-null, at its own address, so the check below proves that a failed open writes
    // nullptr.
    celflip_decoder* d = reinterpret_cast<celflip_decoder*>(&d);
    EXPECT_EQ(celflip_open(nullptr, 4, nullptr, &d), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(celflip_open(pic.data(), pic.size(), nullptr, nullptr), CELFLIP_INVALID_ARGUMENT);
    celflip_options bad;
    celflip_options_init(&bad);
    // The format is written as a raw int through memcpy, a value outside the enum that a C caller
    // could store. The static_assert makes sure the sizes match.
    const int seven = 7; // as a C caller may store it
    static_assert(sizeof seven == sizeof bad.format);
    std::memcpy(&bad.format, &seven, sizeof seven);
    EXPECT_EQ(celflip_open(pic.data(), pic.size(), &bad, &d), CELFLIP_INVALID_ARGUMENT);
    celflip_frame f;
    EXPECT_EQ(celflip_next_frame(nullptr, &f), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_worst_fault(nullptr), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_text_count(nullptr), 0u);
    celflip_close(nullptr);

    // An empty input holds no frame; the end repeats.
    ASSERT_EQ(celflip_open(nullptr, 0, nullptr, &d), CELFLIP_OK);
    EXPECT_EQ(celflip_next_frame(d, &f), CELFLIP_END);
    EXPECT_EQ(celflip_next_frame(d, &f), CELFLIP_END);
    // Input with no frame at all still counts as having ended early.
    EXPECT_EQ(celflip_worst_fault(d), CELFLIP_ENDED_EARLY);
    celflip_close(d);

    // The worst fault of damaged files, by kind; frames are still handed out.
    byte_vec cut = pic;
    // Dropping the last 3 bytes still yields the one frame, with an ended-early fault.
    cut.resize(cut.size() - 3);
    byte_vec unknown_compression =
        fixture::form("ILBM", {fixture::bmhd(8, 2, 1, 0, 9), fixture::body(byte_vec(4, 0))});
    byte_vec negative = fixture::form(
        "ILBM", {fixture::bmhd(8, 2, 1), fixture::chunk_sized("CMAP", 0xFFFFFFFF, {})});
    struct {
        const byte_vec& file;
        celflip_status worst;
        std::size_t frames;
    } const cases[] = {{pic, CELFLIP_OK, 1},
                       {cut, CELFLIP_ENDED_EARLY, 1},
                       {unknown_compression, CELFLIP_UNSUPPORTED, 1},
                       {negative, CELFLIP_MALFORMED, 0}};
    for (const auto& c : cases) {
        const decoded got = decode(c.file, CELFLIP_RGB24);
        EXPECT_EQ(got.worst, c.worst);
        EXPECT_EQ(got.frames.size(), c.frames);
        if (!got.frames.empty()) {
            // The last frame handed out carries the same fault as the decoder's worst.
            EXPECT_EQ(got.frames.back().fault, c.worst);
        }
    }

    // A frame limit stops the frames, not the fault record.
    const decoded two = decode(ham_animation(), CELFLIP_RGB24, 2);
    EXPECT_EQ(two.frames.size(), 2u);
    // After the limit is reached, the next call reports CELFLIP_END rather than an error.
    EXPECT_EQ(two.end, CELFLIP_END);

    // Each status has its own text.
    std::vector<std::string> texts;
    // This walks every status from CELFLIP_OK to CELFLIP_INVALID_ARGUMENT by integer, so it relies
    // on those values being contiguous.
    for (int s = CELFLIP_OK; s <= CELFLIP_INVALID_ARGUMENT; ++s)
        texts.emplace_back(celflip_status_string(static_cast<celflip_status>(s)));
    std::sort(texts.begin(), texts.end());
    // After sorting, unique returns end only when no two texts are equal.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_STREQ(celflip_status_string(CELFLIP_MALFORMED), "malformed");
    EXPECT_STREQ(celflip_version(), CELFLIP_VERSION_STRING);
}

// Decoders share nothing: two pulled in turn give what each gives alone.
TEST(Api, DecodersInterleavedGiveWhatEachGivesAlone) {
    const byte_vec a = ham_animation();
    const byte_vec b = fixture::anim5(16, 4, 3, fixture::ramp_palette(8),
                                      {fixture::planar_from_values(16, 4, 3, card(16, 4, 3, 0)),
                                       fixture::planar_from_values(16, 4, 3, card(16, 4, 3, 5)),
                                       fixture::planar_from_values(16, 4, 3, card(16, 4, 3, 2))});
    const decoded alone_a = decode(a, CELFLIP_RGB24), alone_b = decode(b, CELFLIP_RGB24);
    celflip_decoder *da = nullptr, *db = nullptr;
    ASSERT_EQ(celflip_open(a.data(), a.size(), nullptr, &da), CELFLIP_OK);
    ASSERT_EQ(celflip_open(b.data(), b.size(), nullptr, &db), CELFLIP_OK);
    std::vector<byte_vec> got_a, got_b;
    celflip_frame f;
    bool more_a = true, more_b = true;
    // One frame record f is reused for both decoders, so each frame's pixels are copied right
    // after its call. Once a decoder stops returning CELFLIP_OK, it is not called again.
    while (more_a || more_b) {
        if (more_a && (more_a = celflip_next_frame(da, &f) == CELFLIP_OK))
            got_a.emplace_back(f.pixels, f.pixels + f.size);
        if (more_b && (more_b = celflip_next_frame(db, &f) == CELFLIP_OK))
            got_b.emplace_back(f.pixels, f.pixels + f.size);
    }
    celflip_close(da);
    celflip_close(db);
    EXPECT_EQ(got_a, alone_a.pixels);
    EXPECT_EQ(got_b, alone_b.pixels);
}

} // namespace

namespace {

// The description holds the facts the report shows: what the input is, its
// first picture, the delta methods and frame times, the faults with the
// chunk and offset each was met at and its report line.
TEST(Api, DescriptionHoldsTheReportsFacts) {
    const auto palette = fixture::ramp_palette(16);
    const auto planar = [](int w, int h, int planes, std::uint32_t v) {
        return fixture::planar_from_values(
            w, h, planes, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), v));
    };
    const byte_vec ham = fixture::ilbm(16, 2, 6, palette, planar(16, 2, 6, 0x21), 1, 0x800, true);
    const byte_vec anim = fixture::anim5(
        16, 2, 4, palette, {planar(16, 2, 4, 1), planar(16, 2, 4, 2), planar(16, 2, 4, 3)});
    // One plane of 16×2 needs 4 bytes. The run byte 0x01 copies two literal bytes, so only 2 are
    // filled, as the expected fault text says.
    const byte_vec short_body{0x01, 0xFF, 0xFF};
    const byte_vec damaged = fixture::form(
        "ILBM", {fixture::bmhd(16, 2, 1), fixture::cmap(palette), fixture::body(short_body)});
    // BODY is the last chunk, so it starts at the file size minus its own size.
    const std::size_t body_at = damaged.size() - fixture::body(short_body).size();
    const byte_vec sound = fixture::form("8SVX", {fixture::chunk("VHDR", byte_vec(20, 0))});

    // describe pulls every frame before asking for the description, so counts such as frame_count
    // cover the whole file.
    const auto describe = [](const byte_vec& file, auto check) {
        celflip_decoder* d = nullptr;
        ASSERT_EQ(celflip_open(file.data(), file.size(), nullptr, &d), CELFLIP_OK);
        celflip_frame f;
        while (celflip_next_frame(d, &f) == CELFLIP_OK) {
        }
        const celflip_description* info = celflip_describe(d);
        ASSERT_NE(info, nullptr);
        check(*info);
        celflip_close(d);
    };
    describe(ham, [](const celflip_description& i) {
        EXPECT_EQ(std::string(i.form_type, 4), "ILBM");
        EXPECT_STREQ(i.family, "ILBM");
        EXPECT_EQ(i.has_picture, 1);
        EXPECT_EQ(i.width, 16);
        EXPECT_EQ(i.height, 2);
        EXPECT_EQ(i.planes, 6);
        EXPECT_STREQ(i.display_mode, "HAM6");
        EXPECT_EQ(i.colours, 16);
        EXPECT_EQ(i.compression, 1);
        EXPECT_EQ(i.has_camg, 1);
        EXPECT_EQ(i.camg, 0x800u);
        EXPECT_EQ(i.frame_count, 1u);
        EXPECT_EQ(i.fault_count, 0u);
        EXPECT_EQ(i.worst_fault, CELFLIP_OK);
    });
    describe(anim, [](const celflip_description& i) {
        EXPECT_STREQ(i.family, "ANIM");
        EXPECT_STREQ(i.display_mode, "palette");
        ASSERT_EQ(i.delta_method_count, 1u);
        EXPECT_EQ(i.delta_methods[0], 5);
        ASSERT_EQ(i.frame_count, 3u);
        EXPECT_EQ(i.frame_jiffies[2], 1);
    });
    describe(damaged, [&](const celflip_description& i) {
        ASSERT_EQ(i.fault_count, 1u);
        EXPECT_EQ(i.faults[0].kind, CELFLIP_MALFORMED);
        EXPECT_EQ(std::string(i.faults[0].chunk, 4), "BODY");
        EXPECT_EQ(i.faults[0].offset, body_at);
        EXPECT_EQ(i.faults[0].frame, 0);
        EXPECT_STREQ(i.faults[0].text, "--> malformed: BODY fills 2 of 4 bytes");
        EXPECT_EQ(i.worst_fault, CELFLIP_MALFORMED);
    });
    describe(sound, [](const celflip_description& i) {
        EXPECT_EQ(std::string(i.form_type, 4), "8SVX");
        // A FORM that is not a picture type has no family, and its lack of support is recorded as
        // a fault.
        EXPECT_EQ(i.family, nullptr);
        EXPECT_EQ(i.has_picture, 0);
        ASSERT_EQ(i.fault_count, 1u);
        EXPECT_EQ(i.faults[0].kind, CELFLIP_UNSUPPORTED);
    });
    // A sound beside the frames is listed, where its header starts.
    const byte_vec voice = fixture::form("8SVX", {fixture::chunk("VHDR", byte_vec(20, 0))});
    // The 8SVX FORM is spliced in right after the outer FORM's 12-byte header (ID, size, type).
    // Then bytes 4 to 7 are rewritten big-endian as the new total size minus 8.
    byte_vec with_voice(anim.begin(), anim.begin() + 12);
    fixture::append(with_voice, voice);
    with_voice.insert(with_voice.end(), anim.begin() + 12, anim.end());
    const auto outer = static_cast<std::uint32_t>(with_voice.size() - 8);
    for (int k = 0; k < 4; ++k)
        with_voice[4 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(outer >> (24 - 8 * k));
    describe(with_voice, [&](const celflip_description& i) {
        EXPECT_EQ(i.frame_count, 3u);
        ASSERT_EQ(i.skipped_form_count, 1u);
        EXPECT_EQ(std::string(i.skipped_forms[0].type, 4), "8SVX");
        EXPECT_EQ(i.skipped_forms[0].offset, 12u);
        // The listed size excludes the 8 bytes of ID and size field.
        EXPECT_EQ(i.skipped_forms[0].size, voice.size() - 8);
        EXPECT_EQ(i.fault_count, 0u);
    });
    // A fault's text copies the chunk ID as read, zero bytes and all.
    const byte_vec zero_id =
        fixture::form("ILBM", {fixture::bmhd(16, 2, 1),
                               fixture::chunk_sized(std::string_view("A\0\0B", 4), 64, {})});
    describe(zero_id, [](const celflip_description& i) {
        ASSERT_GE(i.fault_count, 1u);
        const std::string text(i.faults[0].text, i.faults[0].text_length);
        EXPECT_NE(text.find(std::string_view("A\0\0B", 4)), std::string::npos) << text;
        // The text is zero-terminated just past text_length, even though it contains zero bytes of
        // its own.
        EXPECT_EQ(i.faults[0].text[i.faults[0].text_length], '\0');
    });
    // A null decoder gives no description.
    EXPECT_EQ(celflip_describe(nullptr), nullptr);
}

} // namespace
