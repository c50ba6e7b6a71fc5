// The C API of include/celflip/celflip.h over the frame loop of convert/.
// Every entry point catches what the C++ inside may throw (only allocation
// can) and turns it into a status, so nothing crosses the boundary.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "api/frame_extras.h"
#include "celflip/celflip.h"
#include "convert/convert.h"
#include "core/big_buffer.h"
#include "core/image.h"
#include "iff/formats.h"
#include "iff/texts.h"

struct celflip_decoder {
    celflip_options options{};
    celflip::report out;
    celflip::converter conversion;
    std::vector<celflip::text_chunk> texts;
    celflip::big_unset_vector pixels; // the frame in a top-down format, each byte written
    std::vector<std::uint8_t> mask;   // the mask plane, one byte a pixel
    celflip::values_cache values;     // palette values, one byte a pixel
    std::vector<std::uint8_t> alpha;  // one byte a pixel
    std::array<std::uint8_t, 768> palette{};
    std::int32_t handed_out = 0;
    celflip_status stopped = CELFLIP_OK; // set when the decoder gives no more frames
};

namespace {

constexpr std::int64_t default_max_buffer_bytes = 0x7FFFFFFF;
// The largest limit the host can honour without a size wrapping around: a
// frame in RGBA is 4/3 of its BMP pixel array, and every size must fit in a
// size_t (32 bits on some hosts, where 2^31 - 1 still does).
constexpr std::int64_t host_max_buffer_bytes =
    std::max(default_max_buffer_bytes,
             static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 4));

celflip_status status_of(celflip::decode_fault fault) {
    switch (fault) {
    case celflip::decode_fault::none:
        return CELFLIP_OK;
    case celflip::decode_fault::ended_early:
        return CELFLIP_ENDED_EARLY;
    case celflip::decode_fault::unsupported:
        return CELFLIP_UNSUPPORTED;
    case celflip::decode_fault::malformed:
        return CELFLIP_MALFORMED;
    }
    return CELFLIP_MALFORMED;
}

void pass_line(void* context, const char* line, std::size_t length) {
    const auto* d = static_cast<const celflip_decoder*>(context);
    d->options.report(d->options.report_context, line, length);
}

// Whether the options name a pixel format of the enum. A C caller may have
// stored any int there, which C++ must not load as the enum before it is
// known to be one of its values: the bytes are read as an integer.
bool known_format(const celflip_options& options) {
    std::underlying_type_t<celflip_pixel_format> code;
    static_assert(sizeof code == sizeof options.format);
    std::memcpy(&code, &options.format, sizeof code);
    return code == CELFLIP_RGB24 || code == CELFLIP_RGBA32 || code == CELFLIP_BGR24_BOTTOM_UP ||
           code == CELFLIP_INDEXED8;
}

// Spreads the mask plane's bits into one byte a pixel, rows top-down.
void expand_mask(const celflip::frame_view& f, std::vector<std::uint8_t>& out) {
    const auto width = static_cast<std::size_t>(f.width);
    const auto height = static_cast<std::size_t>(f.height);
    const auto rb = static_cast<std::size_t>(celflip::row_bytes(f.width));
    out.assign(width * height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * rb + x / 8;
            const bool set = at < f.mask.size() && (f.mask[at] & (0x80 >> (x % 8))) != 0;
            out[y * width + x] = set ? 0xFF : 0x00;
        }
}

// Turns the BMP pixel array into top-down RGB or RGBA.
void convert_pixels(const celflip::frame_view& f, celflip_pixel_format format,
                    const std::uint8_t* alpha, celflip::big_unset_vector& out) {
    const auto width = static_cast<std::size_t>(f.width);
    const auto height = static_cast<std::size_t>(f.height);
    const std::size_t channels = format == CELFLIP_RGBA32 ? 4 : 3;
    const auto stride = static_cast<std::size_t>(celflip::bmp_stride(f.width));
    out.resize(width * height * channels);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* src = f.pixels.data() + (height - 1 - y) * stride;
        std::uint8_t* dst = out.data() + y * width * channels;
        for (std::size_t x = 0; x < width; ++x, src += 3, dst += channels) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (channels == 4) dst[3] = alpha ? alpha[y * width + x] : 0xFF;
        }
    }
}

// Hands out the palette values of an indexed frame; false when the frame is
// not one (a mask plane, no palette values, or a palette that changes by row).
bool fill_indexed(celflip_decoder* d, const celflip::frame_view& f, bool has_mask,
                  celflip_frame* frame) {
    if (has_mask || !f.source.palette) return false;
    const celflip::bytes values = celflip::frame_values(f, d->values);
    if (values.empty()) return false;
    celflip::pack_palette(*f.source.palette, d->palette);
    frame->pixels = values.data();
    frame->size = values.size();
    frame->stride = static_cast<std::size_t>(f.width);
    frame->palette = d->palette.data();
    frame->palette_size = f.source.palette_size;
    return true;
}

celflip_status fill_frame(celflip_decoder* d, const celflip::frame_view& f, celflip_frame* frame) {
    celflip_pixel_format format = d->options.format;
    const bool has_mask = f.masking == celflip::masking_has_mask && !f.mask.empty();
    if (has_mask) expand_mask(f, d->mask);
    *frame = celflip_frame{};
    frame->has_alpha = celflip::frame_has_alpha(f) ? 1 : 0;
    if (format == CELFLIP_INDEXED8 && !fill_indexed(d, f, has_mask, frame))
        format = frame->has_alpha ? CELFLIP_RGBA32 : CELFLIP_RGB24;
    frame->number = f.number;
    frame->width = f.width;
    frame->height = f.height;
    frame->format = format;
    if (format == CELFLIP_BGR24_BOTTOM_UP) {
        frame->pixels = f.pixels.data();
        frame->size = f.pixels.size();
        frame->stride = static_cast<std::size_t>(celflip::bmp_stride(f.width));
    } else if (format != CELFLIP_INDEXED8) {
        const std::uint8_t* alpha = nullptr;
        if (format == CELFLIP_RGBA32 && frame->has_alpha) {
            celflip::frame_alpha(f, has_mask ? celflip::bytes{d->mask} : celflip::bytes{},
                                 d->values, d->alpha);
            alpha = d->alpha.data();
        }
        convert_pixels(f, format, alpha, d->pixels);
        frame->pixels = d->pixels.data();
        frame->size = d->pixels.size();
        frame->stride = static_cast<std::size_t>(f.width) * (format == CELFLIP_RGBA32 ? 4 : 3);
    }
    frame->delay_jiffies = f.jiffies;
    frame->aspect_x = f.aspect_x;
    frame->aspect_y = f.aspect_y;
    if (f.masking == celflip::masking_transparent_colour) {
        frame->has_transparent_colour = 1;
        frame->transparent_index = f.transparent_colour;
        frame->transparent_rgb[0] = static_cast<std::uint8_t>(f.transparent_rgb.r);
        frame->transparent_rgb[1] = static_cast<std::uint8_t>(f.transparent_rgb.g);
        frame->transparent_rgb[2] = static_cast<std::uint8_t>(f.transparent_rgb.b);
    }
    frame->mask = has_mask ? d->mask.data() : nullptr;
    frame->fault = status_of(f.fault);
    return CELFLIP_OK;
}

} // namespace

extern "C" {

const char* celflip_status_string(celflip_status status) {
    switch (status) {
    case CELFLIP_OK:
        return "ok";
    case CELFLIP_END:
        return "no more frames";
    case CELFLIP_ENDED_EARLY:
        return "input ended early";
    case CELFLIP_UNSUPPORTED:
        return "unsupported";
    case CELFLIP_MALFORMED:
        return "malformed";
    case CELFLIP_OUT_OF_MEMORY:
        return "out of memory";
    case CELFLIP_INVALID_ARGUMENT:
        return "invalid argument";
    case CELFLIP_WRITE_FAILED:
        return "write failed";
    }
    return "unknown status";
}

void celflip_options_init(celflip_options* options) {
    if (!options) return;
    *options = celflip_options{};
    options->format = CELFLIP_RGB24;
    options->max_buffer_bytes = default_max_buffer_bytes;
}

celflip_status celflip_open(const uint8_t* data, size_t size, const celflip_options* options,
                            celflip_decoder** decoder) {
    if (!decoder) return CELFLIP_INVALID_ARGUMENT;
    *decoder = nullptr;
    if (!data && size > 0) return CELFLIP_INVALID_ARGUMENT;
    celflip_options chosen;
    celflip_options_init(&chosen);
    if (options) chosen = *options;
    if (!known_format(chosen) || chosen.max_buffer_bytes < 0 || chosen.max_frames < 0)
        return CELFLIP_INVALID_ARGUMENT;
    try {
        // Owned here until it is handed out: a conversion that cannot start
        // for want of memory must not leave it behind.
        auto owned = std::make_unique<celflip_decoder>();
        celflip_decoder* d = owned.get();
        d->options = chosen;
        if (chosen.report) {
            d->out.sink = pass_line;
            d->out.context = d;
        }
        const celflip::bytes input{data, size};
        d->texts = celflip::find_text_chunks(input);
        celflip::start_conversion(d->conversion, input,
                                  {std::min(chosen.max_buffer_bytes, host_max_buffer_bytes)},
                                  d->out);
        *decoder = owned.release();
        return CELFLIP_OK;
    } catch (const std::bad_alloc&) {
        return CELFLIP_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return CELFLIP_OUT_OF_MEMORY;
    }
}

void celflip_close(celflip_decoder* decoder) {
    delete decoder;
}

celflip_status celflip_next_frame(celflip_decoder* d, celflip_frame* frame) {
    if (!d || !frame) return CELFLIP_INVALID_ARGUMENT;
    if (d->stopped != CELFLIP_OK) return d->stopped;
    if (d->options.max_frames > 0 && d->handed_out >= d->options.max_frames) return CELFLIP_END;
    try {
        celflip::frame_view view;
        if (!celflip::next_frame(d->conversion, view)) {
            d->stopped = CELFLIP_END;
            return CELFLIP_END;
        }
        ++d->handed_out;
        return fill_frame(d, view, frame);
    } catch (const std::bad_alloc&) {
        d->stopped = CELFLIP_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        d->stopped = CELFLIP_OUT_OF_MEMORY;
    }
    return d->stopped;
}

celflip_status celflip_worst_fault(const celflip_decoder* d) {
    if (!d) return CELFLIP_INVALID_ARGUMENT;
    if (d->stopped == CELFLIP_OUT_OF_MEMORY) return CELFLIP_OUT_OF_MEMORY;
    return status_of(d->conversion.state.faults.worst);
}

size_t celflip_text_count(const celflip_decoder* d) {
    return d ? d->texts.size() : 0;
}

celflip_status celflip_text_at(const celflip_decoder* d, size_t index, celflip_text* text) {
    if (!d || !text || index >= d->texts.size()) return CELFLIP_INVALID_ARGUMENT;
    const celflip::text_chunk& t = d->texts[index];
    std::memcpy(text->id, t.id.c, 4);
    text->data = t.data.data();
    text->size = t.data.size();
    return CELFLIP_OK;
}

} // extern "C"
