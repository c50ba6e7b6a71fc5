#pragma once
// PBM pictures (form type "PBM ", Deluxe Paint's chunky files): the BODY holds
// one palette index per pixel. Decoding gives the indexes, top row first, as
// a frame laid out as indexes (core/pixels.h); where a frame of colours is
// wanted they are drawn through the palette afterwards (render/indexes.h).
#include <cstdint>

#include "core/bytes.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

// Fills the indexes of the target's pixels from a BODY that is plain
// (compression_none) or ByteRun1 (compression_byterun1; runs may cross row
// ends). Rows are width bytes padded to an even length, except when width is
// odd and the (unpacked) BODY holds exactly width * height bytes: then rows
// are read unpadded. A target not laid out as indexes is malformed (nothing
// written); any other compression unsupported. ended_early: the body stopped
// before the last pixel; the pixels before that point are written, the
// others left as they were.
decode_status decode_pbm_body(bytes body, int compression, const pixel_target& indexes);

} // namespace celflip
