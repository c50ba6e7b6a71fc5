#pragma once
// One input of a run converted on its own: read, converted through the
// library (or only described, for --describe), its report written to the
// report given, its facts, files and failures kept for the run's record.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/facts.h"
#include "cli/frame_files.h"
#include "cli/inputs.h"
#include "cli/options.h"
#include "core/report.h"

namespace celflip {

class cancel_token;

struct job_outcome {
    int exit_status = 0;
    input_facts facts;
    written_files written;
    // Lines that say why files are missing besides the data's faults: the
    // reason a file or folder could not be read, failed writes, a stop.
    std::vector<std::string> problems;
    bool unreadable = false; // the input (or folder) could not be read
    bool too_long = false;   // longer than the longest input read
    std::uint64_t bytes_in = 0;
    double milliseconds = 0;
    std::string base;            // the path its output names derive from
    std::size_t addition_at = 0; // where an addition to its names goes
};

struct job_settings {
    convert_options options; // its sink, names and folder are this run's
    bool describe = false;   // decode only: no files
    bool banner = true;      // the report starts with the banner, as a run alone
    std::string defer_tag;   // not empty: files are left for the run to move into place
};

// Converts the entry, its report going to `out`.
job_outcome run_job(const input_entry& entry, const job_settings& settings, cancel_token& cancel,
                    report& out);

// The banner and its rule, the first lines of every run.
void say_banner(report& out);

} // namespace celflip
