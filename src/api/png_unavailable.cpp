// celflip_write_png in a build without libpng (CELFLIP_PNG off, as for
// WebAssembly, whose page makes its PNG files with the browser's canvas).
#include "celflip/celflip.h"

extern "C" celflip_status celflip_write_png(const celflip_decoder*, const celflip_frame*,
                                            celflip_write_fn, void*) {
    return CELFLIP_UNSUPPORTED;
}
