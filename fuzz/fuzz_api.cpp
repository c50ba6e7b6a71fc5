// The library through its C API, as a caller would use it: the first input
// byte picks the pixel format (bits 0-1), whether every frame is also
// encoded as PNG (bit 2) and a frame limit (bits 4-7); the rest is the file.
// Every frame handed out must describe its own pixels, every text chunk must
// lie inside the input, and every PNG must be whole.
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
    celflip_frame f;
    celflip_status status;
    int frames = 0;
    while ((status = celflip_next_frame(d, &f)) == CELFLIP_OK) {
        ++frames;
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
    const celflip_status worst = celflip_worst_fault(d);
    if (worst == CELFLIP_END || worst == CELFLIP_INVALID_ARGUMENT) std::abort();
    celflip_close(d);
    return 0;
}
