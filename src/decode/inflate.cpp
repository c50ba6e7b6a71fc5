// zlib streams unpacked into a buffer of the size the caller announces. The
// output is capped at that size, so that a stream that unpacks to far more
// (a "zip bomb") costs no more than the announced buffer and the time to
// fill it.
#include "decode/inflate.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <zlib.h>

namespace celflip {
namespace {

// zlib counts in 32-bit unsigned: the buffers are handed over in slices.
constexpr std::size_t slice_bytes = std::size_t{1} << 30;

} // namespace

bool inflate_available() {
    return true;
}

decode_status inflate_exact(bytes packed, mutable_bytes out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
    std::size_t in_at = 0, out_at = 0;
    int result = Z_OK;
    for (;;) {
        if (z.avail_in == 0 && in_at < packed.size()) {
            const std::size_t n = std::min(slice_bytes, packed.size() - in_at);
            z.next_in = const_cast<Bytef*>(packed.data() + in_at); // zlib does not write it
            z.avail_in = static_cast<uInt>(n);
            in_at += n;
        }
        if (z.avail_out == 0 && out_at < out.size()) {
            const std::size_t n = std::min(slice_bytes, out.size() - out_at);
            z.next_out = out.data() + out_at;
            z.avail_out = static_cast<uInt>(n);
            out_at += n;
        }
        const uLong before_in = z.total_in, before_out = z.total_out;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK) break;
        if (z.total_in == before_in && z.total_out == before_out) {
            result = Z_BUF_ERROR; // no progress: out of input or of room
            break;
        }
    }
    const bool room_left = z.avail_out > 0 || out_at < out.size();
    const bool input_left = z.avail_in > 0 || in_at < packed.size();
    inflateEnd(&z);
    switch (result) {
    case Z_STREAM_END:
        return room_left ? malformed("zlib data unpacks to less than announced") : decode_ok;
    case Z_MEM_ERROR:
        throw std::bad_alloc();
    case Z_BUF_ERROR:
        if (!room_left) return malformed("zlib data unpacks to more than announced");
        if (!input_left) return ended_early("zlib data ends before its stream");
        return malformed("zlib data damaged");
    default:
        return malformed("zlib data damaged");
    }
}

} // namespace celflip
