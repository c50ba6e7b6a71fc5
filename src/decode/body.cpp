// ILBM BODY: the rows of the bitmap, each row holding one row of every plane
// in turn, stored plain (compression 0) or packed with ByteRun1 (compression 1).
//
// ByteRun1 is a stream of runs, each led by a control byte n:
//   0..127    the next n + 1 bytes are copied as they stand
//   129..255  the next byte is repeated 257 - n times
//   128       no operation
// Runs are not bounded by rows or planes. A control byte that is the last byte
// of the data ends the body ("Exit due to size"). Bytes that would land past
// the end of the destination are dropped but still counted, and a literal run
// cut short by the end of the data copies what is there.
#include "decode/body.h"

#include <algorithm>
#include <cstring>

namespace celflip {
namespace {

constexpr std::uint8_t byterun1_literal_max = 127;
constexpr std::uint8_t byterun1_nop = 128;

void decode_byterun1(bytes data, mutable_bytes dest, report& out) {
    say(out, "Decompressing Body!");
    const std::size_t length = data.size();
    const std::size_t capacity = dest.size();
    std::size_t r = 0;
    std::int64_t w = 0;   // bytes decoded, also those past the destination
    std::size_t w_in = 0; // bytes actually stored
    while (r < length) {
        const std::uint8_t n = data[r++];
        if (r >= length) {
            say(out, "Exit due to size ", static_cast<std::int64_t>(r), " / ",
                static_cast<std::int64_t>(length));
            break;
        }
        if (n <= byterun1_literal_max) {
            const std::size_t run = std::min<std::size_t>(std::size_t{n} + 1, length - r);
            const std::size_t stored = std::min(run, capacity - w_in);
            if (stored > 0) std::memcpy(dest.data() + w_in, data.data() + r, stored);
            w_in += stored;
            w += static_cast<std::int64_t>(run);
            r += run;
        } else if (n != byterun1_nop) {
            const std::size_t run = 257u - n;
            const std::size_t stored = std::min(run, capacity - w_in);
            if (stored > 0) std::memset(dest.data() + w_in, data[r], stored);
            w_in += stored;
            w += static_cast<std::int64_t>(run);
            r += 1;
        }
    }
    say(out, "Uncompressed bytes ", w);
}

} // namespace

bool decode_body(bytes data, mutable_bytes dest, int compression, report& out) {
    switch (compression) {
    case compression_none: {
        say(out, "Body not compressed!");
        const std::size_t n = std::min(data.size(), dest.size());
        if (n > 0) std::memcpy(dest.data(), data.data(), n);
        return true;
    }
    case compression_byterun1:
        decode_byterun1(data, dest, out);
        return true;
    default:
        say(out, "Unknown compression method!");
        return false;
    }
}

} // namespace celflip
