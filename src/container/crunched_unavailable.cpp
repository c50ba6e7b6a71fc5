// A build without libancient (CELFLIP_ANCIENT off): DMS and crunched files
// are recognised and refused.
#include <string>

#include "container/layer.h"

namespace celflip {

bool crunched_available() {
    return false;
}

std::unique_ptr<layer> open_crunched(input_kind kind, bytes, unpack_budget&) {
    switch (kind) {
    case input_kind::dms:
        return unsupported_layer("DMS disk archive (this build has no libancient)");
    case input_kind::powerpacker_encrypted:
        return unsupported_layer("password-protected PowerPacker (PX20)");
    case input_kind::powerpacker:
        return unsupported_layer("PowerPacker (this build has no libancient)");
    case input_kind::xpk:
        return unsupported_layer("XPK (this build has no libancient)");
    default:
        return unsupported_layer("Imploder (this build has no libancient)");
    }
}

} // namespace celflip
