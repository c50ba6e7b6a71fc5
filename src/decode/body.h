#pragma once
#include <cstdint>

#include "iff/bytes.h"
#include "main/report.h"

namespace celflip {

// BMHD compression values.
inline constexpr int compression_none = 0;
inline constexpr int compression_byterun1 = 1;

// Decodes the data of a BODY chunk into the planar buffer `dest`, from its
// first byte on. Returns false, with `dest` unchanged, when the compression
// is not supported.
bool decode_body(bytes data, mutable_bytes dest, int compression, report& out);

} // namespace celflip
