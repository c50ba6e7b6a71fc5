// celflip_write_png: a frame of the C API as a PNG file, through the encoder
// of the output stage.
#include <new>
#include <stdexcept>
#include <vector>

#include "api/frame_png.h"
#include "api/png_ranges.h"
#include "celflip/celflip.h"
#include "output/png.h"

// The whole PNG is built in memory and handed to `write` in one call. The decoder may be null, and
// then the file carries neither text chunks nor a range chunk.
extern "C" celflip_status celflip_write_png(const celflip_decoder* decoder,
                                            const celflip_frame* frame, celflip_write_fn write,
                                            void* context) {
    if (!frame || !write) return CELFLIP_INVALID_ARGUMENT;
    const celflip::frame_image image = celflip::image_of(*frame);
    // image_of gives an empty image, with a null first row, when the frame's fields do not
    // describe readable pixels.
    if (!image.first_row) return CELFLIP_INVALID_ARGUMENT;
    try {
        // The text records point into the decoder's own chunk data and are used only within this
        // call.
        std::vector<celflip_text> texts(decoder ? celflip_text_count(decoder) : 0);
        for (std::size_t i = 0; i < texts.size(); ++i) celflip_text_at(decoder, i, &texts[i]);
        std::vector<std::uint8_t> file;
        celflip::png_method used = celflip::png_method::deflate;
        celflip::png_metadata metadata =
            celflip::png_metadata_of(*frame, texts.data(), texts.size());
        celflip::add_range_chunk(decoder, *frame, metadata);
        const celflip::write_status status =
            celflip::encode_smallest_png(image, metadata, file, used);
        // Any encoder failure other than running out of memory is reported as an invalid argument.
        if (!status.ok())
            return status.fault == celflip::write_fault::out_of_memory ? CELFLIP_OUT_OF_MEMORY
                                                                       : CELFLIP_INVALID_ARGUMENT;
        // A zero return from the caller's `write` is reported as CELFLIP_WRITE_FAILED.
        return write(context, file.data(), file.size()) ? CELFLIP_OK : CELFLIP_WRITE_FAILED;
    } catch (const std::bad_alloc&) {
        return CELFLIP_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return CELFLIP_OUT_OF_MEMORY;
    }
}
