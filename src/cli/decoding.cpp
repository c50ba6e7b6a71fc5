/*
 * Opens the library's decoder with the command line's limits and report callback, tied to the
 * cancel timer when there is one. When the run ends, its last status becomes a report line and a
 * failure flag before the decoder is closed. Report lines can also be held as '\n'-ended text and
 * replayed in order.
 */
#include "cli/decoding.h"

#include "cli/cancel.h"
#include "cli/facts.h"

namespace celflip {

celflip_decoder* open_decoding(bytes input, const convert_options& options,
                               celflip_pixel_format format, celflip_report_fn report_line,
                               void* context) {
    celflip_options decoding;
    celflip_options_init(&decoding);
    decoding.format = format;
    decoding.max_buffer_bytes = options.max_buffer_bytes;
    decoding.max_frames = options.max_frames;
    decoding.report = report_line;
    decoding.report_context = context;
    celflip_decoder* decoder = nullptr;
    if (celflip_open(input.data(), input.size(), &decoding, &decoder) != CELFLIP_OK) return nullptr;
    // Attached only once opening succeeds, so the timer only ever stops a live decoder.
    if (options.cancel) options.cancel->attach(decoder);
    return decoder;
}

void say_stopped(celflip_status last, const convert_options& options, report& out) {
    // A cancelled run is the time limit; any other status is named by the library.
    const std::string line =
        last == CELFLIP_CANCELLED
            ? "Stopped: longer than the time limit (" + std::to_string(options.time_limit_seconds) +
                  " s)"
            : line_of("Could not convert the file:", celflip_status_string(last));
    say(out, line);
    if (options.facts) {
        options.facts->stop_line = line;
        options.facts->stopped = last == CELFLIP_CANCELLED;
    }
}

void end_decoding(celflip_decoder* decoder, const convert_options& options) {
    // Both happen before the decoder is closed, so neither touches a closed decoder.
    if (options.cancel) options.cancel->detach();
    if (options.facts) keep_facts(decoder, *options.facts);
    celflip_close(decoder);
}

bool close_decoding(celflip_decoder* decoder, celflip_status last, const convert_options& options,
                    report& out) {
    bool failed = false;
    // CELFLIP_END is the only normal end.
    if (last != CELFLIP_END) {
        say_stopped(last, options, out);
        failed = true;
    }
    // Damage counts as failure even when every frame came out.
    if (celflip_worst_fault(decoder) != CELFLIP_OK) failed = true;
    end_decoding(decoder, options);
    return failed;
}

std::vector<celflip_text> decoder_texts(const celflip_decoder* decoder) {
    std::vector<celflip_text> texts(celflip_text_count(decoder));
    for (std::size_t i = 0; i < texts.size(); ++i) celflip_text_at(decoder, i, &texts[i]);
    return texts;
}

void hold_report_line(std::string& held, const char* line, std::size_t length) {
    held.append(line, length);
    held.push_back('\n');
}

void pass_held_lines(std::string_view held, report& out) {
    std::size_t at = 0;
    // Each '\n'-ended piece goes out as one report line; hold_report_line always ends its lines
    // with '\n', so none is lost.
    for (std::size_t end; (end = held.find('\n', at)) != std::string_view::npos; at = end + 1) {
        report_append(out, held.substr(at, end - at));
        report_end_line(out);
    }
}

} // namespace celflip
