#pragma once
// What the three ways of writing frames (BMP, PNG, APNG) share: opening the
// library's decoder over the input, ending the run, and the decoder's report
// lines held back until the files before them are reported.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "celflip/celflip.h"
#include "cli/options.h"
#include "core/report.h"

namespace celflip {

// A decoder of the input in `format`, its report lines given to
// `report_line` with `context`; null when there was no memory for it (the
// caller passes on what the decoder said, then says "Could not convert the
// file: out of memory").
celflip_decoder* open_decoding(bytes input, const convert_options& options,
                               celflip_pixel_format format, celflip_report_fn report_line,
                               void* context);
inline constexpr const char* no_memory_to_decode = "Could not convert the file: out of memory";

// Closes the decoder whose last celflip_next_frame gave `last`. Returns true
// when the run failed: the frames stopped early (reported here) or the input
// was damaged.
bool close_decoding(celflip_decoder* decoder, celflip_status last, const convert_options& options,
                    report& out);

// Says why the frames stopped before their end: "Could not convert the
// file: REASON", or "Stopped: longer than the time limit (N s)".
void say_stopped(celflip_status last, const convert_options& options, report& out);

// Closes the decoder, after keeping its facts (options.facts) and detaching
// it from options.cancel.
void end_decoding(celflip_decoder* decoder, const convert_options& options);

// The decoder's text chunks, in file order.
std::vector<celflip_text> decoder_texts(const celflip_decoder* decoder);

// Adds a report line to those held, each ended by '\n'.
void hold_report_line(std::string& held, const char* line, std::size_t length);

// Passes the held lines on to `out`.
void pass_held_lines(std::string_view held, report& out);

} // namespace celflip
