/*
 * Maps a finished job to one status word and gives the word's text. status_of checks its cases in
 * a fixed order: unreadable, then stopped, then a zero exit status as converted, then the
 * decoder's findings.
 */
#include "cli/record.h"

namespace celflip {

// Each enumerator has its own word, and these are the keys of the JSON summary.
const char* status_name(input_status status) {
    switch (status) {
    case input_status::converted:
        return "converted";
    case input_status::damaged:
        return "damaged";
    case input_status::not_a_picture:
        return "not_a_picture";
    case input_status::unsupported:
        return "unsupported";
    case input_status::unreadable:
        return "unreadable";
    case input_status::stopped:
        return "stopped";
    case input_status::write_failed:
        return "write_failed";
    }
    // Reached only for a value outside the enumerators, which then reads as "damaged".
    return "damaged";
}

// The order decides the word. A stopped job is "stopped" even if its exit status is 0, and a job
// that ran too long or was never described is "unsupported" whatever its worst fault.
input_status status_of(const job_outcome& job) {
    if (job.unreadable) return input_status::unreadable;
    if (job.facts.stopped) return input_status::stopped;
    if (job.exit_status == 0) return input_status::converted;
    if (job.too_long || !job.facts.described) return input_status::unsupported;
    if (job.facts.no_picture) return input_status::not_a_picture;
    switch (job.facts.worst) {
    case CELFLIP_ENDED_EARLY:
    case CELFLIP_MALFORMED:
        return input_status::damaged;
    case CELFLIP_OK:
        // No fault was found yet the job failed. With a stop line it is unsupported; otherwise the
        // decode was whole and only writing failed.
        return job.facts.stop_line.empty() ? input_status::write_failed
                                           : input_status::unsupported; // out of memory
    default:
        return input_status::unsupported;
    }
}

} // namespace celflip
