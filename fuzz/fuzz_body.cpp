// The BODY decoders on their own, with the compression, the destination size and
// the mask-row layout taken from the first input bytes (see fuzz_input.h). Besides the sanitizers'
// checks, the result is compared with a plain byte-at-a-time decoder, and the
// bytes past the destination are guarded by ASan's bounds of the vector.
// Compression 2 (VDATs) goes to its own decoder, compared with a decoder that
// places every word by division instead of stepping down the columns.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "decode/body.h"
#include "decode/body_vertical.h"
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

// One VDAT a plane, as the format describes it: word i of a plane lies in
// column i / height, row i % height.
void reference_vertical(celflip::bytes data, std::vector<std::uint8_t>& planar,
                        std::vector<std::uint8_t>& mask, std::size_t rb, std::size_t height,
                        std::size_t planes, bool has_mask) {
    std::size_t at = 0;
    for (std::size_t p = 0; p < planes + (has_mask ? 1 : 0); ++p) {
        if (at + 8 > data.size() || data[at] != 'V' || data[at + 1] != 'D' || data[at + 2] != 'A' ||
            data[at + 3] != 'T')
            return;
        const std::size_t size = celflip::be32_at(data, at + 4);
        const std::size_t held = std::min(size, data.size() - at - 8);
        const celflip::bytes vdat = data.subspan(at + 8, held);
        at = std::min(data.size(), at + 8 + held + held % 2);
        const std::size_t count = celflip::be16_at(vdat, 0);
        if (vdat.size() < 2 || count < 2) continue;
        const std::size_t commands = std::min(count - 2, vdat.size() - 2);
        std::size_t d = 2 + commands;
        const std::size_t words = rb / 2 * height;
        std::size_t i = 0;
        auto put = [&](std::size_t at_data) {
            const std::size_t column = i / height, row = i % height;
            std::uint8_t* dst = p == planes ? &mask[row * rb + 2 * column]
                                            : &planar[(row * planes + p) * rb + 2 * column];
            dst[0] = vdat[at_data];
            dst[1] = vdat[at_data + 1];
            ++i;
        };
        for (std::size_t k = 0; k < commands && i < words; ++k) {
            const int c = static_cast<std::int8_t>(vdat[2 + k]);
            std::size_t n = c < 0 ? static_cast<std::size_t>(-c) : static_cast<std::size_t>(c);
            if (c == 0 || c == 1) {
                if (d + 2 > vdat.size()) break;
                n = celflip::be16_at(vdat, d);
                d += 2;
            }
            if (c <= 0) {
                for (; n > 0 && i < words && d + 2 <= vdat.size(); --n, d += 2) put(d);
                if (n > 0 && i < words) break; // the data ran out
                continue;
            }
            if (d + 2 > vdat.size()) break;
            for (; n > 0 && i < words; --n) put(d);
            d += 2;
        }
    }
}

int run_vertical(const fuzzing::body_params& p, celflip::bytes body) {
    const std::size_t rb = std::max<std::size_t>(2, p.kept_row_bytes + p.kept_row_bytes % 2);
    const std::size_t planes = p.mask_row_bytes & 0xFF;
    const bool has_mask = (p.mask_row_bytes & fuzzing::vertical_mask_flag) != 0;
    const std::size_t height = p.dest_size / (rb * std::max<std::size_t>(planes, 1));
    if (height == 0) return 0;
    std::vector<std::uint8_t> planar(rb * height * planes, 0xA5), mask(rb * height, 0xA5);
    std::vector<std::uint8_t> planar_ref = planar, mask_ref = mask;
    const celflip::vertical_body_geometry g{static_cast<std::int32_t>(rb * 8),
                                            static_cast<std::int32_t>(height),
                                            static_cast<std::int32_t>(planes), has_mask};
    if (static_cast<std::size_t>(celflip::row_bytes(g.width)) != rb) std::abort();
    const celflip::vertical_body_result r = celflip::decode_body_vertical(body, planar, mask, g);
    // A geometry no picture header can give (wider than 65535 pixels, no
    // plane) is refused whole: nothing is written.
    if (!celflip::make_geometry(g.width, g.height, g.planes)) {
        if (r.status.ok() || planar != planar_ref || mask != mask_ref) std::abort();
        return 0;
    }
    if (r.status.fault == celflip::decode_fault::unsupported) std::abort();
    if (r.status.plane > g.planes) std::abort(); // the mask plane is plane `planes`
    reference_vertical(body, planar_ref, mask_ref, rb, height, planes, has_mask);
    if (planar != planar_ref || mask != mask_ref) std::abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < fuzzing::body_prefix_bytes) return 0;
    const fuzzing::body_params p = fuzzing::read_body_params(data);
    const celflip::bytes body{data + fuzzing::body_prefix_bytes, size - fuzzing::body_prefix_bytes};
    if (p.compression == celflip::compression_vertical_runs) return run_vertical(p, body);

    // A fill byte that the streams rarely produce shows which bytes were left alone.
    std::vector<std::uint8_t> dest(p.dest_size, 0xA5), expected(p.dest_size, 0xA5);
    const bool ok =
        celflip::decode_body(body, dest, p.compression, {p.kept_row_bytes, p.mask_row_bytes})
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
