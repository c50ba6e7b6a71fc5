#pragma once
// Frames in memory. A frame is drawn once, straight into the layout its
// caller asked for:
//   bgr      the pixel array of a bottom-up 24-bit BMP: blue, green, red,
//            rows bottom-up, each padded to a multiple of 4 bytes, so that a
//            BMP file is its header and these bytes as they stand
//   rgb      red, green, blue; rows top-down, 3 * width bytes each
//   rgba     red, green, blue, alpha (0 transparent, 255 opaque); top-down
//   indexes  one palette index a pixel; rows top-down, width bytes each
// Row y (0 = top) starts at first_row + y * stride, the stride being negative
// for the bottom-up BMP array. The renderer and the decoders that draw
// straight into pixels write through a pixel_target; what was drawn is
// handed on as a frame_image, which the outputs read.
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/geometry.h"

namespace celflip {

enum class pixel_format : std::uint8_t { bgr, rgb, rgba, indexes };

constexpr std::size_t bytes_a_pixel(pixel_format format) {
    return format == pixel_format::rgba ? 4 : format == pixel_format::indexes ? 1 : 3;
}

// Bytes from the start of one stored row to the next.
constexpr std::int64_t row_stride(pixel_format format, std::int64_t width) {
    return format == pixel_format::bgr ? bmp_stride(width)
                                       : width * static_cast<std::int64_t>(bytes_a_pixel(format));
}

// Bytes of a whole frame of the geometry in the layout.
constexpr std::int64_t frame_bytes(pixel_format format, const picture_geometry& g) {
    return row_stride(format, g.width) * g.height;
}

// Colours packed as they are stored: the bytes of a pixel in memory order in
// a little-endian word (blue in the low byte for bgr, red for rgb and rgba;
// alpha in the high byte for rgba).
struct colour_packing {
    unsigned red_shift = 16, blue_shift = 0;
    std::uint32_t opaque = 0; // the alpha bits of an opaque pixel

    constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
        return ((r & 0xFF) << red_shift) | ((g & 0xFF) << 8) | ((b & 0xFF) << blue_shift) | opaque;
    }
};

constexpr colour_packing packing_of(pixel_format format) {
    if (format == pixel_format::bgr) return {16, 0, 0};
    return {0, 16, format == pixel_format::rgba ? 0xFF000000u : 0u};
}

inline constexpr std::uint32_t alpha_bits = 0xFF000000u;
inline constexpr int alpha_channel = 3; // channels: red, green, blue, alpha

// Where a frame is drawn: rows of `width` pixels from first_row, `stride`
// bytes apart, laid out as `format`. Made over a buffer by make_target,
// which checks that every row lies inside it; code that writes pixel (x, y)
// with x < width and y < height then stays inside.
struct pixel_target {
    std::uint8_t* first_row = nullptr;
    std::ptrdiff_t stride = 0;
    pixel_format format = pixel_format::bgr;
    std::int32_t width = 0, height = 0;

    std::uint8_t* row(std::int64_t y) const { return first_row + y * stride; }
    std::uint8_t* at(std::int64_t x, std::int64_t y) const {
        return row(y) + x * static_cast<std::int64_t>(bytes_a_pixel(format));
    }
    // Stores a colour (opaque in rgba); an indexes target takes no colour.
    void put(std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        std::uint8_t* p = at(x, y);
        switch (format) {
        case pixel_format::bgr:
            p[0] = b, p[1] = g, p[2] = r;
            break;
        case pixel_format::rgba:
            p[3] = 0xFF;
            [[fallthrough]];
        case pixel_format::rgb:
            p[0] = r, p[1] = g, p[2] = b;
            break;
        case pixel_format::indexes:
            break;
        }
    }
    // Sets a pixel's alpha; only an rgba target keeps it.
    void put_alpha(std::int64_t x, std::int64_t y, std::uint8_t a) const {
        if (format == pixel_format::rgba) at(x, y)[3] = a;
    }
    // Sets one channel (0 red, 1 green, 2 blue, 3 alpha) of a colour pixel; a
    // channel the layout does not keep is dropped.
    void put_channel(std::int64_t x, std::int64_t y, int channel, std::uint8_t v) const {
        if (format == pixel_format::indexes) return;
        if (channel == alpha_channel) return put_alpha(x, y, v);
        at(x, y)[format == pixel_format::bgr ? 2 - channel : channel] = v;
    }
    void put_index(std::int64_t x, std::int64_t y, std::uint8_t index) const {
        if (format == pixel_format::indexes) row(y)[x] = index;
    }
};

// A target laid out as `format` over `buffer` for a picture of the geometry,
// or an empty one (width and height 0) when the buffer does not hold it.
inline pixel_target make_target(mutable_bytes buffer, pixel_format format,
                                const picture_geometry& g) {
    const std::int64_t stride = row_stride(format, g.width);
    if (static_cast<std::uint64_t>(stride * g.height) > buffer.size()) return {};
    pixel_target t;
    t.format = format;
    t.width = g.width;
    t.height = g.height;
    if (format == pixel_format::bgr && g.height > 0) {
        t.first_row = buffer.data() + (g.height - 1) * stride;
        t.stride = -static_cast<std::ptrdiff_t>(stride);
    } else {
        t.first_row = buffer.data();
        t.stride = static_cast<std::ptrdiff_t>(stride);
    }
    return t;
}

// A drawn frame as the outputs read it: rows as in a pixel_target (`storage`
// holds all of them, in memory order), and for indexes the palette they
// refer to, 3 bytes an entry, with the entry drawn transparent (-1: none).
// An rgba frame without alpha (has_alpha false) is opaque everywhere.
struct frame_image {
    std::int32_t width = 0, height = 0;
    pixel_format format = pixel_format::bgr;
    const std::uint8_t* first_row = nullptr;
    std::ptrdiff_t stride = 0;
    bytes storage;
    bytes palette;
    std::int32_t transparent_index = -1;
    bool has_alpha = false;

    const std::uint8_t* row(std::int64_t y) const { return first_row + y * stride; }
};

} // namespace celflip
