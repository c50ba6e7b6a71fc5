// PBM BODY: h rows, top first, each w bytes of palette index followed by a
// pad byte when w is odd; stored plain or packed with ByteRun1 (control byte
// n read as signed: 0..127 copy n + 1 bytes, -1..-127 repeat the next byte
// 1 - n times, -128 does nothing). Some files leave out the pad bytes; they
// are recognised by a body of exactly w * h bytes.
#include "decode/pbm.h"

#include <cstddef>

#include "iff/formats.h"

namespace celflip {
namespace {

constexpr std::uint8_t byterun1_nop = 0x80;

// Hands the bytes of a ByteRun1 stream to put(byte), at most `limit` of them;
// returns how many it handed over. Stops at the end of the data, or inside a
// copy that the data cuts short.
template <class Put> std::uint64_t unpack_byterun1(bytes data, std::uint64_t limit, Put put) {
    std::uint64_t produced = 0;
    std::size_t at = 0;
    while (produced < limit && at < data.size()) {
        const std::uint8_t n = u8_at(data, at++);
        if (n < byterun1_nop) {
            for (std::size_t i = 0; i <= n && produced < limit; ++i, ++produced) {
                if (!has_bytes(data, at, 1)) return produced;
                put(u8_at(data, at++));
            }
        } else if (n > byterun1_nop) {
            if (!has_bytes(data, at, 1)) return produced;
            const std::uint8_t v = u8_at(data, at++);
            for (unsigned i = 0; i < 257u - n && produced < limit; ++i, ++produced) put(v);
        }
    }
    return produced;
}

} // namespace

decode_status decode_pbm_body(bytes body, int compression, const pixel_target& indexes) {
    if (indexes.format != pixel_format::indexes) return malformed("frame not laid out as indexes");
    const auto w = static_cast<std::uint64_t>(indexes.width);
    const auto h = static_cast<std::uint64_t>(indexes.height);
    if (compression != compression_none && compression != compression_byterun1)
        return unsupported("PBM compression");
    if (w == 0 || h == 0) return decode_ok; // a picture of no pixels

    const bool packed = compression == compression_byterun1;
    const std::uint64_t padded = w + (w & 1);
    const std::uint64_t full = padded * h;
    const std::uint64_t length =
        packed ? unpack_byterun1(body, full, [](std::uint8_t) {}) : body.size();
    const std::uint64_t row = (w & 1) != 0 && length == w * h ? w : padded;

    // Sequential position in the unpacked stream -> pixel.
    std::uint64_t x = 0, y = 0;
    auto put = [&](std::uint8_t v) {
        if (y < h && x < w) indexes.row(static_cast<std::int64_t>(y))[x] = v;
        if (++x == row) {
            x = 0;
            ++y;
        }
    };
    if (packed) {
        unpack_byterun1(body, row * h, put);
    } else {
        for (std::size_t i = 0; i < body.size() && i < row * h; ++i) put(u8_at(body, i));
    }
    if (length < (h - 1) * row + w) return ended_early("PBM body");
    return decode_ok;
}

} // namespace celflip
