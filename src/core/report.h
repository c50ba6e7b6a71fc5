#pragma once
// Report lines: operands written in order with one blank between neighbours
// and a line feed at the end. Each line, once complete, is handed to the
// sink without its line feed; without a sink every line is kept in `text`.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fourcc.h"

namespace celflip {

using report_sink = void (*)(void* context, const char* line, std::size_t length);

struct report {
    std::string text; // the line being made; with no sink, every line so far
    report_sink sink = nullptr;
    void* context = nullptr;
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

template <class First, class... Rest> void say(report& r, const First& first, const Rest&... rest) {
    report_append(r, first);
    ((r.text.push_back(' '), report_append(r, rest)), ...);
    report_end_line(r);
}

// The line say() would write for the operands, without its line feed.
template <class... Operands> std::string line_of(const Operands&... operands) {
    report line;
    say(line, operands...);
    line.text.pop_back();
    return std::move(line.text);
}

} // namespace celflip
