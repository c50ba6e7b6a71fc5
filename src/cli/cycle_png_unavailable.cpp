// A build without libpng (CELFLIP_PNG off) writes no PNG files: the command
// line refuses --format png and apng before anything is read, so these are
// never called.
#include "cli/convert_cycle.h"

namespace celflip {

bool write_cycle_pngs(const cycle_files&) {
    return false;
}

bool write_cycle_apng(const cycle_files&) {
    return false;
}

} // namespace celflip
