// celflip_write_png: a frame of the C API as a PNG file, through the encoder
// of the output stage.
#include <new>
#include <stdexcept>
#include <vector>

#include "celflip/celflip.h"
#include "output/frame_png.h"
#include "output/png.h"

namespace {

constexpr std::int32_t max_palette_entries = 256;

std::size_t bytes_a_pixel(celflip_pixel_format format) {
    switch (format) {
    case CELFLIP_INDEXED8:
        return 1;
    case CELFLIP_RGBA32:
        return 4;
    case CELFLIP_RGB24:
    case CELFLIP_BGR24_BOTTOM_UP:
        return 3;
    }
    return 0;
}

// Whether the frame's fields describe pixels that can be read.
bool well_formed(const celflip_frame& f) {
    const std::size_t pixel_bytes = bytes_a_pixel(f.format);
    if (pixel_bytes == 0 || !f.pixels || f.width <= 0 || f.height <= 0) return false;
    const auto width = static_cast<std::size_t>(f.width);
    const auto height = static_cast<std::size_t>(f.height);
    if (f.stride / pixel_bytes < width || f.size / f.stride < height) return false;
    if (f.format == CELFLIP_INDEXED8)
        return f.palette && f.palette_size > 0 && f.palette_size <= max_palette_entries;
    return true;
}

} // namespace

extern "C" celflip_status celflip_write_png(const celflip_decoder* decoder,
                                            const celflip_frame* frame, celflip_write_fn write,
                                            void* context) {
    if (!frame || !write || !well_formed(*frame)) return CELFLIP_INVALID_ARGUMENT;
    try {
        std::vector<celflip_text> texts(decoder ? celflip_text_count(decoder) : 0);
        for (std::size_t i = 0; i < texts.size(); ++i) celflip_text_at(decoder, i, &texts[i]);
        const celflip::png_picture picture = celflip::png_picture_of(*frame);
        std::vector<std::uint8_t> file;
        celflip::png_method used = celflip::png_method::deflate;
        const std::string error = celflip::encode_smallest_png(
            picture, celflip::png_metadata_of(*frame, texts.data(), texts.size()), file, used);
        if (!error.empty())
            return error == celflip::png_out_of_memory ? CELFLIP_OUT_OF_MEMORY
                                                       : CELFLIP_INVALID_ARGUMENT;
        return write(context, file.data(), file.size()) ? CELFLIP_OK : CELFLIP_WRITE_FAILED;
    } catch (const std::bad_alloc&) {
        return CELFLIP_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return CELFLIP_OUT_OF_MEMORY;
    }
}
