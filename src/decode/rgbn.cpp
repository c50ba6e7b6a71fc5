// RGBN and RGB8 bodies: one stream of items over all pixels, left to right
// and top to bottom, runs not restarted at row ends.
//
// RGBN item: UWORD rrrr gggg bbbb G ccc      (12-bit colour, genlock, count)
// RGB8 item: ULONG rrrrrrrr gggggggg bbbbbbbb G ccccccc
// A count of 0 means the next UBYTE is the count, and if that is 0 too, the
// UWORD after it; a final count of 0 makes an item that covers no pixel.
#include "decode/rgbn.h"

#include <algorithm>
#include <cstddef>

#include "core/image.h"

namespace celflip {
namespace {

constexpr std::size_t rgbn_item_bytes = 2;
constexpr std::size_t rgb8_item_bytes = 4;
constexpr std::uint32_t rgbn_count_mask = 0x7;
constexpr std::uint32_t rgb8_count_mask = 0x7F;

struct item {
    std::uint8_t r, g, b;
    std::uint32_t count;
};

// Reads the item at `at` and moves past it; false when the body ends inside it.
bool read_item(bytes body, rgbn_form form, std::size_t& at, item& out) {
    const bool wide = form == rgbn_form::rgb8;
    const std::size_t size = wide ? rgb8_item_bytes : rgbn_item_bytes;
    if (!has_bytes(body, at, size)) return false;
    if (wide) {
        const std::uint32_t v = be32_at(body, at);
        out = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
               static_cast<std::uint8_t>(v >> 8), v & rgb8_count_mask};
    } else {
        const std::uint32_t v = be16_at(body, at);
        out = {widen4(v >> 12), widen4(v >> 8), widen4(v >> 4), v & rgbn_count_mask};
    }
    at += size;
    if (out.count != 0) return true;
    if (!has_bytes(body, at, 1)) return false;
    out.count = u8_at(body, at++);
    if (out.count != 0) return true;
    if (!has_bytes(body, at, 2)) return false;
    out.count = be16_at(body, at);
    at += 2;
    return true;
}

} // namespace

decode_status decode_rgbn(bytes body, rgbn_form form, const pixel_target& target) {
    const std::int64_t width = target.width;
    const std::int64_t total = width * target.height;
    std::int64_t done = 0, x = 0, y = 0;
    std::size_t at = 0;
    while (done < total) {
        item it{};
        if (!read_item(body, form, at, it)) return ended_early("RGBN/RGB8 body");
        const std::int64_t n = std::min<std::int64_t>(it.count, total - done);
        for (std::int64_t i = 0; i < n; ++i) {
            target.put(x, y, it.r, it.g, it.b);
            if (++x == width) {
                x = 0;
                ++y;
            }
        }
        done += n;
    }
    return decode_ok;
}

} // namespace celflip
