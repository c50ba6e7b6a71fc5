#pragma once
// PBM pictures (form type "PBM ", Deluxe Paint's chunky files): the BODY holds
// one palette index per pixel. Decoding gives the indexes, top row first; a
// second step draws them through a palette into the pixel array of a
// bottom-up 24-bit BMP (decode/pixel_rows.h), so that a caller can also apply
// a per-line palette between the two.
#include <cstdint>

#include "core/bytes.h"
#include "core/image.h"
#include "core/status.h"
#include "decode/body.h"

namespace celflip {

// Fills indexes[y * width + x] for the width * height pixels from a BODY that
// is plain (compression_none) or ByteRun1 (compression_byterun1; runs may
// cross row ends). Rows are width bytes padded to an even length, except when
// width is odd and the (unpacked) BODY holds exactly width * height bytes:
// then rows are read unpadded. `indexes` must hold width * height bytes and width and height be
// 1..65535 (else malformed, nothing written). Any other compression:
// unsupported. ended_early: the body stopped before the last pixel; the pixels
// before that point are written, the others left as they were.
decode_status decode_pbm_body(bytes body, int compression, std::int32_t width, std::int32_t height,
                              mutable_bytes indexes);

// Draws width * height indexes (as decode_pbm_body leaves them) through
// `palette` into `pixels`, which must hold bmp_stride(width) * height bytes.
decode_status render_indexes(bytes indexes, std::int32_t width, std::int32_t height,
                             const palette_table& palette, mutable_bytes pixels);

} // namespace celflip
