#pragma once
// The thumbnail of an IFF picture or animation held in memory: its first
// frame, decoded through the C API in RGBA, drawn at its pixel aspect and
// shrunk with the box filter; and that thumbnail as a PNG file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "thumbnail/scale.h"

namespace celflip::thumbnail {

struct picture {
    extent size;
    std::vector<std::uint8_t> rgba;    // rows top-down, packed
    bool has_alpha = false;            // some pixel is not opaque
    celflip_status fault = CELFLIP_OK; // of the frame: a damaged one is drawn as far as it went
};

// Decodes the first frame of the `size` bytes at `data` (with the library's
// buffers held to `max_buffer`) and makes its thumbnail of at most max_side
// pixels a side. CELFLIP_OK with the picture, or why there is none: the
// library's worst fault when the input held no frame it could draw
// (CELFLIP_END when it met no fault), CELFLIP_OUT_OF_MEMORY, or
// CELFLIP_INVALID_ARGUMENT. `failure` gets the first report line that names
// a fault ("Unsupported picture size: …"), empty when there was none.
celflip_status make_thumbnail(const std::uint8_t* data, std::size_t size, std::int32_t max_side,
                              std::int64_t max_buffer, picture& out, std::string& failure);

// Encodes the picture as a PNG file (RGBA when it has alpha, RGB otherwise)
// through celflip_write_png and hands it to `write`.
celflip_status write_png(const picture& p, celflip_write_fn write, void* context);

} // namespace celflip::thumbnail
