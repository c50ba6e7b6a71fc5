/*
 * Runs one input of a run from reading to its outcome. run_job first derives the output base from
 * the entry, then points a copy of the options at the job's own facts, written-file record and
 * cancel token. After that it reads the bytes through the entry's source and converts or only
 * describes them. At the end it gathers the stop line, a missing description and the failed writes
 * into `problems`, after the conversion has filled the facts and the record.
 */
#include "cli/job.h"

#include <chrono>
#include <cstring>

#include "cli/cancel.h"
#include "cli/convert_file.h"
#include "cli/decoding.h"
#include "core/big_buffer.h"
#include "version.h"

namespace celflip {
namespace {

// --describe: every frame decoded, nothing written.
int describe_only(bytes input, const convert_options& options, report& out) {
    // Frames are decoded as 24-bit RGB, with no callbacks to receive them.
    celflip_decoder* decoder = open_decoding(input, options, CELFLIP_RGB24, nullptr, nullptr);
    if (!decoder) {
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    celflip_frame frame;
    celflip_status status;
    // The loop only drives the decoder to its end; close_decoding then reports the faults and says
    // whether the input failed.
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK) {
    }
    return close_decoding(decoder, status, options, out) ? exit_failed : exit_ok;
}

} // namespace

void say_banner(report& out) {
    say(out, "Celflip " CELFLIP_VERSION " (" CELFLIP_RELEASE_DATE ")");
    say(out, "--------------------------------------------------------");
}

job_outcome run_job(const input_entry& entry, const job_settings& settings, cancel_token& cancel,
                    report& out) {
    const auto started = std::chrono::steady_clock::now();
    job_outcome job;
    convert_options options = settings.options;
    // The base already holds the output folder, so the folder is cleared below and not added a
    // second time.
    job.base = output_base(entry.naming, options.output_dir, entry.below);
    job.addition_at = addition_offset(job.base, options.names);
    options.output_dir.clear(); // in the base
    options.cancel = &cancel;
    options.facts = &job.facts;
    options.sink.written = &job.written;
    job.written.defer_tag = settings.defer_tag;
    if (settings.banner) say_banner(out);
    if (!entry.source) {
        say(out, "Could not open the folder...");
        std::string reason = "open " + entry.path + ": " + std::strerror(entry.error);
        report_append(out, reason);
        report_end_line(out);
        job.problems.push_back(std::move(reason));
        job.unreadable = true;
        job.exit_status = exit_failed;
    } else {
        big_unset_vector data;
        const read_outcome read = entry.source->read(entry, options.max_input_bytes, data);
        job.bytes_in = data.size();
        if (read.result != read_result::ok) {
            say_unread(read, entry.path, options, out);
            // A failed read and an overlong input are told apart, and only a failed read adds a
            // line to `problems`.
            job.unreadable = read.result == read_result::failed;
            job.too_long = read.result == read_result::too_long;
            if (job.unreadable) job.problems.push_back(unread_reason(read, entry.path));
            job.exit_status = exit_failed;
        } else if (settings.describe) {
            job.exit_status = describe_only(data, options, out);
        } else {
            job.exit_status = convert_bytes(data, job.base, options, out);
        }
    }
    if (!job.facts.stop_line.empty())
        job.problems.push_back(job.facts.stop_line);
    else if (!job.facts.described && !job.unreadable && !job.too_long)
        job.problems.push_back(no_memory_to_decode); // no decoder could be made
    for (const std::string& failure : job.written.failures) job.problems.push_back(failure);
    // The time measured covers reading as well as converting.
    job.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    return job;
}

} // namespace celflip
