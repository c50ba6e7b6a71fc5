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
//
// With a mask plane (BMHD masking 1) every stored row holds one more plane row
// after the colour planes; it is decoded so the stream stays in step, and kept
// apart (it gives the alpha of the frames that have one).
//
// A body that leaves the picture unfilled, or whose runs cross the picture's
// end, does not match its picture; the result says by how much, and the
// caller reports it.
#include "decode/body.h"
#include "iff/formats.h"

#include <algorithm>
#include <cstring>

namespace celflip {
namespace {

constexpr std::uint8_t byterun1_literal_max = 127;
constexpr std::uint8_t byterun1_nop = 128;

// Where decoded bytes go: the destination, less the mask row of every stored
// row when there is one, and nothing past its end.
struct body_output {
    mutable_bytes dest;
    std::size_t kept;         // bytes of a stored row that are kept (all when no mask)
    std::size_t dropped;      // bytes of the mask row that follow them
    mutable_bytes mask;       // where the mask rows go, as far as it reaches
    std::size_t stored = 0;   // bytes written into dest
    std::size_t masked = 0;   // bytes written into mask
    std::size_t in_row = 0;   // position within the current stored row
    std::int64_t decoded = 0; // bytes decoded, dropped ones included

    std::int64_t picture = 0; // bytes of the picture as stored
    std::int64_t overrun = 0; // bytes of the run that crossed its end

    // Puts n bytes copied from `src`, or n copies of `value` when src is null.
    void put(const std::uint8_t* src, std::uint8_t value, std::size_t n) {
        if (decoded < picture && decoded + static_cast<std::int64_t>(n) > picture)
            overrun = decoded + static_cast<std::int64_t>(n) - picture;
        decoded += static_cast<std::int64_t>(n);
        if (dropped == 0) { // the common case: one block
            copy_into(dest, stored, src, value, n);
            return;
        }
        while (n > 0 && (stored < dest.size() || masked < mask.size())) {
            std::size_t step;
            if (in_row < kept) {
                step = std::min(n, kept - in_row);
                copy_into(dest, stored, src, value, step);
            } else {
                step = std::min(n, kept + dropped - in_row);
                copy_into(mask, masked, src, value, step);
            }
            in_row = (in_row + step) % (kept + dropped);
            if (src) src += step;
            n -= step;
        }
    }

    // Puts up to n bytes into `to` from `at` on, as far as it reaches.
    static void copy_into(mutable_bytes to, std::size_t& at, const std::uint8_t* src,
                          std::uint8_t value, std::size_t n) {
        const std::size_t step = std::min(n, to.size() - at);
        if (step == 0) return;
        if (src)
            std::memcpy(to.data() + at, src, step);
        else
            std::memset(to.data() + at, value, step);
        at += step;
    }
};

// Returns the position after a control byte that ended the data, or 0.
std::size_t decode_byterun1(bytes data, body_output& sink) {
    const std::size_t length = data.size();
    std::size_t r = 0;
    while (r < length) {
        const std::uint8_t n = data[r++];
        if (r >= length) return r;
        if (n <= byterun1_literal_max) {
            const std::size_t run = std::min<std::size_t>(std::size_t{n} + 1, length - r);
            sink.put(data.data() + r, 0, run);
            r += run;
        } else if (n != byterun1_nop) {
            sink.put(nullptr, data[r], 257u - n);
            r += 1;
        }
    }
    return 0;
}

} // namespace

body_result decode_body(bytes data, mutable_bytes dest, int compression,
                        const body_layout& layout) {
    body_output sink{dest, layout.kept_row_bytes, layout.mask_row_bytes, layout.mask};
    if (sink.kept == 0) sink.dropped = 0; // nothing would ever be kept
    if (sink.dropped == 0) sink.mask = {};
    const auto rows = static_cast<std::int64_t>(sink.kept == 0 ? 0 : dest.size() / sink.kept);
    sink.picture = sink.dropped == 0 ? static_cast<std::int64_t>(dest.size())
                                     : rows * static_cast<std::int64_t>(sink.kept + sink.dropped);
    body_result result;
    switch (compression) {
    case compression_none:
        sink.put(data.data(), 0, data.size());
        break;
    case compression_byterun1:
        result.ended_on_control = static_cast<std::int64_t>(decode_byterun1(data, sink));
        break;
    default:
        result.status = unsupported("compression method");
        break;
    }
    result.decoded = sink.decoded;
    result.picture_bytes = sink.picture;
    result.filled = std::min(sink.decoded, sink.picture);
    if (compression == compression_byterun1) result.overrun = sink.overrun;
    return result;
}

} // namespace celflip
