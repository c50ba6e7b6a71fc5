#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/report.h"
#include "iff/formats.h"

namespace celflip {

// Stored rows of a body with a mask plane: the colour planes' bytes, then the
// mask row's. Without a mask every byte is kept.
struct body_layout {
    std::size_t kept_row_bytes = 0;
    std::size_t mask_row_bytes = 0;
};

// Decodes the data of a BODY chunk into the planar buffer `dest`, from its
// first byte on. Returns false, with `dest` unchanged, when the compression
// is not supported.
bool decode_body(bytes data, mutable_bytes dest, int compression, report& out,
                 const body_layout& layout = {});

} // namespace celflip
