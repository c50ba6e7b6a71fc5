#pragma once
// A run over the inputs of the command line: each converted by one of a pool
// of threads, its report held until those before it are printed, so that the
// output, the files and the exit status are the same for any number of
// threads. One input alone prints as it goes, exactly as it always has.
//
// Files are named as the input alone would name them. With several inputs a
// file is written under a temporary name, and moved into place in input
// order as the report is printed: when a name was already written by an
// earlier input of the run, every file of the later one takes an addition
// (name_addition: pic_lbm0.bmp), its report says so, and nothing written in
// the run is ever replaced.
#include <cstdint>
#include <string_view>

#include "cli/inputs.h"
#include "cli/job.h"
#include "core/report.h"

namespace celflip {

struct run_io {
    report& out; // standard output, a line at a time (made safe on a terminal)
    report& raw; // standard output as it is: JSON
    report& err; // standard error, a line at a time
    // Draws the progress line on standard error (a terminal): the text to
    // show, or an empty text to remove it. Null: no progress line.
    void (*progress)(void* context, std::string_view line) = nullptr;
    void* progress_context = nullptr;
    std::size_t progress_width = 80; // the terminal's columns
};

struct collection_settings {
    job_settings job;
    unsigned jobs = 1;                   // inputs converted at once
    bool quiet = false;                  // only the lines that report a fault, and the summary
    bool text_reports = true;            // false: standard output holds JSON
    report* json = nullptr;              // where JSON records go; null: none
    bool json_summary = true;            // the record of the whole run, after the inputs'
    std::int64_t time_limit_seconds = 0; // 0: none
};

// Converts every input. Returns the exit status: the worst of the inputs'.
int run_collection(const input_list& inputs, const collection_settings& settings, run_io& io);

} // namespace celflip
