#pragma once
// The BODY of BMHD compression 2: vertical runs of words in VDAT sub-chunks,
// one a plane (body_vertical.cpp describes the format).
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"

namespace celflip {

// The picture the VDATs fill: `planes` colour planes, and with `mask` one more
// VDAT for the mask plane (BMHD masking 1).
struct vertical_body_geometry {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t planes = 0;
    bool mask = false;
};

// Details of the faults; each completes "BODY plane N", where the mask plane
// is plane `planes`. Data that runs out is an early end (the caller knows
// whether the BODY itself was cut short).
inline constexpr const char* vdat_missing = "has no VDAT";
inline constexpr const char* vdat_past_body = "VDAT runs past the BODY";
inline constexpr const char* vdat_count_too_small = "VDAT command count below 2";
inline constexpr const char* vdat_commands_past = "VDAT commands run past the VDAT";
inline constexpr const char* vdat_data_past = "commands run past the data";
// Without a plane: the buffers cannot hold the geometry (nothing is written).
inline constexpr const char* vdat_small_buffer = "planar buffer smaller than the picture";

struct vertical_body_result {
    // The first fault met, with its plane. Damage never stops the decoder
    // from filling what it can read, and it stops at most the plane it was
    // met in (a missing VDAT: the planes from there on).
    decode_status status;
    std::int32_t vdats = 0; // VDAT sub-chunks found and decoded
};

// Decodes a BODY of VDATs into the interleaved planar buffer `planar` (see
// core/image.h), and the mask plane's VDAT into `mask` (row_bytes(width) a
// row; an empty span drops it). Bytes no command reaches keep their value.
vertical_body_result decode_body_vertical(bytes data, mutable_bytes planar, mutable_bytes mask,
                                          const vertical_body_geometry& geometry);

} // namespace celflip
