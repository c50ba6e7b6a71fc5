// Maya IFF tiles. A FOR4 CIMG holds a TBHD (iff/formats.h) and a FOR4 TBMP of
// RGBA chunks, one a tile; chunks are padded to a multiple of 4 bytes.
//
// RGBA  UWORD x0, y0, x1, y1: the tile's corners, inclusive, rows counted
//       from the bottom of the picture; then its pixels, rows from the
//       bottom up, each pixel's channels in reverse order (A B G R, or B G R),
//       16-bit channels big-endian.
// A tile is packed only when its data is smaller than its raw pixels; TBHD
// names the method. Run-length packing (method 1) stores one stream per byte
// plane: A, B, G, R (or B, G, R), and for 16-bit channels first the high
// bytes of every channel in that order, then the low bytes. Each stream
// decodes to exactly the tile's width * height bytes, in the raw rows' order:
// a byte h gives count = (h & 0x7F) + 1; with the top bit clear, count bytes
// follow literally; with it set, the next byte is repeated count times.
#include "decode/maya.h"

#include <cstddef>

#include "iff/formats.h"

namespace celflip {
namespace {

constexpr std::uint8_t run_bit = 0x80, count_mask = 0x7F;

// The channel (0 red .. 3 alpha) stored at position i of a pixel: reversed.
int stored_channel(int channels, int i) {
    return channels - 1 - i;
}

// Places the channels of the tile's pixels in the picture.
struct tile_writer {
    const pixel_target& picture;
    std::int64_t x0, y0, tile_width;

    // Channel `channel` of the tile's n-th pixel (rows from the bottom).
    void put(std::uint64_t n, int channel, std::uint8_t v) const {
        const std::int64_t x =
            x0 + static_cast<std::int64_t>(n % static_cast<std::uint64_t>(tile_width));
        const std::int64_t row =
            y0 + static_cast<std::int64_t>(n / static_cast<std::uint64_t>(tile_width));
        picture.put_channel(x, picture.height - 1 - row, channel, v);
    }
};

decode_status unpack_plane(bytes data, std::size_t& at, std::uint64_t count, int channel, bool kept,
                           const tile_writer& out) {
    std::uint64_t done = 0;
    while (done < count) {
        if (!has_bytes(data, at, 1)) return ended_early("RGBA tile ends inside a plane");
        const std::uint8_t h = u8_at(data, at++);
        const std::uint64_t n = (h & count_mask) + 1u;
        if (n > count - done) return malformed("RGBA tile run goes past its plane");
        if ((h & run_bit) != 0) {
            if (!has_bytes(data, at, 1)) return ended_early("RGBA tile ends inside a plane");
            const std::uint8_t v = u8_at(data, at++);
            if (kept)
                for (std::uint64_t i = 0; i < n; ++i) out.put(done + i, channel, v);
        } else {
            if (!has_bytes(data, at, static_cast<std::size_t>(n)))
                return ended_early("RGBA tile ends inside a plane");
            if (kept)
                for (std::uint64_t i = 0; i < n; ++i)
                    out.put(done + i, channel, u8_at(data, at + i));
            at += static_cast<std::size_t>(n);
        }
        done += n;
    }
    return decode_ok;
}

} // namespace

decode_status read_tbhd(bytes data, std::uint32_t size, maya_header& header) {
    header = {};
    if (data.size() < size) return ended_early("TBHD");
    if (size != tbhd_bytes && size != tbhd_bytes_with_origin)
        return malformed("TBHD is neither 24 nor 32 bytes");
    maya_header& h = header;
    h.width = as_signed32(be32_at(data, tbhd_at_width));
    h.height = as_signed32(be32_at(data, tbhd_at_height));
    h.flags = be32_at(data, tbhd_at_flags);
    h.tiles = be16_at(data, tbhd_at_tiles);
    h.compression = be32_at(data, tbhd_at_compression);
    h.origin = size == tbhd_bytes_with_origin;
    const std::uint16_t bytes_field = be16_at(data, tbhd_at_bytes);
    h.channel_bytes = bytes_field == 0 ? 1 : 2;
    h.channels = (h.flags & tbhd_flag_rgb) == 0 ? 0 : (h.flags & tbhd_flag_alpha) != 0 ? 4 : 3;
    if (h.channels == 0)
        return unsupported("Maya picture without RGB channels (a depth map or alpha alone)");
    if (bytes_field > 1) return malformed("TBHD bytes a channel is neither 0 nor 1");
    if (h.width <= 0 || h.height <= 0) return malformed("TBHD width or height not positive");
    if (h.width > max_picture_side || h.height > max_picture_side)
        return unsupported("Maya picture wider or taller than 65535 pixels");
    return decode_ok;
}

maya_tile_result decode_maya_tile(bytes tile, std::uint32_t size, const maya_header& header,
                                  const pixel_target& picture) {
    if (!has_bytes(tile, 0, maya_tile_header_bytes) || size < maya_tile_header_bytes)
        return {size < maya_tile_header_bytes ? malformed("RGBA tile without its corners")
                                              : ended_early("RGBA tile without its corners")};
    const std::int64_t x0 = be16_at(tile, 0), y0 = be16_at(tile, 2);
    const std::int64_t x1 = be16_at(tile, 4), y1 = be16_at(tile, 6);
    if (x0 > x1 || y0 > y1) return {malformed("RGBA tile corners inverted")};
    if (x1 >= picture.width || y1 >= picture.height)
        return {malformed("RGBA tile outside the picture")};
    const tile_writer out{picture, x0, y0, x1 - x0 + 1};
    const std::uint64_t area =
        static_cast<std::uint64_t>(x1 - x0 + 1) * static_cast<std::uint64_t>(y1 - y0 + 1);
    const auto channels = static_cast<std::uint64_t>(header.channels);
    const auto channel_bytes = static_cast<std::uint64_t>(header.channel_bytes);
    const std::uint64_t raw = area * channels * channel_bytes;
    const bytes data = tile.subspan(maya_tile_header_bytes);
    const std::uint64_t stored = std::uint64_t{size} - maya_tile_header_bytes;

    if (stored >= raw) {
        const std::uint64_t pixel_bytes = channels * channel_bytes;
        std::size_t at = 0;
        for (std::uint64_t n = 0; n < area; ++n) {
            if (!has_bytes(data, at, static_cast<std::size_t>(pixel_bytes)))
                return {ended_early("RGBA tile ends inside its pixels")};
            for (int i = 0; i < header.channels; ++i) {
                out.put(n, stored_channel(header.channels, i), u8_at(data, at)); // the high byte
                at += static_cast<std::size_t>(channel_bytes);
            }
        }
        return {decode_ok};
    }
    switch (header.compression) {
    case maya_compression_rle:
        break;
    case maya_compression_none:
        return {malformed("RGBA tile shorter than its pixels"), true};
    case maya_compression_qrl:
    case maya_compression_qr4:
        return {unsupported("RGBA tile packed with QRL or QR4"), true};
    default:
        return {unsupported("RGBA tile packed with an unknown method"), true};
    }
    std::size_t at = 0;
    const int planes = header.channels * header.channel_bytes;
    for (int p = 0; p < planes; ++p) {
        const int position = p % header.channels;
        const bool high = p < header.channels; // low bytes are read past, not drawn
        const decode_status s =
            unpack_plane(data, at, area, stored_channel(header.channels, position), high, out);
        if (!s.ok()) return {s, true};
    }
    return {decode_ok, true};
}

} // namespace celflip
