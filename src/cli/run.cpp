// The command line: options, then the input path. --help, -h and --version
// are answered without converting when given alone; any other argument that
// begins with "-" before the path is an option, and the path is the last
// argument (a file named like an option is given as ./-name).
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

#include "cli/convert_file.h"
#include "cli/convert_png.h"
#include "cli/cycle_options.h"
#include "version.h"

namespace celflip {
namespace {

constexpr std::int32_t max_fps = 65535; // an fcTL delay denominator is 16-bit

void say_usage(report& out) {
    say(out, "Usage: celflip myfile.iff");
}

void say_help(report& out) {
    say_usage(out);
    for (const char* line : {
             "       celflip [--format bmp|png|apng] [--output-dir DIR] [--fps N]",
             "               [--speed FACTOR] [--cycle [--cycle-frames N] [--cycle-clock HZ]]",
             "               myfile.iff",
             "  --format bmp      one 24-bit BMP file a frame (the default)",
             "  --format png      one PNG file a frame: palette kept, transparency, pixel",
             "                    aspect, the file's texts and its colour ranges",
             "  --format apng     one PNG file for the whole input, animated when it holds",
             "                    more than one frame; it loops forever",
             "  --output-dir DIR  write the files into DIR (which must exist)",
             "  --fps N           in an APNG, show the frames whose ANHD time is 0 (as fast",
             "                    as possible) for 1/N s (default 60); it changes no other",
             "                    frame's time: see --speed",
             "  --speed FACTOR    play an APNG FACTOR times as fast (0.5: half as fast):",
             "                    every time of an animation or a colour cycle is",
             "                    multiplied by 1/FACTOR (0.001 to 1000)",
             "  --cycle           play a picture's colour cycling (CRNG, CCRT, DRNG): with",
             "                    --format apng one looping APNG of the whole cycle, with",
             "                    png or bmp one file a frame of its loop; a picture that",
             "                    does not cycle is written still, an animation as without",
             "                    --cycle",
             "  --cycle-frames N  cut the cycle's loop after N frames (default 1000, at",
             "                    most 8191)",
             "  --cycle-clock HZ  count the ranges' rates at 50 Hz (PAL Amigas) or 60 (the",
             "                    default)",
         })
        say(out, line);
}

bool parse_fps(std::string_view text, std::int32_t& fps) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > max_fps)
        return false;
    fps = value;
    return true;
}

// Reads the options before the path into `options`; false for anything that
// is not an option and its value.
bool parse_options(int count, const char* const* args, convert_options& options) {
    for (int i = 0; i < count; ++i) {
        if (std::string_view{args[i]} == "--cycle") { // a switch, without a value
            options.cycle = true;
            continue;
        }
        std::string_view name = args[i];
        std::string_view value;
        if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        } else if (i + 1 < count) {
            value = args[++i];
        } else {
            return false;
        }
        if (name == "--format") {
            if (value == "bmp")
                options.format = output_format::bmp;
            else if (value == "png")
                options.format = output_format::png;
            else if (value == "apng")
                options.format = output_format::apng;
            else
                return false;
        } else if (name == "--output-dir" && !value.empty()) {
            options.output_dir = value;
        } else if (name == "--fps") {
            if (!parse_fps(value, options.zero_time_fps)) return false;
        } else if (is_cycle_option(name)) {
            if (!parse_cycle_option(name, value, options)) return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int run(int argc, const char* const* argv, report& out) {
    say(out, "Celflip " CELFLIP_VERSION " (" CELFLIP_RELEASE_DATE ")");
    const std::string_view arg = argc == 2 ? argv[1] : "";
    if (arg == "--version") return exit_ok;
    say(out, "--------------------------------------------------------");
    if (arg == "--help" || arg == "-h") {
        say_help(out);
        return exit_ok;
    }
    convert_options options;
    if (argc < 2 || argv[argc - 1][0] == '-' || !parse_options(argc - 2, argv + 1, options)) {
        say_usage(out);
        return exit_usage;
    }
    // Like a value the option does not take: refused before anything is read.
    if (options.format != output_format::bmp && !png_available()) {
        say(out, "This build has no PNG writer (it was built without libpng): use --format bmp");
        say_usage(out);
        return exit_usage;
    }
    if (!options.output_dir.empty()) {
        struct stat st {};
        const int error = ::stat(options.output_dir.c_str(), &st) != 0 ? errno
                          : S_ISDIR(st.st_mode)                        ? 0
                                                                       : ENOTDIR;
        if (error != 0) {
            say(out, "Could not open the output folder", options.output_dir + ":",
                std::strerror(error));
            return exit_failed;
        }
    }
    return convert_file(argv[argc - 1], options, out);
}

} // namespace celflip
