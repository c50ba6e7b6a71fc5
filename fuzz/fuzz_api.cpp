// The library through its C API, as a caller would use it: the first input
// byte picks the pixel format (bits 0-1), whether every frame is also
// encoded as PNG (bit 2) and a frame limit (bits 4-7); the rest is the file.
// Every frame handed out must describe its own pixels, every text chunk must
// lie inside the input, and every PNG must be whole. The input is decoded a
// second time in the BMP layout beside the first, frame for frame, so that the
// layouts cannot drift apart: an indexed frame's palette entry of each pixel
// must be that pixel's colour there, and an RGBA frame's alpha its mask. The
// picture's colour cycle is planned and its frames drawn (check_cycle).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "celflip/celflip.h"

namespace {

void count_line(void* context, const char*, size_t length) {
    *static_cast<size_t*>(context) += length;
}

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

int check_png(void* context, const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, png_signature, 8) != 0) std::abort();
    *static_cast<size_t*>(context) += size;
    return 1;
}

// Checks frame f, in any layout, against the same frame b in the BMP layout.
void same_pixels(const celflip_frame& f, const celflip_frame& b) {
    for (std::int32_t y = 0; y < f.height; ++y)
        for (std::int32_t x = 0; x < f.width; ++x) {
            const std::uint8_t* want = b.pixels + static_cast<size_t>(b.height - 1 - y) * b.stride +
                                       3 * static_cast<size_t>(x);
            const std::uint8_t* got = f.pixels + static_cast<size_t>(y) * f.stride;
            std::uint8_t rgb[3];
            switch (f.format) {
            case CELFLIP_INDEXED8: {
                const std::uint8_t* entry = f.palette + 3 * got[x];
                rgb[0] = entry[0], rgb[1] = entry[1], rgb[2] = entry[2];
                break;
            }
            case CELFLIP_RGBA32:
                got += 4 * static_cast<size_t>(x);
                rgb[0] = got[0], rgb[1] = got[1], rgb[2] = got[2];
                if (f.mask &&
                    got[3] != f.mask[static_cast<size_t>(y) * static_cast<size_t>(f.width) +
                                     static_cast<size_t>(x)])
                    std::abort();
                if (!f.has_alpha && got[3] != 0xFF) std::abort();
                break;
            case CELFLIP_RGB24:
                got += 3 * static_cast<size_t>(x);
                rgb[0] = got[0], rgb[1] = got[1], rgb[2] = got[2];
                break;
            default:
                got = f.pixels + static_cast<size_t>(f.height - 1 - y) * f.stride +
                      3 * static_cast<size_t>(x);
                rgb[0] = got[2], rgb[1] = got[1], rgb[2] = got[0];
                break;
            }
            if (rgb[0] != want[2] || rgb[1] != want[1] || rgb[2] != want[0]) std::abort();
        }
}

// The picture's colour cycle, once the decoder has read its input (not
// after max_frames stopped it): a loop of at most 8 frames from 0, rising;
// and every frame drawn at a frame's start shows, on each pixel, the
// palette at that time of its value.
void check_cycle(celflip_decoder* d, const celflip_options& options) {
    celflip_cycle_options c;
    celflip_cycle_options_init(&c);
    c.max_frames = 8;
    const celflip_cycle* cycle = nullptr;
    const celflip_status planned = celflip_cycle_plan(d, &c, &cycle);
    if (options.max_frames > 0) return; // may have stopped before the end
    if (planned != CELFLIP_OK) std::abort();
    if (cycle->frame_count < 1 || cycle->frame_count > c.max_frames ||
        cycle->frames[0].start_num != 0 || (cycle->moves != 0) != (cycle->frame_count > 1) ||
        (cycle->moves == 0) != (cycle->still_reason != nullptr))
        std::abort();
    std::uint8_t palette[768];
    for (size_t j = 0; j < cycle->frame_count; ++j) {
        const celflip_cycle_frame& at = cycle->frames[j];
        if (at.delay_den == 0 || (cycle->moves && at.delay_num == 0)) std::abort();
        if (celflip_cycle_palette_at(d, at.start_num, at.start_den, palette, nullptr) != CELFLIP_OK)
            std::abort();
        celflip_frame f;
        const celflip_status drawn =
            celflip_cycle_frame_at(d, at.start_num, at.start_den, options.format, &f);
        if (!cycle->values) continue;
        if (drawn != CELFLIP_OK || f.width != cycle->width || f.height != cycle->height)
            std::abort();
        for (std::int32_t y = 0; y < f.height; ++y)
            for (std::int32_t x = 0; x < f.width; ++x) {
                const size_t i =
                    static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x);
                const std::uint8_t* want = palette + 3 * cycle->values[i];
                const std::uint8_t* got = f.pixels + static_cast<size_t>(y) * f.stride;
                switch (f.format) {
                case CELFLIP_INDEXED8:
                    got = f.palette + 3 * got[x];
                    break;
                case CELFLIP_RGBA32:
                    got += 4 * static_cast<size_t>(x);
                    break;
                case CELFLIP_RGB24:
                    got += 3 * static_cast<size_t>(x);
                    break;
                default: {
                    const std::uint8_t* bgr = f.pixels +
                                              static_cast<size_t>(f.height - 1 - y) * f.stride +
                                              3 * static_cast<size_t>(x);
                    if (bgr[2] != want[0] || bgr[1] != want[1] || bgr[0] != want[2]) std::abort();
                    continue;
                }
                }
                if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) std::abort();
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    celflip_options options;
    celflip_options_init(&options);
    options.format = static_cast<celflip_pixel_format>(data[0] & 3);
    const bool write_png = (data[0] & 4) != 0;
    options.max_frames = data[0] >> 4; // 0: no limit
    options.max_buffer_bytes = std::int64_t{16} << 20;
    size_t reported = 0;
    options.report = count_line;
    options.report_context = &reported;
    celflip_decoder* d = nullptr;
    if (celflip_open(data + 1, size - 1, &options, &d) != CELFLIP_OK) std::abort();
    for (size_t i = 0; i < celflip_text_count(d); ++i) {
        celflip_text t;
        if (celflip_text_at(d, i, &t) != CELFLIP_OK) std::abort();
        if (t.size > 0 && (t.data < data + 1 || t.data + t.size > data + size)) std::abort();
    }
    celflip_options as_bmp = options;
    as_bmp.format = CELFLIP_BGR24_BOTTOM_UP;
    as_bmp.report = nullptr;
    celflip_decoder* bmp = nullptr;
    if (celflip_open(data + 1, size - 1, &as_bmp, &bmp) != CELFLIP_OK) std::abort();
    celflip_frame f;
    celflip_status status;
    int frames = 0;
    while ((status = celflip_next_frame(d, &f)) == CELFLIP_OK) {
        ++frames;
        celflip_frame b;
        if (celflip_next_frame(bmp, &b) != CELFLIP_OK || b.width != f.width || b.height != f.height)
            std::abort();
        same_pixels(f, b);
        if (f.width < 0 || f.height < 0) std::abort();
        // Asked for indexes, a frame without a palette comes as RGB, or RGBA
        // when it has transparency.
        if (f.format != options.format &&
            !(options.format == CELFLIP_INDEXED8 &&
              f.format == (f.has_alpha ? CELFLIP_RGBA32 : CELFLIP_RGB24)))
            std::abort();
        const size_t bytes_a_pixel = f.format == CELFLIP_RGBA32     ? 4
                                     : f.format == CELFLIP_INDEXED8 ? 1
                                                                    : 3;
        if (f.stride < static_cast<size_t>(f.width) * bytes_a_pixel) std::abort();
        if (f.size != f.stride * static_cast<size_t>(f.height)) std::abort();
        volatile std::uint8_t sum = 0; // every byte handed out is readable
        for (size_t i = 0; i < f.size; ++i) sum = static_cast<std::uint8_t>(sum + f.pixels[i]);
        if (f.mask)
            for (size_t i = 0; i < static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
                 ++i)
                if (f.mask[i] != 0 && f.mask[i] != 0xFF) std::abort();
        if (f.format == CELFLIP_INDEXED8) {
            if (!f.palette || f.palette_size < 1 || f.palette_size > 256) std::abort();
            for (size_t i = 0; i < f.size; ++i)
                if (f.pixels[i] >= f.palette_size) std::abort();
        }
        if (write_png && f.width > 0 && f.height > 0) {
            size_t png_bytes = 0;
            if (celflip_write_png(d, &f, check_png, &png_bytes) != CELFLIP_OK || png_bytes == 0)
                std::abort();
        }
    }
    if (status != CELFLIP_END) std::abort();
    if (options.max_frames > 0 && frames > options.max_frames) std::abort();
    if (celflip_next_frame(d, &f) != CELFLIP_END) std::abort();
    celflip_frame b;
    if (celflip_next_frame(bmp, &b) != CELFLIP_END) std::abort();
    celflip_close(bmp);
    // The description agrees with what was handed out.
    const celflip_description* info = celflip_describe(d);
    if (!info || info->frame_count != static_cast<size_t>(frames)) std::abort();
    for (size_t i = 0; i < info->fault_count; ++i) {
        const celflip_fault_entry& e = info->faults[i];
        // The text may hold a chunk ID's zero bytes: its length is the one given.
        if (e.text[e.text_length] != '\0' || e.offset > size) std::abort();
    }
    if (info->worst_fault != celflip_worst_fault(d)) std::abort();
    const celflip_status worst = celflip_worst_fault(d);
    if (worst == CELFLIP_END || worst == CELFLIP_INVALID_ARGUMENT) std::abort();
    for (size_t i = 0; i < info->range_count; ++i)
        if (info->ranges[i].offset + 8 > size) std::abort();
    check_cycle(d, options);
    celflip_close(d);
    return 0;
}
