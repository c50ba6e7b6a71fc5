/*
 * Builds report lines in `text`; ending one hands it to the sink, or keeps it with a line feed.
 */
#include "core/report.h"

#include <charconv>

namespace celflip {

void report_append(report& r, std::string_view text) {
    r.text.append(text);
}

void report_append(report& r, std::int64_t value) {
    char digits[24];
    // 24 characters hold any 64-bit value with its sign.
    auto res = std::to_chars(digits, digits + sizeof digits, value);
    r.text.append(digits, res.ptr);
}

void report_end_line(report& r) {
    if (!r.sink) {
        r.text.push_back('\n');
        return;
    }
    r.sink(r.context, r.text.data(), r.text.size());
    r.text.clear();
}

} // namespace celflip
