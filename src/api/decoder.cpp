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

#include "api/decoder.h"
#include "celflip/celflip.h"
#include "convert/convert.h"
#include "core/big_buffer.h"
#include "core/image.h"
#include "iff/formats.h"
#include "iff/group.h"
#include "iff/texts.h"

namespace {

using celflip::default_max_buffer_bytes;
// The largest limit the host can honour without a size wrapping around: a
// frame in RGBA is 4/3 of its BMP pixel array, and every size must fit in a
// size_t (32 bits on some hosts, where 2^31 - 1 still does).
constexpr std::int64_t host_max_buffer_bytes =
    std::max(default_max_buffer_bytes,
             static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() / 4));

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

celflip::pixel_format layout_of(celflip_pixel_format format) {
    switch (format) {
    case CELFLIP_RGB24:
        return celflip::pixel_format::rgb;
    case CELFLIP_RGBA32:
        return celflip::pixel_format::rgba;
    case CELFLIP_INDEXED8:
        return celflip::pixel_format::indexes;
    case CELFLIP_BGR24_BOTTOM_UP:
        break;
    }
    return celflip::pixel_format::bgr;
}

celflip_pixel_format format_of(celflip::pixel_format layout) {
    switch (layout) {
    case celflip::pixel_format::rgb:
        return CELFLIP_RGB24;
    case celflip::pixel_format::rgba:
        return CELFLIP_RGBA32;
    case celflip::pixel_format::indexes:
        return CELFLIP_INDEXED8;
    case celflip::pixel_format::bgr:
        break;
    }
    return CELFLIP_BGR24_BOTTOM_UP;
}

// Spreads the mask plane's bits into one byte a pixel, rows top-down.
void expand_mask(const celflip::frame_view& f, std::vector<std::uint8_t>& out) {
    const auto width = static_cast<std::size_t>(f.image.width);
    const auto height = static_cast<std::size_t>(f.image.height);
    const auto rb = static_cast<std::size_t>(celflip::row_bytes(f.image.width));
    out.assign(width * height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * rb + x / 8;
            const bool set = at < f.mask.size() && (f.mask[at] & (0x80 >> (x % 8))) != 0;
            out[y * width + x] = set ? 0xFF : 0x00;
        }
}

celflip_status fill_frame(celflip_decoder* d, const celflip::frame_view& f, celflip_frame* frame) {
    const celflip::frame_image& image = f.image;
    const bool has_mask = f.masking == celflip::masking_has_mask && !f.mask.empty();
    if (has_mask) expand_mask(f, d->mask);
    *frame = celflip_frame{};
    frame->number = f.number;
    frame->width = image.width;
    frame->height = image.height;
    frame->format = format_of(image.format);
    // The rows as they lie in memory: bottom-up for the BMP layout.
    frame->pixels = image.storage.data();
    frame->size = image.storage.size();
    frame->stride = static_cast<std::size_t>(
        celflip::row_stride(image.format, image.width > 0 ? image.width : 0));
    frame->has_alpha = image.has_alpha ? 1 : 0;
    if (image.format == celflip::pixel_format::indexes) {
        frame->palette = image.palette.data(); // all 256 entries lie there
        frame->palette_size = static_cast<std::int32_t>(image.palette.size() / 3);
    }
    frame->delay_jiffies = f.jiffies;
    frame->aspect_x = f.aspect_x;
    frame->aspect_y = f.aspect_y;
    if (f.masking == celflip::masking_transparent_colour) {
        frame->has_transparent_colour = 1;
        frame->transparent_index = f.transparent_colour;
        frame->transparent_rgb[0] = celflip::clamp_component(f.transparent_rgb.r);
        frame->transparent_rgb[1] = celflip::clamp_component(f.transparent_rgb.g);
        frame->transparent_rgb[2] = celflip::clamp_component(f.transparent_rgb.b);
    }
    frame->mask = has_mask ? d->mask.data() : nullptr;
    frame->fault = celflip::status_of(f.fault);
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
    case CELFLIP_CANCELLED:
        return "cancelled";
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
        d->conversion.state.stop_requested = &d->cancelled;
        celflip::start_conversion(
            d->conversion, input,
            {std::min(chosen.max_buffer_bytes, host_max_buffer_bytes), layout_of(chosen.format)},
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
            d->stopped = d->conversion.stopped ? CELFLIP_CANCELLED : CELFLIP_END;
            return d->stopped;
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

void celflip_cancel(celflip_decoder* d) {
    if (d) d->cancelled.store(true, std::memory_order_relaxed);
}

int celflip_probe(const uint8_t* data, size_t size) {
    if (!data) return 0;
    return celflip::opens_iff_file({data, size}) ? 1 : 0;
}

celflip_status celflip_worst_fault(const celflip_decoder* d) {
    if (!d) return CELFLIP_INVALID_ARGUMENT;
    if (d->stopped == CELFLIP_OUT_OF_MEMORY) return CELFLIP_OUT_OF_MEMORY;
    return celflip::status_of(d->conversion.state.faults.worst);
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
