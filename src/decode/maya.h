#pragma once
// Maya IFF pictures (FOR4 CIMG), the render output of Alias|Wavefront and
// Autodesk Maya: a TBHD header, then the picture in rectangular tiles, one
// RGBA chunk each, stored raw or run-length packed (see maya.cpp for the
// layout). Each tile is drawn on its own straight into the frame
// (core/pixels.h), with its alpha in an RGBA picture. 16-bit channels are
// drawn from their high byte.
#include <cstdint>

#include "core/bytes.h"
#include "core/pixels.h"
#include "core/status.h"

namespace celflip {

struct maya_header {
    std::int32_t width = 0, height = 0;
    std::uint32_t flags = 0;
    int channels = 0;      // 3 (RGB) or 4 (RGBA)
    int channel_bytes = 1; // 1 or 2
    std::uint16_t tiles = 0;
    std::uint32_t compression = 0;
    bool origin = false; // the 32-byte form, with orgx and orgy
};

// Reads a TBHD whose size field says `size` into `header`, which holds what
// it says even when it is refused. ended_early: the data is shorter than `size`.
// malformed: a size other than 24 or 32 bytes, a bytes-a-channel field other
//   than 0 or 1, a width or height that is not positive.
// unsupported: flags without RGB (a depth map, alpha alone), a side over
//   65535 pixels.
decode_status read_tbhd(bytes data, std::uint32_t size, maya_header& header);

struct maya_tile_result {
    decode_status status;
    bool packed = false; // the tile was run-length packed
};

// Draws one RGBA tile, whose chunk's size field says `size` and whose data
// the input holds as `tile`. The tile is packed when its data is smaller
// than its raw pixels, with the method of TBHD. `picture` is the frame of the
// header's width and height; its alpha is drawn where the frame keeps it.
// malformed: corners inverted or outside the picture; a run or literal that
//   goes past its plane; a raw tile (TBHD compression 0) shorter than its
//   pixels.
// unsupported: a tile that is packed with QRL, QR4 or an unknown method.
// ended_early: the data stops before the tile is complete; what came before
//   is drawn.
maya_tile_result decode_maya_tile(bytes tile, std::uint32_t size, const maya_header& header,
                                  const pixel_target& picture);

} // namespace celflip
