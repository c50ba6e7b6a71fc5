// The first frame, shown and shrunk.
#include "thumbnail/thumbnail.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

namespace celflip::thumbnail {
namespace {

constexpr int channels = 4;
// Any thumbnail alpha byte other than this marks the picture as having alpha.
constexpr std::uint8_t opaque = 255;

// Report lines that name a fault begin so (the library words them as the
// command line prints them).
bool names_fault(std::string_view line) {
    // Matches by prefix and case, so a line that quotes one of these words later in its text is
    // not counted.
    for (const std::string_view start :
         {"Input ended early", "Malformed", "No picture found", "Unsupported",
          "Unknown compression", "--> input ended early", "--> malformed", "--> unsupported"})
        if (line.starts_with(start)) return true;
    return false;
}

// Report callback whose context is the caller's failure string: once that string holds a line,
// later lines are ignored, and lines naming no fault never go in.
void keep_first_fault(void* context, const char* line, std::size_t length) {
    auto& failure = *static_cast<std::string*>(context);
    const std::string_view text(line, length);
    if (!failure.empty() || !names_fault(text)) return;
    // A chunk ID in the line may hold any byte: only printable ones go on.
    // Nothing may be thrown back into the library through its callback.
    try {
        for (const char c : text) failure += c >= ' ' && c <= '~' ? c : '?';
    } catch (const std::bad_alloc&) {
        // A half-copied line is dropped, so failure stays empty rather than holding a truncated
        // line.
        failure.clear();
    }
}

struct decoder_closer {
    void operator()(celflip_decoder* d) const { celflip_close(d); }
};

} // namespace

celflip_status make_thumbnail(const std::uint8_t* data, std::size_t size, std::int32_t max_side,
                              std::int64_t max_buffer, picture& out, std::string& failure) {
    failure.clear();
    celflip_options options;
    celflip_options_init(&options);
    options.format = CELFLIP_RGBA32;
    options.max_buffer_bytes = max_buffer;
    // Only the first frame is drawn, so the decoder need not go further.
    options.max_frames = 1;
    options.report = keep_first_fault;
    options.report_context = &failure;
    celflip_decoder* opened = nullptr;
    const celflip_status open_status = celflip_open(data, size, &options, &opened);
    if (open_status != CELFLIP_OK) return open_status;
    // Owned only after a successful open; from here every return closes the decoder.
    const std::unique_ptr<celflip_decoder, decoder_closer> decoder(opened);

    celflip_frame frame;
    const celflip_status next = celflip_next_frame(decoder.get(), &frame);
    // No frame at all: the worst fault met says why, and END is returned only when there was none.
    if (next == CELFLIP_END) {
        const celflip_status worst = celflip_worst_fault(decoder.get());
        return worst == CELFLIP_OK ? CELFLIP_END : worst;
    }
    if (next != CELFLIP_OK) return next;
    // box_shrink reads four bytes per pixel, so any other layout is refused.
    if (frame.format != CELFLIP_RGBA32) return CELFLIP_INVALID_ARGUMENT;

    const extent size_shown =
        thumbnail_extent(frame.width, frame.height, frame.aspect_x, frame.aspect_y, max_side);
    try {
        out.rgba = box_shrink({frame.pixels, frame.width, frame.height, frame.stride}, size_shown);
    } catch (const std::bad_alloc&) {
        return CELFLIP_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return CELFLIP_OUT_OF_MEMORY;
    }
    // Empty when the extent is zero or exceeds the frame, or when the stride is too short for the
    // width.
    if (out.rgba.empty()) return CELFLIP_INVALID_ARGUMENT;
    out.size = size_shown;
    out.fault = frame.fault;
    out.has_alpha = false;
    // Checks bytes 3, 7, 11 and on, and stops at the first that is not 255.
    for (std::size_t i = channels - 1; i < out.rgba.size() && !out.has_alpha; i += channels)
        out.has_alpha = out.rgba[i] != opaque;
    return CELFLIP_OK;
}

celflip_status write_png(const picture& p, celflip_write_fn write, void* context) {
    celflip_frame frame{};
    frame.width = p.size.width;
    frame.height = p.size.height;
    frame.format = CELFLIP_RGBA32;
    // The thumbnail's rows are packed, so the stride is just the width times four bytes.
    frame.stride = static_cast<std::size_t>(p.size.width) * channels;
    frame.pixels = p.rgba.data();
    frame.size = p.rgba.size();
    frame.has_alpha = p.has_alpha ? 1 : 0;
    // Square pixels now (the aspect is drawn), no palette, no texts.
    return celflip_write_png(nullptr, &frame, write, context);
}

} // namespace celflip::thumbnail
