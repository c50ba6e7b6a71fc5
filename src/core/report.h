#pragma once
// Report lines: operands written in order with one blank between neighbours
// and a line feed at the end. Text is kept in memory and passed on to the sink
// (standard output for the program) in large blocks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/fourcc.h"

namespace celflip {

struct report {
    std::string text;
    std::FILE* sink = nullptr; // null: keep everything in `text` (tests, fuzzing)
};

void report_append(report& r, std::string_view text);
void report_append(report& r, std::int64_t value);
inline void report_append(report& r, const char* text) {
    report_append(r, std::string_view{text});
}
inline void report_append(report& r, const std::string& text) {
    report_append(r, std::string_view{text});
}
inline void report_append(report& r, fourcc id) {
    report_append(r, id.view());
}
inline void report_append(report& r, int value) {
    report_append(r, std::int64_t{value});
}
inline void report_append(report& r, unsigned value) {
    report_append(r, std::int64_t{value});
}

void report_end_line(report& r);
// Passes the kept text on to the sink, if there is one.
void report_flush(report& r);

template <class First, class... Rest> void say(report& r, const First& first, const Rest&... rest) {
    report_append(r, first);
    ((r.text.push_back(' '), report_append(r, rest)), ...);
    report_end_line(r);
}

} // namespace celflip
