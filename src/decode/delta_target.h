#pragma once
// The planar buffer as the delta decoders of methods 3, 7, 8, J and l see it:
// checked once against its geometry, so that every index built from a plane,
// a row below height and a column below row_bytes lies inside the buffer.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/geometry.h"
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

// The target for a geometry, or nothing when the geometry has no planes or
// rows (nothing to change), or is out of range or larger than the buffer
// (no_target_status tells which).
inline std::optional<delta_target> make_delta_target(mutable_bytes planar,
                                                     const planar_geometry& g) {
    const auto checked = make_geometry(g.width, g.height, g.planes);
    if (!checked || checked->height == 0 || checked->planes == 0 ||
        !checked->holds_planes(planar.size()))
        return std::nullopt;
    return delta_target{planar, g.width, g.height, g.planes, checked->row_bytes};
}

// The status when make_delta_target gives nothing: a geometry without planes
// or rows has nothing to change; one the buffer cannot hold is the caller's
// fault.
inline decode_status no_target_status(const planar_geometry& g) {
    const auto checked = make_geometry(g.width, g.height, g.planes);
    if (checked && (checked->height == 0 || checked->planes == 0)) return decode_ok;
    return malformed(delta_small_buffer);
}

} // namespace celflip
