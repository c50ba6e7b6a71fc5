// The command line: one argument, the input path. --help, -h and --version
// are answered without converting; anything else given alone is a path.
#include <string_view>

#include "cli/convert_file.h"
#include "version.h"

namespace celflip {

int run(int argc, const char* const* argv, report& out) {
    say(out, "Celflip " CELFLIP_VERSION " (" CELFLIP_RELEASE_DATE ")");
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "--version") return exit_ok;
    say(out, "--------------------------------------------------------");
    if (arg == "--help" || arg == "-h") {
        say(out, "Usage: celflip myfile.iff");
        return exit_ok;
    }
    if (argc != 2) {
        say(out, "Usage: celflip myfile.iff");
        return exit_usage;
    }
    return convert_file(argv[1], convert_options{}, out);
}

} // namespace celflip
