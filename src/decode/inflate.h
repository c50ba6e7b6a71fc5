#pragma once
// zlib unpacking for the packed RGFX body (inflate.cpp, with Debian's zlib;
// a build without it, CELFLIP_ZLIB off as for WebAssembly, links
// inflate_unavailable.cpp instead).
#include "core/bytes.h"
#include "core/status.h"

namespace celflip {

// Whether this build unpacks zlib data.
bool inflate_available();

// Unpacks a zlib stream into exactly out.size() bytes, never writing past
// them, whatever the stream holds.
// ended_early: the data stops before the stream ends.
// malformed: damaged data, or a stream that ends before filling `out`, or
//   that would fill more.
// unsupported: a build without zlib.
// Throws std::bad_alloc when zlib cannot have its memory.
decode_status inflate_exact(bytes packed, mutable_bytes out);

} // namespace celflip
