// ABIT (ACBM picture data): uncompressed bitplanes, each complete before the
// next, rows padded to 16 bits as in an ILBM BODY:
//   plane 0 rows 0 .. h-1, plane 1 rows 0 .. h-1, ..., plane n-1.
// Converted into interleaved rows: row 0 of every plane, then row 1, ...
#include "decode/acbm.h"

#include <algorithm>
#include <cstddef>

namespace celflip {

decode_status decode_abit(bytes abit, const picture_geometry& g, mutable_bytes planar) {
    if (!g.holds_planes(planar.size())) return malformed("planar buffer smaller than the picture");
    const auto rb = static_cast<std::size_t>(g.row_bytes);
    const auto h = static_cast<std::size_t>(g.height), n = static_cast<std::size_t>(g.planes);
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t from = (p * h + y) * rb;
            if (!has_bytes(abit, from, rb)) return ended_early("ABIT shorter than its planes");
            std::copy_n(abit.begin() + static_cast<std::ptrdiff_t>(from), rb,
                        planar.begin() + static_cast<std::ptrdiff_t>((y * n + p) * rb));
        }
    return decode_ok;
}

} // namespace celflip
