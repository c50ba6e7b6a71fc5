// The BODY decoder on its own, with the compression, the destination size and
// the mask-row layout taken from the first input bytes (see fuzz_input.h). Besides the sanitizers'
// checks, the result is compared with a plain byte-at-a-time decoder, and the
// bytes past the destination are guarded by ASan's bounds of the vector.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/body.h"
#include "fuzz_input.h"

namespace {

// One decoded byte at a time: with mask rows, every stored row is `kept`
// bytes for the destination and `mask` bytes that are dropped.
struct reference_output {
    std::vector<std::uint8_t>& dest;
    std::size_t kept, mask;
    std::size_t decoded = 0, stored = 0;
    void operator()(std::uint8_t v) {
        const bool dropped = kept > 0 && mask > 0 && decoded % (kept + mask) >= kept;
        ++decoded;
        if (!dropped && stored < dest.size()) dest[stored++] = v;
    }
};

// ByteRun1 one byte at a time, as the format describes it.
void reference_byterun1(celflip::bytes data, reference_output& put) {
    std::size_t r = 0;
    while (r < data.size()) {
        const std::uint8_t n = data[r++];
        if (r >= data.size()) break;
        if (n < 128) {
            for (int i = 0; i <= n && r < data.size(); ++i) put(data[r++]);
        } else if (n > 128) {
            for (int i = 0; i < 257 - n; ++i) put(data[r]);
            ++r;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < fuzzing::body_prefix_bytes) return 0;
    const fuzzing::body_params p = fuzzing::read_body_params(data);
    const celflip::bytes body{data + fuzzing::body_prefix_bytes, size - fuzzing::body_prefix_bytes};

    // A fill byte that the streams rarely produce shows which bytes were left alone.
    std::vector<std::uint8_t> dest(p.dest_size, 0xA5), expected(p.dest_size, 0xA5);
    const bool ok = celflip::decode_body(body, dest, p.compression,
                                         {p.kept_row_bytes, p.mask_row_bytes})
                        .status.ok();
    if (ok != (p.compression == 0 || p.compression == 1)) std::abort();
    reference_output put{expected, p.kept_row_bytes, p.mask_row_bytes};
    if (p.compression == 0) {
        for (const std::uint8_t v : body) put(v);
    } else if (p.compression == 1) {
        reference_byterun1(body, put);
    }
    if (dest != expected) std::abort();
    return 0;
}
