// gzip (RFC 1952), through zlib: .gz files and ADZ/HDZ images, a gzip of an
// ADF or HDF. The unpacked size is not known before unpacking (the trailer's
// ISIZE is the size modulo 2^32, and may lie), so the output grows as it
// fills, never past the bytes the walk's budget has left: a small file that
// unpacks to far more stops at the limit with a fault. Members that follow
// one another are read as one stream, as gzip does.
#include <algorithm>
#include <cstring>
#include <new>
#include <zlib.h>

#include "container/layer.h"

namespace celflip {
namespace {

// zlib counts in 32-bit unsigned: buffers are handed over in slices.
constexpr std::size_t slice_bytes = std::size_t{1} << 30;
constexpr std::size_t first_buffer_bytes = std::size_t{1} << 16;
constexpr int gzip_window_bits = 16 + MAX_WBITS; // a gzip header, not a zlib one
// Deflate unpacks to at most 1032 bytes a byte: a bound on what the trailer's
// size may ask for at the start.
constexpr std::uint64_t max_deflate_ratio = 1032;

// The first buffer: the size the last member's trailer gives (the whole size
// modulo 2^32, for a file of one member), when the data could unpack to it.
std::uint64_t first_size(bytes packed, std::uint64_t room) {
    const std::size_t n = packed.size();
    const std::uint64_t trailer =
        n >= 4 ? (std::uint64_t{packed[n - 4]} | (std::uint64_t{packed[n - 3]} << 8) |
                  (std::uint64_t{packed[n - 2]} << 16) | (std::uint64_t{packed[n - 1]} << 24))
               : 0;
    const std::uint64_t hint = std::min<std::uint64_t>(trailer, n * max_deflate_ratio);
    return std::min<std::uint64_t>(std::max<std::uint64_t>(hint + 1, first_buffer_bytes), room);
}

class zstream {
  public:
    zstream() {
        if (inflateInit2(&z, gzip_window_bits) != Z_OK) throw std::bad_alloc();
    }
    ~zstream() { inflateEnd(&z); }
    zstream(const zstream&) = delete;
    zstream& operator=(const zstream&) = delete;
    z_stream z{};
};

} // namespace

bool gzip_available() {
    return true;
}

std::unique_ptr<layer> open_gzip(bytes packed, unpack_budget& budget) {
    fault_list faults;
    std::vector<std::uint8_t> out;
    zstream s;
    std::size_t in_at = 0, produced = 0;
    const std::uint64_t room = std::min<std::uint64_t>(budget.left(), PTRDIFF_MAX);
    bool over = false;
    for (;;) {
        if (s.z.avail_in == 0 && in_at < packed.size()) {
            const std::size_t n = std::min(slice_bytes, packed.size() - in_at);
            s.z.next_in = const_cast<Bytef*>(packed.data() + in_at); // zlib does not write it
            s.z.avail_in = static_cast<uInt>(n);
            in_at += n;
        }
        if (produced == out.size()) {
            if (out.size() >= room) {
                over = true;
                break;
            }
            const std::uint64_t grown =
                out.empty() ? first_size(packed, room)
                            : std::min<std::uint64_t>(std::uint64_t{out.size()} * 2, room);
            out.resize(static_cast<std::size_t>(grown));
        }
        const std::size_t space = std::min(slice_bytes, out.size() - produced);
        s.z.next_out = out.data() + produced;
        s.z.avail_out = static_cast<uInt>(space);
        const uLong before_in = s.z.total_in;
        const int result = inflate(&s.z, Z_NO_FLUSH);
        produced += space - s.z.avail_out;
        if (result == Z_STREAM_END) {
            // Another member may follow; anything else after the stream is ignored.
            const std::size_t at = in_at - s.z.avail_in;
            if (has_bytes(packed, at, 2) && packed[at] == 0x1F && packed[at + 1] == 0x8B) {
                if (inflateReset(&s.z) != Z_OK) throw std::bad_alloc();
                continue;
            }
            break;
        }
        if (result == Z_MEM_ERROR) throw std::bad_alloc();
        if (result == Z_DATA_ERROR) {
            const bool check = s.z.msg && (std::strcmp(s.z.msg, "incorrect data check") == 0 ||
                                           std::strcmp(s.z.msg, "incorrect length check") == 0);
            faults.add(decode_fault::malformed,
                       check ? "gzip data fails its CRC" : "gzip data damaged");
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            faults.add(decode_fault::malformed, "gzip data damaged");
            break;
        }
        if (s.z.total_in == before_in && space == s.z.avail_out && s.z.avail_in == 0 &&
            in_at >= packed.size()) {
            faults.add(decode_fault::ended_early, "gzip data ends before its stream");
            break;
        }
    }
    out.resize(produced);
    if (over || !budget.take(produced)) {
        auto l = std::make_unique<empty_layer>();
        l->faults.add(decode_fault::unsupported, over_budget_text);
        budget.exhaust();
        return l;
    }
    out.shrink_to_fit();
    auto l = std::make_unique<single_file_layer>(std::move(out));
    l->faults = std::move(faults);
    return l;
}

} // namespace celflip
