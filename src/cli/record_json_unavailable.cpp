// A build without nlohmann-json (CELFLIP_JSON off) writes no JSON: the
// command line refuses --json and --describe before anything is read.
#include "cli/record.h"

namespace celflip {

bool json_available() {
    return false;
}

std::string json_file_record(const file_record&) {
    return {};
}

std::string json_summary_record(const run_totals&) {
    return {};
}

} // namespace celflip
