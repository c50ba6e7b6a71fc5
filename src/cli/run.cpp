// The command line's answers (--help, --version, what is wrong with it),
// then what the run needs before anything is read: the output folder, the
// JSON file and the list of inputs.
#include "cli/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "cli/command_line.h"
#include "cli/convert_png.h"
#include "cli/record.h"
#include "version.h"

namespace celflip {
namespace {

int usage_error(const std::string& error, run_io& io) {
    say_banner(io.out);
    if (!error.empty()) {
        say(io.out, error);
        say(io.err, "celflip: " + error);
    }
    say(io.out, usage_line);
    return exit_usage;
}

// Makes the output folder when it is missing. Returns 0 or the errno of why
// it cannot be used.
int make_output_folder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return error ? error.value() : errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

void json_line(void* context, const char* line, std::size_t length) {
    std::FILE* file = static_cast<std::FILE*>(context);
    std::fwrite(line, 1, length, file);
    std::fputc('\n', file);
    std::fflush(file); // each record is whole on disk as soon as it is written
}

} // namespace

int run(int argc, const char* const* argv, run_io& io) {
    parsed_command_line parsed = parse_command_line(argc, argv);
    if (parsed.what == command::version) {
        say(io.out, "Celflip " CELFLIP_VERSION " (" CELFLIP_RELEASE_DATE ")");
        return exit_ok;
    }
    if (parsed.what == command::help) {
        say_banner(io.out);
        say_help(io.out);
        return exit_ok;
    }
    if (parsed.what == command::usage) return usage_error(parsed.error, io);
    run_settings& s = parsed.settings;
    // Like a value the option does not take: refused before anything is read.
    if (s.convert.format != output_format::bmp && !png_available() && !s.describe)
        return usage_error(
            "This build has no PNG writer (it was built without libpng): use --format bmp", io);
    if ((s.json_path || s.describe) && !json_available())
        return usage_error("This build has no JSON writer (it was built without nlohmann-json): "
                           "leave out --json and --describe",
                           io);
    if (!s.convert.output_dir.empty() && !s.describe) {
        if (const int error = make_output_folder(s.convert.output_dir); error != 0) {
            say_banner(io.out);
            say(io.out, "Could not open the output folder", s.convert.output_dir + ":",
                std::strerror(error));
            say(io.err, "celflip: could not open the output folder " + s.convert.output_dir + ": " +
                            std::strerror(error));
            return exit_failed;
        }
        s.convert.sink.make_folders = true; // the subfolders of the inputs' paths
    }
    std::FILE* json_file = nullptr;
    report json_file_lines;
    report* json = nullptr;
    if (s.json_path && *s.json_path != "-") {
        json_file = std::fopen(s.json_path->c_str(), "w");
        if (!json_file) {
            const int error = errno;
            say_banner(io.out);
            say(io.out, "Could not open the JSON file", *s.json_path + ":", std::strerror(error));
            say(io.err, "celflip: could not open the JSON file " + *s.json_path + ": " +
                            std::strerror(error));
            return exit_failed;
        }
        json_file_lines.sink = json_line;
        json_file_lines.context = json_file;
        json = &json_file_lines;
    } else if (s.json_path || s.describe) {
        json = &io.raw;
    }

    const input_list inputs = list_inputs(s.paths);
    collection_settings c;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    c.jobs = s.jobs > 0 ? s.jobs : processors;
    c.quiet = s.quiet;
    c.text_reports = json != &io.raw;
    c.json = json;
    c.json_summary = !s.describe;
    c.time_limit_seconds =
        s.time_limit_seconds.value_or(inputs.entries.size() > 1 ? default_time_limit_seconds : 0);
    c.job.describe = s.describe;
    c.job.options = s.convert;
    c.job.options.time_limit_seconds = c.time_limit_seconds;
    // PNG frames are compressed by threads of their own when one file is
    // converted at a time; with several at once, each by its own thread.
    const bool one_at_a_time = c.jobs == 1 || inputs.entries.size() == 1;
    c.job.options.png_threads = one_at_a_time ? -1 : 0;
    const int status = run_collection(inputs, c, io);
    if (json_file && std::fclose(json_file) != 0) {
        say(io.err,
            "celflip: could not write the JSON file " + *s.json_path + ": " + std::strerror(errno));
        return std::max(status, exit_failed);
    }
    return status;
}

} // namespace celflip
