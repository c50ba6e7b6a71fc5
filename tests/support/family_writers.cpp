/*
 * Writes the fixture bytes of picture families outside plain ILBM. These are Maya FOR4 CIMG files
 * with tiled RGBA that may be run-length packed, CD-i IMAG files with CLUT, RL7 or DYUV pixel
 * data, and RGFX files in a range of pixel layouts with optional zlib packing. Each writer builds
 * a chunk's data with big-endian put_be16 and put_be32 calls and hands it to chunk, chunk4, form
 * or for4 to wrap. maya_file drives maya_tile and tbhd_data, and cdi_file places ihdr_data and
 * plte_data around a caller-supplied IDAT. rgfx_file combines rghd_data with a caller-supplied
 * body, packed by zlib_pack when compression is 2.
 */
#include "support/family_writers.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include <zlib.h>

namespace fixture {
namespace {

std::uint8_t hi(std::uint16_t v) {
    // The high byte of a 16-bit channel, used wherever a format stores 8 bits a channel.
    return static_cast<std::uint8_t>(v >> 8);
}

// The channels of a Maya pixel in stored order: A B G R, or B G R.
std::vector<std::uint16_t> maya_channels(const rgba16& p, bool alpha) {
    // Alpha comes first when present, and red is always last.
    if (alpha) return {p.a, p.b, p.g, p.r};
    return {p.b, p.g, p.r};
}

std::size_t padded4(std::size_t n) {
    // Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
    return (n + 3) / 4 * 4;
}

} // namespace

byte_vec chunk4(std::string_view id, std::span<const std::uint8_t> data) {
    // An id shorter than four bytes is padded with spaces, and a longer one is cut to four by the
    // resize below.
    byte_vec out(id.begin(), id.end());
    out.resize(4, ' ');
    // The size field holds the unpadded length, while the chunk itself is padded with zeros to a
    // multiple of four: 5 data bytes give a 16-byte chunk whose size field reads 5.
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    append(out, data);
    out.resize(8 + padded4(data.size()), 0);
    return out;
}

byte_vec for4(std::string_view type, const std::vector<byte_vec>& chunks) {
    byte_vec inner(type.begin(), type.end());
    inner.resize(4, ' ');
    for (const auto& c : chunks) append(inner, c);
    byte_vec out{'F', 'O', 'R', '4'};
    // The FOR4 size counts the type and every chunk, but not the 8-byte FOR4 header.
    put_be32(out, static_cast<std::uint32_t>(inner.size()));
    append(out, inner);
    return out;
}

byte_vec maya_rle(std::span<const std::uint8_t> plane) {
    byte_vec out;
    std::size_t i = 0;
    while (i < plane.size()) {
        std::size_t run = 1;
        while (i + run < plane.size() && run < 128 && plane[i + run] == plane[i]) ++run;
        if (run >= 2) {
            // Runs of 2 to 128 bytes become 0x80 | (run - 1) followed by the repeated byte.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.push_back(plane[i]);
            i += run;
            continue;
        }
        // A literal up to the next run of 2 or the 128-byte limit.
        std::size_t n = 1;
        // A literal grows until a repeated pair starts, the data ends or it reaches 128 bytes: A A
        // A B C gives 0x82 A, then 0x01 B C.
        while (i + n < plane.size() && n < 128 &&
               !(i + n + 1 < plane.size() && plane[i + n] == plane[i + n + 1]))
            ++n;
        // The literal's count is stored minus one, followed by the bytes themselves.
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), plane.begin() + static_cast<std::ptrdiff_t>(i),
                   plane.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return out;
}

byte_vec maya_tile(int width, int height, const std::vector<rgba16>& pixels, int x0, int y0, int x1,
                   int y1, const maya_options& o, bool& packed) {
    // Tile bounds are inclusive, so x0 0 and x1 31 make a 32-wide tile.
    const int tw = x1 - x0 + 1, th = y1 - y0 + 1;
    const std::size_t channels = o.alpha ? 4 : 3;
    // The tile's pixels in stored order: rows from the bottom.
    std::vector<rgba16> stored;
    for (int r = 0; r < th; ++r)
        for (int x = 0; x < tw; ++x)
            stored.push_back(pixels.at(static_cast<std::size_t>(height - 1 - (y0 + r)) * width +
                                       static_cast<std::size_t>(x0 + x)));
    byte_vec raw;
    for (const rgba16& p : stored)
        for (std::uint16_t v : maya_channels(p, o.alpha)) {
            // Unpacked data interleaves the channels pixel by pixel, two bytes each when wide,
            // otherwise only the high byte.
            if (o.wide)
                put_be16(raw, v);
            else
                raw.push_back(hi(v));
        }
    byte_vec rle;
    // Packed data splits into one plane per channel, followed by a second set of low-byte planes
    // when wide: with alpha and wide that makes 8 planes, the first 4 of them high bytes.
    const int planes = static_cast<int>(channels) * (o.wide ? 2 : 1);
    for (int p = 0; p < planes; ++p) {
        const std::size_t c = static_cast<std::size_t>(p) % channels;
        const bool high = p < static_cast<int>(channels);
        byte_vec plane;
        for (const rgba16& px : stored) {
            const std::uint16_t v = maya_channels(px, o.alpha)[c];
            // Each plane is packed on its own with maya_rle.
            plane.push_back(!o.wide || high ? hi(v) : static_cast<std::uint8_t>(v));
        }
        append(rle, maya_rle(plane));
    }
    byte_vec out;
    // The four inclusive bounds are written as 16-bit values ahead of the pixels.
    put_be16(out, static_cast<std::uint32_t>(x0));
    put_be16(out, static_cast<std::uint32_t>(y0));
    put_be16(out, static_cast<std::uint32_t>(x1));
    put_be16(out, static_cast<std::uint32_t>(y1));
    // The tile is packed only when packing was requested and gives strictly fewer bytes than the
    // raw form; packed tells the caller which form was chosen.
    packed = o.packed && rle.size() < raw.size();
    append(out, packed ? rle : raw);
    return out;
}

byte_vec tbhd_data(int width, int height, std::uint32_t flags, int bytes_field, int tiles,
                   std::uint32_t compression, bool origin) {
    byte_vec d;
    // 24 bytes without the origin pair, 32 bytes with it.
    put_be32(d, static_cast<std::uint32_t>(width));
    put_be32(d, static_cast<std::uint32_t>(height));
    put_be16(d, 1); // pixel ratio 1:1
    put_be16(d, 1);
    put_be32(d, flags);
    put_be16(d, static_cast<std::uint32_t>(bytes_field));
    put_be16(d, static_cast<std::uint32_t>(tiles));
    put_be32(d, compression);
    if (origin) {
        put_be32(d, 0);
        put_be32(d, 0);
    }
    return d;
}

byte_vec maya_file(int width, int height, const std::vector<rgba16>& pixels, const maya_options& o,
                   int* packed_tiles) {
    std::vector<byte_vec> tiles;
    int packed = 0;
    // Tiles run row by row, left to right, each o.tile pixels square, and min clips the last ones:
    // 50 x 30 with tile 32 gives x ranges 0-31 and 32-49 in a single row of tiles.
    for (int y0 = 0; y0 < height; y0 += o.tile)
        for (int x0 = 0; x0 < width; x0 += o.tile) {
            bool p = false;
            tiles.push_back(chunk4("RGBA", maya_tile(width, height, pixels, x0, y0,
                                                     std::min(x0 + o.tile, width) - 1,
                                                     std::min(y0 + o.tile, height) - 1, o, p)));
            // Counts the tiles that came out packed, reported through packed_tiles when it is not
            // null.
            packed += p ? 1 : 0;
        }
    if (packed_tiles) *packed_tiles = packed;
    const std::uint32_t flags = o.alpha ? 0x3 : 0x1;
    // The TBHD compression field follows o.packed even when no tile ended up packed.
    return for4("CIMG", {chunk4("TBHD", tbhd_data(width, height, flags, o.wide ? 1 : 0,
                                                  static_cast<int>(tiles.size()), o.packed ? 1 : 0,
                                                  o.origin)),
                         chunk4("AUTH", byte_vec{'t', 'e', 's', 't'}), for4("TBMP", tiles)});
}

byte_vec ihdr_data(const cdi_picture& p) {
    // Row bytes round up to whole bytes: width 41 at depth 4 gives (164 + 7) / 8 = 21.
    const std::size_t row = (static_cast<std::size_t>(p.width) * p.depth + 7) / 8;
    byte_vec d;
    put_be16(d, static_cast<std::uint32_t>(p.width));
    // A negative line_size asks for the row length padded to four, which is 24 for the example
    // above.
    put_be16(d, static_cast<std::uint32_t>(p.line_size >= 0 ? p.line_size
                                                            : static_cast<int>(padded4(row))));
    put_be16(d, static_cast<std::uint32_t>(p.height));
    put_be16(d, static_cast<std::uint32_t>(p.model));
    put_be16(d, static_cast<std::uint32_t>(p.depth));
    // One flag byte and the three starting YUV bytes close the header.
    d.push_back(p.yuv_each_line ? 1 : 0);
    d.push_back(p.start.y);
    d.push_back(p.start.u);
    d.push_back(p.start.v);
    return d;
}

byte_vec plte_data(const std::vector<colour>& colours, int offset) {
    byte_vec d;
    // The offset and the entry count come as 16-bit words, then three bytes for each colour.
    put_be16(d, static_cast<std::uint32_t>(offset));
    put_be16(d, static_cast<std::uint32_t>(colours.size()));
    for (const colour& c : colours) d.insert(d.end(), {c.r, c.g, c.b});
    return d;
}

byte_vec cdi_file(const cdi_picture& p) {
    std::vector<byte_vec> chunks{chunk("IHDR", ihdr_data(p))};
    // IPAR is written only when both aspect values are non-zero, and its 22 bytes are zero apart
    // from the two aspect bytes.
    if (p.aspect_x && p.aspect_y) {
        byte_vec ipar(22, 0);
        ipar[5] = static_cast<std::uint8_t>(p.aspect_x);
        ipar[7] = static_cast<std::uint8_t>(p.aspect_y);
        chunks.push_back(chunk("IPAR", ipar));
    }
    if (!p.palette.empty()) chunks.push_back(chunk("PLTE", plte_data(p.palette, p.palette_offset)));
    // YUVS goes before or after IDAT as yuvs_first says, and is left out when empty.
    if (!p.yuvs.empty() && p.yuvs_first) chunks.push_back(chunk("YUVS", p.yuvs));
    chunks.push_back(chunk("IDAT", p.idat));
    if (!p.yuvs.empty() && !p.yuvs_first) chunks.push_back(chunk("YUVS", p.yuvs));
    return form("IMAG", chunks);
}

byte_vec cdi_clut_rows(const std::vector<std::uint8_t>& indexes, int width, int height, int depth,
                       std::uint8_t pad) {
    byte_vec out;
    for (int y = 0; y < height; ++y) {
        byte_vec row;
        for (int x = 0; x < width; ++x) {
            // at() throws std::out_of_range when indexes holds fewer than width * height entries.
            const std::uint8_t v = indexes.at(static_cast<std::size_t>(y) * width + x);
            if (depth == 8)
                row.push_back(v);
            else if (x % 2 == 0)
                row.push_back(static_cast<std::uint8_t>(v << 4));
            else
                row.back() |= v & 0xF;
        }
        // Each row is padded to a multiple of four with pad: width 5 at depth 4 gives 3 bytes,
        // padded to 4.
        row.resize(padded4(row.size()), pad);
        append(out, row);
    }
    return out;
}

byte_vec cdi_rl7(const std::vector<std::uint8_t>& indexes, int width, int height) {
    byte_vec out;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indexes.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            int n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
            if (n == 1) {
                // A lone pixel is written as its own byte.
                out.push_back(row[x]);
            } else {
                out.push_back(static_cast<std::uint8_t>(0x80 | row[x]));
                // A run is the value with the high bit set, followed by its length, or by 0 when
                // the run reaches the row's end. Row 3 3 3 5 gives 0x83 0x03 0x05, and row 5 7 7 7
                // gives 0x05 0x87 0x00.
                out.push_back(static_cast<std::uint8_t>(x + n == width ? 0 : n));
            }
            x += n;
        }
    }
    return out;
}

byte_vec cdi_dyuv(const std::vector<yuv>& wanted, int width, int height,
                  const std::vector<yuv>& starts, std::vector<yuv>* got) {
    static constexpr std::array<std::uint8_t, 16> table{0,   1,   4,   9,   16,  27,  44,  79,
                                                        128, 177, 212, 229, 240, 247, 252, 255};
    // The table entry that takes `from` nearest to `to`, modulo 256.
    auto nearest = [&](std::uint8_t from, std::uint8_t to) {
        int best = 0, best_error = 1 << 30;
        for (int i = 0; i < 16; ++i) {
            const int error =
                std::abs(static_cast<int>(static_cast<std::uint8_t>(from + table[i])) - to);
            if (error < best_error) best = i, best_error = error;
        }
        return best;
    };
    byte_vec out;
    if (got) got->assign(wanted.size(), yuv{});
    for (int y = 0; y < height; ++y) {
        // A single start value serves every row; otherwise starts holds one value per row, and
        // at() throws when it has too few.
        yuv v = starts.at(starts.size() == 1 ? 0 : static_cast<std::size_t>(y));
        byte_vec row;
        // Pixels go in pairs that share U and V, each pixel with its own Y step. An odd width
        // leaves the last pixel unencoded, and got keeps yuv{} for it.
        for (int x = 0; x + 1 < width; x += 2) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const yuv& a = wanted.at(at);
            const yuv& b = wanted.at(at + 1);
            const int du = nearest(v.u, a.u);
            const int dy1 = nearest(v.y, a.y);
            const int dv = nearest(v.v, a.v);
            v.u = static_cast<std::uint8_t>(v.u + table[du]);
            v.y = static_cast<std::uint8_t>(v.y + table[dy1]);
            v.v = static_cast<std::uint8_t>(v.v + table[dv]);
            // got receives the values rebuilt by the same table steps, which differ from wanted
            // wherever no step lands exactly.
            if (got) (*got)[at] = v;
            const int dy2 = nearest(v.y, b.y);
            v.y = static_cast<std::uint8_t>(v.y + table[dy2]);
            if (got) (*got)[at + 1] = v;
            // Each pair takes two bytes: the U index and the first Y index, then the V index and
            // the second Y index, one nibble each.
            row.push_back(static_cast<std::uint8_t>(du << 4 | dy1));
            row.push_back(static_cast<std::uint8_t>(dv << 4 | dy2));
        }
        // Two bytes a pair make width bytes a row for even widths, padded with zeros to a multiple
        // of four.
        row.resize(padded4(static_cast<std::size_t>(width)), 0);
        append(out, row);
    }
    return out;
}

std::uint32_t rgfx_pixel_bytes(std::uint32_t bitmap_type) {
    // The top two bits of the type are masked off, so flags kept there do not change the layout.
    switch (bitmap_type & 0x3FFFFFFF) {
    case rgfx_chunky8:
        return 1;
    case rgfx_rgb15:
    case rgfx_rgb16:
        return 2;
    case rgfx_rgb24:
        return 3;
    case rgfx_rgb32:
        return 4;
    case rgfx_rgb48:
        return 6;
    case rgfx_rgb64:
        return 8;
    case rgfx_rgb96:
        return 12;
    case rgfx_rgb128:
        return 16;
    default:
        throw std::invalid_argument("RGFX bitmap type without a layout");
    }
}

byte_vec rgfx_pixels(std::uint32_t bitmap_type, const std::vector<rgba16>& pixels) {
    // Inversion changes the stored alpha only in the layouts that carry an alpha channel: rgb32,
    // rgb64 and rgb128.
    const bool inverted = (bitmap_type & rgfx_inverted_alpha) != 0;
    byte_vec out;
    auto put_float = [&](std::uint16_t v) {
        // Each float is v / 65535, so 0xFFFF gives 1.0, written as the float's bit pattern in
        // big-endian order.
        put_be32(out, std::bit_cast<std::uint32_t>(v / 65535.0f));
    };
    for (const rgba16& p : pixels) {
        const std::uint16_t a = inverted ? static_cast<std::uint16_t>(0xFFFF - p.a) : p.a;
        // Keeps the top five bits of a channel: 0xFFFF gives 31.
        const auto five = [](std::uint16_t v) { return static_cast<std::uint32_t>(v >> 11); };
        switch (bitmap_type & 0x3FFFFFFF) {
        case rgfx_chunky8:
            // Chunky8 stores only the high byte of the red channel.
            out.push_back(hi(p.r));
            break;
        case rgfx_rgb24:
            out.insert(out.end(), {hi(p.r), hi(p.g), hi(p.b)});
            break;
        case rgfx_rgb32:
            out.insert(out.end(), {hi(a), hi(p.r), hi(p.g), hi(p.b)});
            break;
        case rgfx_rgb15:
        case rgfx_rgb16:
            put_be16(out,
                     (p.a >= 0x8000 && (bitmap_type & 0x3FFFFFFF) == rgfx_rgb16 ? 0x8000u : 0u) |
                         five(p.r) << 10 | five(p.g) << 5 | five(p.b));
            break;
        case rgfx_rgb48:
            put_be16(out, p.r), put_be16(out, p.g), put_be16(out, p.b);
            break;
        case rgfx_rgb64:
            put_be16(out, a), put_be16(out, p.r), put_be16(out, p.g), put_be16(out, p.b);
            break;
        case rgfx_rgb96:
            put_float(p.r), put_float(p.g), put_float(p.b);
            break;
        case rgfx_rgb128:
            put_float(a), put_float(p.r), put_float(p.g), put_float(p.b);
            break;
        default:
            throw std::invalid_argument("RGFX bitmap type without a layout");
        }
    }
    return out;
}

byte_vec zlib_pack(std::span<const std::uint8_t> data) {
    // compressBound gives the worst-case size, and the buffer then shrinks to what compress2
    // actually wrote at level 9.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    byte_vec out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib packing failed");
    out.resize(size);
    return out;
}

byte_vec rghd_data(const rgfx_picture& p) {
    const std::uint32_t layout = p.bitmap_type & 0x3FFFFFFF;
    // Planar8 and unknown layouts (for refusals) are written as one byte a pixel.
    const std::uint32_t pixel_bytes =
        layout == 0 || layout > rgfx_rgb128 ? 1 : rgfx_pixel_bytes(p.bitmap_type);
    byte_vec d;
    put_be32(d, 0); // left and top edge
    put_be32(d, 0);
    put_be32(d, static_cast<std::uint32_t>(p.width));
    put_be32(d, static_cast<std::uint32_t>(p.height));
    put_be32(d, static_cast<std::uint32_t>(p.width)); // page
    put_be32(d, static_cast<std::uint32_t>(p.height));
    // The depth is 8 for one-byte layouts and 24 for every wider one.
    put_be32(d, pixel_bytes == 1 ? 8 : 24); // depth
    put_be32(d, pixel_bytes * 8);           // bits a pixel
    // A negative bytes_per_line asks for width times pixel bytes, computed in 64 bits before the
    // cast.
    put_be32(d, static_cast<std::uint32_t>(p.bytes_per_line >= 0
                                               ? p.bytes_per_line
                                               : std::int64_t{p.width} * pixel_bytes));
    put_be32(d, p.compression);
    put_be32(d, p.x_aspect);
    put_be32(d, p.y_aspect);
    put_be32(d, p.bitmap_type);
    return d;
}

byte_vec rgfx_file(const rgfx_picture& p) {
    byte_vec rcol;
    // RCOL holds the transparency flag and index, then always 256 RGB entries, filled with
    // colour{} past the given colours.
    put_be32(rcol, p.transparent ? 1 : 0);
    put_be32(rcol, p.transparent_index);
    for (std::size_t i = 0; i < 256; ++i) {
        const colour c = i < p.colours.size() ? p.colours[i] : colour{};
        rcol.insert(rcol.end(), {c.r, c.g, c.b});
    }
    byte_vec rscm;
    put_be32(rscm, (p.bitmap_type & 0x3FFFFFFF) == rgfx_chunky8 ? 0 : 0xFFFFFFFF);
    put_be32(rscm, 0xFFFFFFFF);
    put_be32(rscm, 0xFFFFFFFF);
    byte_vec rbod;
    // Compression 2 puts the body's unpacked length before the packed bytes, and any other value
    // keeps the body as given.
    if (p.compression == 2) {
        put_be32(rbod, static_cast<std::uint32_t>(p.body.size()));
        append(rbod, zlib_pack(p.body));
    } else {
        rbod = p.body;
    }
    // RDIP and RFLG hold only zero bytes and are kept as whole chunks so their sizes can be
    // subtracted below.
    const byte_vec rdip = chunk("RDIP", byte_vec(4, 0)), rflg = chunk("RFLG", byte_vec(8, 0));
    byte_vec f = form("RGFX", {chunk("RGHD", rghd_data(p)), chunk("RSCM", rscm), rdip,
                               chunk("RCOL", rcol), rflg, chunk("RBOD", rbod)});
    if (p.sview5_form_size) {
        // The rewritten FORM size leaves out the RDIP and RFLG chunks, headers included, while the
        // file still holds them.
        const std::uint32_t size =
            static_cast<std::uint32_t>(f.size() - 8 - rdip.size() - rflg.size());
        // Written big-endian over bytes 4 to 7, the FORM size field.
        f[4] = static_cast<std::uint8_t>(size >> 24), f[5] = static_cast<std::uint8_t>(size >> 16);
        f[6] = static_cast<std::uint8_t>(size >> 8), f[7] = static_cast<std::uint8_t>(size);
    }
    return f;
}

} // namespace fixture
