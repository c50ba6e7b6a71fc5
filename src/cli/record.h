#pragma once
// The record of a run: each input's outcome in one word, the totals of the
// summary, and their JSON Lines form (one object an input, then one for the
// run; the schema is doc/celflip-record.schema.json). The JSON is written by
// nlohmann-json; a build without it (CELFLIP_JSON off) has no JSON writer and
// the command line refuses --json and --describe.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/job.h"

namespace celflip {

enum class input_status {
    converted,     // every frame decoded and written
    damaged,       // the data ended early or is malformed
    not_a_picture, // the whole input was read and held no picture
    unsupported,   // a picture of a kind or size that is not decoded
    unreadable,    // the file or folder could not be read
    stopped,       // longer than the time limit
    write_failed,  // decoded in full, but a file could not be written
};
inline constexpr std::size_t input_status_count = 7;

const char* status_name(input_status status); // "converted", "not_a_picture", ...
input_status status_of(const job_outcome& job);

// One input at the end of its conversion, its files in place.
struct file_record {
    const input_entry& entry;
    const job_outcome& job;
    input_status status;
    std::string addition; // added to its names (they were taken), or empty
};

struct run_totals {
    std::uint64_t files = 0;
    std::array<std::uint64_t, input_status_count> by_status{};
    std::uint64_t skipped = 0, frames_written = 0, bytes_written = 0;
    double milliseconds = 0;
    int exit_status = 0;
};

// Whether this build writes JSON.
bool json_available();

// One line of JSON (without its line feed).
std::string json_file_record(const file_record& record);
std::string json_summary_record(const run_totals& totals);

} // namespace celflip
