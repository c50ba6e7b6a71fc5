#pragma once
// Layout of the leading bytes that the decoder harnesses read as parameters,
// shared by the harnesses and the seed generator so that the generated seeds
// decode as the frames they were made from.
//
// fuzz_body:  [compression u8] [destination size be24] [kept row bytes be16]
//             [mask row bytes be16] [BODY data...]  (row bytes 0: no mask rows)
//             For compression 2 (VDATs) the two fields are the bytes of one
//             plane row (made even, at least 2) and the plane count (low 8
//             bits; vertical_mask_flag: one more VDAT for a mask plane); the
//             height is what the destination size holds.
// fuzz_delta: [width be16] [height be16] [planes u8] [method u8] [bits be32]
//             [DLTA data...]
// fuzz_cycle: [planes u8] [mode u8] [frame cap be16] [shown registers, 32
//             bytes, register r in bit r % 8 of byte r / 8] then range
//             records [kind u8: CRNG, CCRT, DRNG by kind % 3] [length u8]
//             [chunk data...]. Mode bits: cycle_* below; bits 4-7 pick how
//             many distinct colours the CMAP holds (16 x (n + 1)).
#include <cstddef>
#include <cstdint>

namespace fuzzing {

inline constexpr std::size_t body_prefix_bytes = 8;
inline constexpr std::size_t delta_prefix_bytes = 10;

// Largest planar buffer the delta harness allocates; larger geometries are
// skipped. The BODY harness takes its destination size modulo a smaller
// bound: the decoder's paths do not depend on the size, only its speed does.
inline constexpr std::int64_t max_harness_buffer = std::int64_t{1} << 18;
inline constexpr std::size_t max_body_dest = std::size_t{1} << 16;

inline constexpr std::uint32_t vertical_mask_flag = 0x100;

inline constexpr std::size_t cycle_prefix_bytes = 36;
inline constexpr std::uint8_t cycle_ham = 0x1, cycle_half_brite = 0x2, cycle_pbm = 0x4,
                              cycle_pal_clock = 0x8;
// The harness takes the frame cap modulo this (plus 1): every frame applies
// every range, so the cap bounds the time an input takes.
inline constexpr std::uint32_t cycle_most_frames = 1000;

struct body_params {
    int compression;
    std::size_t dest_size;
    std::size_t kept_row_bytes, mask_row_bytes;
};

struct delta_params {
    std::int32_t width, height, planes;
    int method;
    std::uint32_t bits;
};

inline std::uint32_t be_at(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

inline body_params read_body_params(const std::uint8_t* p) {
    return {p[0], be_at(p + 1, 3) % (max_body_dest + 1), be_at(p + 4, 2), be_at(p + 6, 2)};
}

inline delta_params read_delta_params(const std::uint8_t* p) {
    return {static_cast<std::int32_t>(be_at(p, 2)), static_cast<std::int32_t>(be_at(p + 2, 2)),
            p[4], p[5], be_at(p + 6, 4)};
}

} // namespace fuzzing
