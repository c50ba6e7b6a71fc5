// The options, one table entry each: adding an option is adding an entry.
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

#include "cli/cycle_options.h"

namespace celflip {
namespace {

constexpr std::int32_t max_fps = 65535;        // an fcTL delay denominator is 16-bit
constexpr std::int64_t max_jobs = 1024;        // more threads than any machine's processors
constexpr std::int64_t max_time_limit = 86400; // a day, in seconds
constexpr std::int64_t max_container_depth = 64;
// SIZE: bytes, or K, M, G or T of 1024 times the one before.
constexpr const char* size_suffixes = "KMGT";
// 2^40 bytes, so a T suffix allows only the number 1 and a G suffix at most 1024.
constexpr std::int64_t max_container_limit = std::int64_t{1} << 40; // 1T

// What an option does with its value: an empty text, or what is wrong.
using apply_fn = std::string (*)(run_settings&, std::string_view value);

// One entry per option: parse_command_line finds an entry by its long name or its letter, and
// say_help prints every entry in table order.
struct option_entry {
    std::string_view name; // "--format"
    char letter;           // its one-letter form ('j' for -j), or 0
    const char* value;     // how --help names its value; null for none
    std::string_view help; // its lines of --help, '\n' between them
    // Called with the option's value, which is empty for an option that takes none; an empty
    // returned text means the value was accepted.
    apply_fn apply;
};

// Accepts only plain decimal digits with an optional leading minus and nothing after them, between
// low and high inclusive: "12x", " 12" and "+5" fail, as does a number too large for std::int64_t.
// On failure `value` is left unchanged.
bool whole_number(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

std::string set_format(run_settings& s, std::string_view value) {
    // Matched exactly and with case, so "PNG" is refused.
    if (value == "bmp")
        s.convert.format = output_format::bmp;
    else if (value == "png")
        s.convert.format = output_format::png;
    else if (value == "apng")
        s.convert.format = output_format::apng;
    else
        return "unknown format '" + std::string{value} + "' (bmp, png, apng)";
    return {};
}

std::string set_output_dir(run_settings& s, std::string_view value) {
    // Reached with an empty value by "--output-dir=", since a value given after '=' is passed as
    // it stands.
    if (value.empty()) return "--output-dir needs a folder";
    s.convert.output_dir = value;
    return {};
}

std::string set_fps(run_settings& s, std::string_view value) {
    std::int64_t fps = 0;
    if (!whole_number(value, 1, max_fps, fps))
        return "--fps needs a whole number from 1 to " + std::to_string(max_fps);
    s.convert.zero_time_fps = static_cast<std::int32_t>(fps);
    return {};
}

std::string set_frame_names(run_settings& s, std::string_view value) {
    // Checked here without knowing the format. Once every option is read, parse_command_line
    // checks the pattern again with true, but only when the format writes one file a frame and
    // --describe is not given, so --format may come before or after this option.
    const std::string wrong = check_name_pattern(value, false);
    if (!wrong.empty()) return wrong;
    s.convert.names.pattern = value;
    return {};
}

std::string set_max_frames(run_settings& s, std::string_view value) {
    std::int64_t frames = 0;
    // The upper bound is std::int32_t's maximum, so the cast below keeps the value.
    if (!whole_number(value, 1, std::numeric_limits<std::int32_t>::max(), frames))
        return "--max-frames needs a whole number from 1 to " +
               std::to_string(std::numeric_limits<std::int32_t>::max());
    s.convert.max_frames = static_cast<std::int32_t>(frames);
    return {};
}

std::string set_jobs(run_settings& s, std::string_view value) {
    std::int64_t jobs = 0;
    if (!whole_number(value, 1, max_jobs, jobs))
        return "--jobs needs a whole number from 1 to " + std::to_string(max_jobs);
    // At most max_jobs, so the value fits an unsigned.
    s.jobs = static_cast<unsigned>(jobs);
    return {};
}

std::string set_time_limit(run_settings& s, std::string_view value) {
    std::int64_t seconds = 0;
    // 0 is accepted, unlike the other counts, and stands for no limit.
    if (!whole_number(value, 0, max_time_limit, seconds))
        return "--time-limit needs a whole number of seconds from 0 (none) to " +
               std::to_string(max_time_limit);
    s.time_limit_seconds = seconds;
    return {};
}

// A size in bytes, with an optional K, M, G or T after the number.
bool size_value(std::string_view text, std::int64_t high, std::int64_t& value) {
    // Only an upper-case K, M, G or T as the last character counts as a suffix. Because strchr
    // also finds the text's terminating '\0', `*s` is tested as well. Anything else is left for
    // whole_number, so "4k" fails.
    std::int64_t unit = 1;
    if (!text.empty())
        if (const char* s = std::strchr(size_suffixes, text.back()); s && *s) {
            // Each step of the suffix is 10 more bits: K gives 2^10 and T gives 2^40. For "4G", s
            // - size_suffixes is 2, so unit is 2^30.
            unit <<= 10 * (s - size_suffixes + 1);
            text.remove_suffix(1);
        }
    std::int64_t n = 0;
    // The high bound is divided by the unit so that n * unit cannot exceed high: for "4G" this
    // allows n up to 2^40 / 2^30 = 1024, giving 4 * 2^30 bytes.
    if (!whole_number(text, 1, high / unit, n)) return false;
    value = n * unit;
    return true;
}

std::string set_container_limit(run_settings& s, std::string_view value) {
    std::int64_t bytes = 0;
    if (!size_value(value, max_container_limit, bytes))
        return "--container-limit needs a size from 1 to 1T, in bytes or with K, M, G or T "
               "(4G)";
    // size_value only yields values from 1 upward, so the cast to unsigned keeps them.
    s.containers.max_unpacked_bytes = static_cast<std::uint64_t>(bytes);
    return {};
}

std::string set_container_depth(run_settings& s, std::string_view value) {
    std::int64_t depth = 0;
    if (!whole_number(value, 1, max_container_depth, depth))
        return "--container-depth needs a whole number from 1 to " +
               std::to_string(max_container_depth);
    s.containers.max_depth = static_cast<std::int32_t>(depth);
    return {};
}

std::string set_quiet(run_settings& s, std::string_view) {
    // An option without a value is never handed one, because parse_command_line refuses
    // "--quiet=..." first.
    s.quiet = true;
    return {};
}

std::string set_json(run_settings& s, std::string_view value) {
    if (value.empty()) return "--json needs a file, or - for standard output";
    s.json_path = value;
    return {};
}

std::string set_describe(run_settings& s, std::string_view) {
    s.describe = true;
    return {};
}

std::string set_cycle(run_settings& s, std::string_view) {
    s.convert.cycle = true;
    return {};
}

// Every apply member must be a plain function pointer, so the entries that need s.convert use
// lambdas with no captures, which convert to apply_fn.
constexpr option_entry options[] = {
    {"--format", 0, "bmp|png|apng",
     "bmp: one 24-bit BMP file a frame (the default);\n"
     "png: one PNG file a frame, palette, transparency,\n"
     "pixel aspect and texts kept; apng: one PNG file an\n"
     "input, animated (looping) when it has more frames",
     set_format},
    {"--output-dir", 0, "DIR",
     "write the files into DIR (made when missing); a\n"
     "file's path below a folder named stays as its\n"
     "subfolders",
     set_output_dir},
    {"--fps", 0, "N",
     "in an APNG, show the frames whose ANHD time is 0\n"
     "(as fast as possible) for 1/N s (default 60); it\n"
     "changes no other frame's time: see --speed",
     set_fps},
    {"--speed", 0, "FACTOR",
     "play an APNG FACTOR times as fast (0.5: half as\n"
     "fast): every time of an animation or a colour\n"
     "cycle is multiplied by 1/FACTOR (0.001 to 1000)",
     [](run_settings& s, std::string_view value) { return set_speed(s.convert, value); }},
    {"--cycle", 0, nullptr,
     "play a picture's colour cycling (CRNG, CCRT, DRNG):\n"
     "with --format apng one looping APNG of the whole\n"
     "cycle, with png or bmp one file a frame of its\n"
     "loop; a picture that does not cycle is written\n"
     "still, an animation as without --cycle",
     set_cycle},
    {"--cycle-frames", 0, "N",
     "cut the cycle's loop after N frames (default 1000,\n"
     "at most 8191)",
     [](run_settings& s, std::string_view value) { return set_cycle_frames(s.convert, value); }},
    {"--cycle-clock", 0, "HZ",
     "count the ranges' rates at 50 Hz (PAL Amigas) or\n"
     "60 (the default)",
     [](run_settings& s, std::string_view value) { return set_cycle_clock(s.convert, value); }},
    {"--frame-names", 0, "PATTERN",
     "name the files by PATTERN: %s the name up to its\n"
     "first dot, %n the whole name, %d or %04d the frame\n"
     "number, %% a percent sign (the default is %s%d:\n"
     "pics/title.iff gives pics/title0.bmp)",
     set_frame_names},
    {"--max-frames", 0, "N", "convert only the first N frames of each input", set_max_frames},
    {"--jobs", 'j', "N", "convert N files at once (default: the processors)", set_jobs},
    {"--time-limit", 0, "SECONDS",
     "stop a file that takes longer and go on (default\n"
     "120 with several inputs, none with one; 0: none)",
     set_time_limit},
    {"--container-limit", 0, "SIZE",
     "unpack at most SIZE bytes from one disk image or\n"
     "archive, the containers inside it included (4G;\n"
     "K, M, G, T: KiB, MiB, GiB, TiB)",
     set_container_limit},
    {"--container-depth", 0, "N", "open containers at most N deep, the input too (8)",
     set_container_depth},
    {"--quiet", 0, nullptr,
     "print only the lines that report a fault, and the\n"
     "summary",
     set_quiet},
    {"--json", 0, "FILE",
     "write a JSON record of each input, then one of the\n"
     "run, to FILE (- for standard output, without the\n"
     "reports)",
     set_json},
    {"--describe", 0, nullptr, "write no files: print the JSON record of each input", set_describe},
};

// Names are compared whole, so a shortened "--form" matches nothing and is reported as an unknown
// option.
const option_entry* find_option(std::string_view name) {
    for (const option_entry& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

const option_entry* find_letter(char letter) {
    // Entries without a letter store 0, and that test keeps them from matching. Only --jobs has a
    // letter, 'j'.
    for (const option_entry& o : options)
        if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

bool answers_alone(std::string_view arg) {
    return arg == "--help" || arg == "-h" || arg == "--version";
}

} // namespace

parsed_command_line parse_command_line(int argc, const char* const* argv) {
    parsed_command_line parsed;
    run_settings& s = parsed.settings;
    // The container limits get their defaults before any option can overwrite them.
    celflip_container_options_init(&s.containers);
    // Any error ends the parse with command::usage and the message; the settings gathered so far
    // are returned with it.
    const auto fail = [&](std::string error) {
        parsed.what = command::usage;
        parsed.error = std::move(error);
        return parsed;
    };
    // --help, -h and --version are answered only as the sole argument; anywhere else the loop
    // refuses them.
    if (argc == 2 && answers_alone(argv[1])) {
        parsed.what = std::string_view{argv[1]} == "--version" ? command::version : command::help;
        return parsed;
    }
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // After "--", any argument is a path, as is "-" for standard input, an empty argument, or
        // one not starting with '-'.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            // Standard input can be read only once, so a second "-" is an error.
            if (arg == "-")
                for (const std::string& p : s.paths)
                    if (p == "-") return fail("standard input (-) can be read only once");
            s.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (answers_alone(arg)) return fail(std::string{arg} + " is given alone");
        // --name, --name=value, -j N, -jN
        std::string_view name = arg, value;
        bool has_value = false;
        const option_entry* option = nullptr;
        if (arg.starts_with("--")) {
            // "--format=png" splits into the name "--format" and the value "png". "--quiet=" still
            // counts as having a value, an empty one, and is refused at the "takes no value"
            // check.
            if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
                name = arg.substr(0, equals);
                value = arg.substr(equals + 1);
                has_value = true;
            }
            option = find_option(name);
        } else {
            // The short form is the letter after the dash: "-j4" gives the name "-j" and the value
            // "4", while "-j" alone takes its value from the next argument.
            option = find_letter(arg[1]);
            name = arg.substr(0, 2);
            if (arg.size() > 2) {
                value = arg.substr(2);
                has_value = true;
            }
        }
        if (!option)
            return fail("unknown option '" + std::string{arg.starts_with("--") ? name : arg} + "'");
        if (!option->value && has_value) return fail(std::string{option->name} + " takes no value");
        if (option->value && !has_value) {
            if (i + 1 >= argc)
                return fail(std::string{option->name} + " needs a value (" + option->value + ")");
            // The next argument is taken as the value even when it starts with '-': "--fps -1"
            // passes "-1", which set_fps then refuses.
            value = argv[++i];
        }
        if (std::string wrong = option->apply(s, value); !wrong.empty()) return fail(wrong);
    }
    if (s.paths.empty()) {
        parsed.what = command::usage;
        // A bare "celflip" gets the usage text without an error; given arguments that name no
        // path, it gets an error as well.
        if (argc > 1) parsed.error = "no file or folder to convert";
        return parsed;
    }
    // With apng, one file holds every frame of an input, so the frame-names pattern gets no second
    // check.
    const bool one_file_a_frame = s.convert.format != output_format::apng;
    if (!s.convert.names.pattern.empty() && one_file_a_frame && !s.describe) {
        const std::string wrong = check_name_pattern(s.convert.names.pattern, true);
        if (!wrong.empty()) return fail(wrong);
    }
    return parsed;
}

void say_help(report& out) {
    say(out, usage_line);
    for (const char* line : {
             "Converts Amiga IFF pictures and animations into BMP or PNG files, one a frame,",
             "reporting every chunk read. Each PATH is a file, a folder (every IFF file in it",
             "and its subfolders, whatever its name), or - for standard input. A disk image",
             "(ADF, HDF, ADZ, DMS), an archive (LhA, zip, gzip) or a crunched file",
             "(PowerPacker, XPK, Imploder), named or in a folder, is opened and every IFF",
             "file inside converted: disk.adf:Pics/Title, written as",
             "disk.adf_files/Pics/Title0.bmp.",
         })
        say(out, line);
    // The width that the option heads are padded to. "  -j, --jobs N" (14 characters) is padded
    // out to 26, and a head of 26 or more gets just one space.
    constexpr std::size_t column = 26;
    for (const option_entry& o : options) {
        std::string head = "  ";
        if (o.letter) head.append("-").append(1, o.letter).append(", ");
        head.append(o.name);
        if (o.value) head.append(" ").append(o.value);
        std::string_view help = o.help;
        bool first = true;
        while (!help.empty()) {
            // For the last help line, find returns npos, and the min turns that into the remaining
            // length.
            const std::size_t end = std::min(help.find('\n'), help.size());
            // Only an option's first help line carries its head. The lines after it start empty,
            // and the padding below indents them to the same column.
            std::string line = first ? head : std::string{};
            line.resize(std::max(line.size() + 1, column), ' ');
            line.append(help.substr(0, end));
            say(out, line);
            // After the last line, end + 1 would pass the end of the text, so the prefix removed
            // is capped at the text's size, which empties it and ends the loop.
            help.remove_prefix(std::min(end + 1, help.size()));
            first = false;
        }
    }
    for (const char* line : {
             "  -h, --help              print this help; --version prints the version",
             "Example: a folder tree into another folder as PNG files, with a JSON report:",
             "  celflip --format png --output-dir png --json report.jsonl pics",
         })
        say(out, line);
}

} // namespace celflip
