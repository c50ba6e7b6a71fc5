// A build without liblhasa (CELFLIP_LHASA off): LhA archives are recognised
// and refused.
#include "container/layer.h"

namespace celflip {

bool lha_available() {
    return false;
}

std::unique_ptr<layer> open_lha(bytes) {
    return unsupported_layer("LhA archive (this build has no liblhasa)");
}

} // namespace celflip
