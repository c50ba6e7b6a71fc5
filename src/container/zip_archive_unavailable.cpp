// A build without libzip (CELFLIP_LIBZIP off, as for WebAssembly): zip
// archives are recognised and refused.
#include "container/layer.h"

namespace celflip {

bool zip_available() {
    return false;
}

std::unique_ptr<layer> open_zip(bytes) {
    return unsupported_layer("zip archive (this build has no libzip)");
}

} // namespace celflip
