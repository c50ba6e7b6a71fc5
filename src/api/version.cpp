// The library's version.
#include "celflip/celflip.h"

extern "C" const char* celflip_version(void) {
    return CELFLIP_VERSION_STRING;
}
