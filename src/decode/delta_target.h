#pragma once
// The planar buffer as the delta decoders of methods 3, 7, 8, J and l see it:
// checked once against its geometry, so that every index built from a plane,
// a row below height and a column below row_bytes lies inside the buffer.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/image.h"
#include "decode/delta.h"

namespace celflip {

struct delta_target {
    mutable_bytes planar;
    std::int64_t width = 0, height = 0, planes = 0, row_bytes = 0;

    // Byte `column` of row `y` of `plane`; all three must be in range.
    std::uint8_t& at(std::int64_t plane, std::int64_t y, std::int64_t column) const {
        return planar[static_cast<std::size_t>((y * planes + plane) * row_bytes + column)];
    }
};

// The target for a geometry, or nothing when the geometry is empty or the
// buffer cannot hold it. The size test divides, so no product can overflow.
inline std::optional<delta_target> make_delta_target(mutable_bytes planar,
                                                     const planar_geometry& g) {
    if (g.width < 0 || g.height <= 0 || g.planes <= 0) return std::nullopt;
    const std::int64_t rb = row_bytes(g.width);
    const std::uint64_t stride =
        static_cast<std::uint64_t>(rb) * static_cast<std::uint64_t>(g.planes);
    if (static_cast<std::uint64_t>(g.height) > planar.size() / stride) return std::nullopt;
    return delta_target{planar, g.width, g.height, g.planes, rb};
}

// The status when make_delta_target gives nothing: an empty geometry has
// nothing to change; a buffer too small for it is the caller's fault.
inline decode_status no_target_status(const planar_geometry& g) {
    if (g.width < 0 || g.height <= 0 || g.planes <= 0) return decode_ok;
    return malformed(delta_small_buffer);
}

} // namespace celflip
