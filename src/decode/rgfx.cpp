// RGFX: RGHD and RCOL (iff/formats.h), and the pixels of RBOD.
//
// RBOD holds height rows of width pixels, top-down, no padding (RGHD's
// BytesPerLine is not trusted: SView5 writes a wrong one for float ARGB);
// with compression 2 a longword of the unpacked length comes first, then a
// zlib stream. Pixels, big-endian:
//   Chunky8  palette index            Rgb15   u16 -RRRRRGGGGGBBBBB
//   Rgb24    R G B                    Rgb16   u16 ARRRRRGGGGGBBBBB (A dropped)
//   Rgb32    A R G B                  Rgb48   u16 R G B
//   Rgb64    u16 A R G B              Rgb96   float R G B (0.0 to 1.0)
//   Rgb128   float A R G B
// Alpha is taken only when the bitmap type marks it (HasAlpha, or
// HasInvAlpha for A stored as its maximum minus the alpha): graphics-card
// screens are ARGB with an A byte that means nothing.
#include "decode/rgfx.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "iff/formats.h"

namespace celflip {
namespace {

constexpr unsigned five_bit_mask = 0x1F;

std::uint8_t widen5(unsigned v) {
    v &= five_bit_mask;
    return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

std::uint8_t float_channel(std::uint32_t bits, bool inverted = false) {
    // The bits as an IEEE float (memcpy: Emscripten's library lacks std::bit_cast).
    static_assert(sizeof(float) == sizeof bits);
    float stored;
    std::memcpy(&stored, &bits, sizeof stored);
    const float v = inverted ? 1.0f - stored : stored;
    if (!(v > 0.0f)) return 0; // NaN too
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(std::lround(v * 255.0f));
}

struct argb {
    std::uint8_t a, r, g, b;
};

// An 8-bit alpha (or the high byte of a 16-bit one) stored inverted: the
// maximum minus the alpha.
std::uint8_t stored_alpha(std::uint8_t a, bool inverted) {
    return inverted ? static_cast<std::uint8_t>(255 - a) : a;
}

// The pixel at `p` of a layout of `type`, alpha 255 where it has none.
argb pixel_at(bytes row, std::size_t p, std::uint32_t type, bool inverted) {
    switch (type) {
    case rgfx_rgb24:
        return {255, row[p], row[p + 1], row[p + 2]};
    case rgfx_argb32:
        return {stored_alpha(row[p], inverted), row[p + 1], row[p + 2], row[p + 3]};
    case rgfx_rgb15:
    case rgfx_argb16: {
        const unsigned v = be16_at(row, p);
        return {255, widen5(v >> 10), widen5(v >> 5), widen5(v)};
    }
    case rgfx_rgb48:
        return {255, row[p], row[p + 2], row[p + 4]};
    case rgfx_argb64:
        return {stored_alpha(row[p], inverted), row[p + 2], row[p + 4], row[p + 6]};
    case rgfx_rgb96:
        return {255, float_channel(be32_at(row, p)), float_channel(be32_at(row, p + 4)),
                float_channel(be32_at(row, p + 8))};
    case rgfx_argb128:
        return {float_channel(be32_at(row, p), inverted), float_channel(be32_at(row, p + 4)),
                float_channel(be32_at(row, p + 8)), float_channel(be32_at(row, p + 12))};
    default:
        return {255, 0, 0, 0};
    }
}

} // namespace

const char* rgfx_type_name(std::uint32_t bitmap_type) {
    switch (bitmap_type & rgfx_type_mask) {
    case rgfx_planar8:
        return "Planar8";
    case rgfx_chunky8:
        return "Chunky8";
    case rgfx_rgb24:
        return "Rgb24";
    case rgfx_argb32:
        return "Rgb32";
    case rgfx_rgb15:
        return "Rgb15";
    case rgfx_argb16:
        return "Rgb16";
    case rgfx_rgb48:
        return "Rgb48";
    case rgfx_argb64:
        return "Rgb64";
    case rgfx_rgb96:
        return "Rgb96 (float)";
    case rgfx_argb128:
        return "Rgb128 (float)";
    default:
        return "unknown";
    }
}

std::uint32_t rgfx_pixel_bytes(std::uint32_t bitmap_type) {
    switch (bitmap_type & rgfx_type_mask) {
    case rgfx_chunky8:
        return 1;
    case rgfx_rgb15:
    case rgfx_argb16:
        return 2;
    case rgfx_rgb24:
        return 3;
    case rgfx_argb32:
        return 4;
    case rgfx_rgb48:
        return 6;
    case rgfx_argb64:
        return 8;
    case rgfx_rgb96:
        return 12;
    case rgfx_argb128:
        return 16;
    default:
        return 0;
    }
}

bool rgfx_has_alpha(std::uint32_t bitmap_type) {
    const std::uint32_t layout = bitmap_type & rgfx_type_mask;
    const bool a_field = layout == rgfx_argb32 || layout == rgfx_argb64 || layout == rgfx_argb128;
    return a_field && (bitmap_type & (rgfx_flag_alpha | rgfx_flag_inverted_alpha)) != 0;
}

decode_status read_rghd(bytes data, std::uint32_t size, rgfx_header& header) {
    header = {};
    if (data.size() < size) return ended_early("RGHD");
    if (size < rghd_bytes) return malformed("RGHD shorter than 52 bytes");
    rgfx_header& h = header;
    h.width = as_signed32(be32_at(data, rghd_at_width));
    h.height = as_signed32(be32_at(data, rghd_at_height));
    h.depth = be32_at(data, rghd_at_depth);
    h.pixel_bits = be32_at(data, rghd_at_pixel_bits);
    h.bytes_per_line = be32_at(data, rghd_at_bytes_per_line);
    h.compression = be32_at(data, rghd_at_compression);
    h.x_aspect = be32_at(data, rghd_at_x_aspect);
    h.y_aspect = be32_at(data, rghd_at_y_aspect);
    h.bitmap_type = be32_at(data, rghd_at_bitmap_type);
    if ((h.bitmap_type & rgfx_type_mask) == rgfx_planar8)
        return unsupported("RGFX Planar8 pixels (no sample to check their layout)");
    if (rgfx_pixel_bytes(h.bitmap_type) == 0) return unsupported("RGFX pixel layout unknown");
    if (h.compression == rgfx_compression_xpk)
        return unsupported("RGFX body packed with XPK (an Amiga library)");
    if (h.compression != rgfx_compression_none && h.compression != rgfx_compression_zlib)
        return unsupported("RGFX compression unknown");
    if (h.width <= 0 || h.height <= 0) return malformed("RGHD width or height not positive");
    if (h.width > max_picture_side || h.height > max_picture_side)
        return unsupported("RGFX picture wider or taller than 65535 pixels");
    return decode_ok;
}

bool read_rcol(bytes data, rgfx_palette& palette) {
    if (data.size() < rcol_bytes) return false;
    rgfx_palette p;
    for (std::size_t i = 0; i < p.colours.size(); ++i) {
        const std::size_t at = rcol_at_colours + 3 * i;
        p.colours[i] = {data[at], data[at + 1], data[at + 2]};
    }
    p.loaded = true;
    p.has_transparent = be32_at(data, rcol_at_transparent_flag) != 0;
    p.transparent_index = be32_at(data, rcol_at_transparent_index);
    palette = p;
    return true;
}

std::uint64_t rgfx_stride(const rgfx_header& h, std::uint64_t body_bytes) {
    const std::uint64_t stride =
        static_cast<std::uint64_t>(h.width) * rgfx_pixel_bytes(h.bitmap_type);
    const auto rows = static_cast<std::uint64_t>(h.height);
    if (h.bytes_per_line > stride && body_bytes == h.bytes_per_line * rows &&
        body_bytes != stride * rows)
        return h.bytes_per_line;
    return stride;
}

decode_status decode_rgfx_body(bytes body, const rgfx_header& h, const pixel_target& target) {
    const std::uint32_t type = h.bitmap_type & rgfx_type_mask;
    const std::uint32_t pixel_bytes = rgfx_pixel_bytes(h.bitmap_type);
    const bool chunky = type == rgfx_chunky8;
    if (pixel_bytes == 0 || chunky != (target.format == pixel_format::indexes))
        return malformed("frame not laid out for the RGFX pixels");
    const auto width = static_cast<std::size_t>(target.width);
    const bool with_alpha = rgfx_has_alpha(h.bitmap_type);
    const bool inverted = (h.bitmap_type & rgfx_flag_inverted_alpha) != 0;
    const std::uint64_t stride = rgfx_stride(h, body.size());
    const std::size_t row_bytes = width * pixel_bytes;
    for (std::int32_t y = 0; y < target.height; ++y) {
        const std::uint64_t row_at = static_cast<std::uint64_t>(y) * stride;
        if (row_at > body.size() || !has_bytes(body, static_cast<std::size_t>(row_at), row_bytes))
            return ended_early("RBOD holds fewer rows than the picture");
        const bytes row = body.subspan(static_cast<std::size_t>(row_at), row_bytes);
        if (chunky) {
            std::copy(row.begin(), row.end(), target.row(y));
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const argb c = pixel_at(row, x * pixel_bytes, type, inverted);
            const auto at = static_cast<std::int64_t>(x);
            target.put(at, y, c.r, c.g, c.b);
            if (with_alpha) target.put_alpha(at, y, c.a);
        }
    }
    return decode_ok;
}

} // namespace celflip
