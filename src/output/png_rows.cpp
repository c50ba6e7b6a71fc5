// PNG image data (IDAT contents): each row is turned into PNG's layout
// (palette indexes packed 1, 2, 4 or 8 to the bit; colours as R, G, B[, A]),
// preceded by its filter type byte and filtered against the row above (None,
// Up, or Paeth over whole pixels), and the filtered rows go through one zlib
// stream. Rows are filtered into a band of about 64 KiB before zlib sees
// them, so that memory stays small whatever the picture's size.
#include "output/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "output/png.h"

namespace celflip {
namespace {

// The two methods: zlib level and strategy, and the row filter.
constexpr int deflate_level = 6, runs_level = 1;
constexpr int window_bits = 15, memory_level = 8; // zlib's defaults, as libpng sets them
// The stream is raw deflate between a zlib header and an Adler-32 trailer
// made here: zlib's own Adler-32 goes a byte at a time, and was an eighth of
// the time of an animation's frames.
constexpr std::uint8_t zlib_method_deflate_32k = 0x78; // CM 8, CINFO 7
constexpr unsigned zlib_check_divisor = 31;
constexpr unsigned level_flag_fastest = 0, level_flag_default = 2;
constexpr std::uint32_t adler_base = 65521;
// Bytes summed before the sums must be reduced (zlib's NMAX), in blocks of
// adler_block, whose sums the compiler can vectorise.
constexpr std::size_t adler_block = 32, adler_run = 5552 / adler_block * adler_block;
constexpr std::uint8_t filter_none = 0, filter_up = 2, filter_paeth = 4;
constexpr std::size_t band_bytes = std::size_t{1} << 16;
// zlib counts in 32 bits: no more than this is handed to it at once.
constexpr std::size_t largest_piece = std::size_t{1} << 30;
constexpr std::size_t output_step = std::size_t{1} << 16;

std::uint8_t paeth(int left, int above, int above_left) {
    const int p = left + above - above_left;
    const int to_left = std::abs(p - left), to_above = std::abs(p - above),
              to_above_left = std::abs(p - above_left);
    if (to_left <= to_above && to_left <= to_above_left) return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(to_above <= to_above_left ? above : above_left);
}

std::uint32_t adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t size) {
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        std::size_t run = std::min(size, adler_run);
        size -= run;
        for (; run >= adler_block; run -= adler_block, p += adler_block) {
            std::uint32_t sum = 0, weighted = 0;
            for (std::size_t i = 0; i < adler_block; ++i) {
                sum += p[i];
                weighted += static_cast<std::uint32_t>(adler_block - i) * p[i];
            }
            b += a * static_cast<std::uint32_t>(adler_block) + weighted;
            a += sum;
        }
        for (; run > 0; --run) {
            a += *p++;
            b += a;
        }
        a %= adler_base;
        b %= adler_base;
    }
    return b << 16 | a;
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Whether the picture's rows are already in PNG's byte layout.
bool laid_out_as_png(const frame_image& image, png_colour colour, int depth) {
    if (colour == png_colour::indexed) return depth == 8;
    return image.format == (colour == png_colour::rgba ? pixel_format::rgba : pixel_format::rgb);
}

// Row y of the picture in PNG's byte layout, made in `out` unless the picture
// holds it already.
const std::uint8_t* lay_out_row(const frame_image& image, png_colour colour, std::int32_t y,
                                int depth, bool as_is, std::uint8_t* out, std::size_t row_bytes) {
    const std::uint8_t* in = image.row(y);
    if (as_is) return in;
    const auto width = static_cast<std::size_t>(image.width);
    if (colour == png_colour::indexed) {
        // The leftmost pixel in the most significant bits.
        const auto bits = static_cast<unsigned>(depth);
        const unsigned per_byte = 8 / bits, mask = (1u << bits) - 1;
        std::memset(out, 0, row_bytes);
        for (std::size_t x = 0; x < width; ++x)
            out[x / per_byte] |= static_cast<std::uint8_t>(
                (in[x] & mask) << (8 - bits * (static_cast<unsigned>(x % per_byte) + 1)));
        return out;
    }
    const std::size_t in_step = bytes_a_pixel(image.format);
    const std::size_t out_step = colour == png_colour::rgba ? 4 : 3;
    const bool bgr = image.format == pixel_format::bgr;
    const std::size_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    std::uint8_t* at = out;
    for (std::size_t x = 0; x < width; ++x, in += in_step, at += out_step) {
        at[0] = in[red];
        at[1] = in[1];
        at[2] = in[blue];
        if (out_step == 4) at[3] = in[3];
    }
    return out;
}

void filter_row(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* above,
                std::size_t row_bytes, std::size_t pixel_bytes, std::uint8_t* out) {
    out[0] = type;
    ++out;
    switch (type) {
    case filter_up:
        for (std::size_t i = 0; i < row_bytes; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        break;
    case filter_paeth: {
        const std::size_t first = std::min(pixel_bytes, row_bytes);
        for (std::size_t i = 0; i < first; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        for (std::size_t i = first; i < row_bytes; ++i)
            out[i] = static_cast<std::uint8_t>(
                row[i] - paeth(row[i - pixel_bytes], above[i], above[i - pixel_bytes]));
        break;
    }
    default:
        std::memcpy(out, row, row_bytes);
    }
}

} // namespace

struct png_row_compressor::state {
    z_stream z{};
    bool ready = false;
    int level = 0, strategy = 0;
    std::uint32_t adler = 1;
    std::vector<std::uint8_t> zeros, above, row, band, compressed;

    state() = default;
    state(const state&) = delete;
    state& operator=(const state&) = delete;
    ~state() {
        if (ready) deflateEnd(&z);
    }

    // A stream ready for a new picture, its header appended to `out`; false
    // when zlib has no memory.
    bool start(int new_level, int new_strategy, std::vector<std::uint8_t>& out) {
        adler = 1;
        if (ready && level == new_level && strategy == new_strategy) {
            if (deflateReset(&z) != Z_OK) return false;
        } else {
            if (ready) deflateEnd(&z);
            z = z_stream{};
            ready = deflateInit2(&z, new_level, Z_DEFLATED, -window_bits, memory_level,
                                 new_strategy) == Z_OK;
            level = new_level;
            strategy = new_strategy;
            if (!ready) return false;
        }
        // The header zlib would write: the level only informs.
        const unsigned method = zlib_method_deflate_32k;
        unsigned flags = (new_level == runs_level ? level_flag_fastest : level_flag_default) << 6;
        flags += zlib_check_divisor - (method << 8 | flags) % zlib_check_divisor;
        out.push_back(static_cast<std::uint8_t>(method));
        out.push_back(static_cast<std::uint8_t>(flags));
        return true;
    }

    // Compresses `size` bytes onto the end of `out` (and finishes the stream
    // when `last`). Returns an empty string or zlib's complaint.
    write_status feed(const std::uint8_t* data, std::size_t size, bool last,
                      std::vector<std::uint8_t>& out) {
        adler = adler32(adler, data, size);
        compressed.resize(output_step);
        for (;;) {
            const std::size_t piece = std::min(size, largest_piece);
            const bool finish = last && piece == size;
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(piece);
            int result = Z_OK;
            do {
                // Into a buffer kept for it, then only what zlib made is
                // appended: growing `out` by a step each time would zero the
                // step first, and the output is mostly far smaller.
                z.next_out = compressed.data();
                z.avail_out = static_cast<uInt>(compressed.size());
                result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
                if (result == Z_STREAM_ERROR) return {write_fault::encoder, png_zlib_failed};
                out.insert(out.end(), compressed.data(),
                           compressed.data() + (compressed.size() - z.avail_out));
            } while (z.avail_in > 0 || (finish && result != Z_STREAM_END));
            data += piece;
            size -= piece;
            if (size > 0) continue;
            if (last) append_be32(out, adler);
            return write_ok;
        }
    }
};

png_row_compressor::png_row_compressor() = default;
png_row_compressor::~png_row_compressor() = default;

write_status png_row_compressor::compress(const frame_image& image, int depth, png_method method,
                                          std::vector<std::uint8_t>& out) {
    if (!state_) state_ = std::make_unique<state>();
    state& s = *state_;
    const png_colour colour = png_colour_of(image);
    const bool indexed = colour == png_colour::indexed;
    const bool runs = method == png_method::runs;
    if (!s.start(runs ? runs_level : deflate_level, runs ? Z_RLE : Z_DEFAULT_STRATEGY, out))
        return out_of_memory_status;
    const std::uint8_t filter = !runs ? filter_none : indexed ? filter_up : filter_paeth;
    const std::size_t pixel_bytes = indexed ? 1 : colour == png_colour::rgba ? 4 : 3;
    const auto width = static_cast<std::size_t>(image.width);
    const std::size_t row_bytes =
        indexed ? (width * static_cast<std::size_t>(depth) + 7) / 8 : width * pixel_bytes;
    const std::size_t rows_a_band = std::max<std::size_t>(1, band_bytes / (row_bytes + 1));
    // The row above the first is taken as zeros.
    s.zeros.assign(row_bytes, 0);
    s.row.resize(row_bytes);
    s.above.resize(row_bytes);
    const bool as_is = laid_out_as_png(image, colour, depth);
    const std::uint8_t* above = s.zeros.data();
    s.band.resize(std::min(rows_a_band, static_cast<std::size_t>(image.height)) * (row_bytes + 1));
    std::size_t filled = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row =
            lay_out_row(image, colour, y, depth, as_is, s.row.data(), row_bytes);
        filter_row(filter, row, above, row_bytes, pixel_bytes, s.band.data() + filled);
        filled += row_bytes + 1;
        if (!as_is) {
            std::swap(s.above, s.row);
            row = s.above.data();
        }
        above = row;
        const bool last = y + 1 == image.height;
        if (filled == s.band.size() || last) {
            if (const write_status f = s.feed(s.band.data(), filled, last, out); !f.ok()) return f;
            filled = 0;
        }
    }
    return write_ok;
}

} // namespace celflip
