// The BODY decoder on its own, with the compression and the destination size
// taken from the first input bytes (see fuzz_input.h). Besides the sanitizers'
// checks, the result is compared with a plain byte-at-a-time decoder, and the
// bytes past the destination are guarded by ASan's bounds of the vector.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decode/body.h"
#include "fuzz_input.h"

namespace {

// ByteRun1 one byte at a time, as the format describes it.
void reference_byterun1(celflip::bytes data, std::vector<std::uint8_t>& dest) {
    std::size_t r = 0, w = 0;
    auto put = [&](std::uint8_t v) {
        if (w < dest.size()) dest[w] = v;
        ++w;
    };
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
    if (static_cast<std::int64_t>(p.dest_size) > fuzzing::max_harness_buffer) return 0;
    const celflip::bytes body{data + fuzzing::body_prefix_bytes, size - fuzzing::body_prefix_bytes};

    // A fill byte that the streams rarely produce shows which bytes were left alone.
    std::vector<std::uint8_t> dest(p.dest_size, 0xA5), expected(p.dest_size, 0xA5);
    celflip::report out;
    const bool ok = celflip::decode_body(body, dest, p.compression, out);
    if (ok != (p.compression == 0 || p.compression == 1)) std::abort();
    if (p.compression == 0) {
        const std::size_t n = std::min(body.size(), expected.size());
        if (n > 0) std::memcpy(expected.data(), body.data(), n);
    } else if (p.compression == 1) {
        reference_byterun1(body, expected);
    }
    if (dest != expected) std::abort();
    return 0;
}
