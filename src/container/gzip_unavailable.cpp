// A build without zlib (CELFLIP_ZLIB off, as for WebAssembly): gzip is
// recognised and refused.
#include "container/layer.h"

namespace celflip {

bool gzip_available() {
    return false;
}

std::unique_ptr<layer> open_gzip(bytes, unpack_budget&) {
    return unsupported_layer("gzip (this build has no zlib)");
}

} // namespace celflip
