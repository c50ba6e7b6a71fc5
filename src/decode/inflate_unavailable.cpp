// A build without zlib (CELFLIP_ZLIB off, as for WebAssembly, where Debian
// has no zlib to link): packed data is refused.
#include "decode/inflate.h"

namespace celflip {

bool inflate_available() {
    return false;
}

decode_status inflate_exact(bytes, mutable_bytes) {
    return unsupported("zlib packing (this build has no zlib)");
}

} // namespace celflip
