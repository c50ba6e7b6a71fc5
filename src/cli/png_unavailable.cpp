// A build without libpng (CELFLIP_PNG off) writes no PNG files: the command
// line refuses --format png and apng before anything is read.
#include "cli/convert_png.h"

namespace celflip {

bool png_available() {
    return false;
}

int convert_to_png(bytes, std::string_view, const convert_options&, report&) {
    return exit_usage;
}

int convert_to_apng(bytes, std::string_view, const convert_options&, report&) {
    return exit_usage;
}

} // namespace celflip
