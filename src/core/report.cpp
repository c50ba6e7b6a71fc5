#include "core/report.h"

#include <charconv>

namespace celflip {

namespace {
constexpr std::size_t flush_threshold = 1 << 16;
}

void report_append(report& r, std::string_view text) {
    r.text.append(text);
}

void report_append(report& r, std::int64_t value) {
    char digits[24];
    auto res = std::to_chars(digits, digits + sizeof digits, value);
    r.text.append(digits, res.ptr);
}

void report_end_line(report& r) {
    r.text.push_back('\n');
    if (r.sink && r.text.size() >= flush_threshold) report_flush(r);
}

void report_flush(report& r) {
    if (!r.sink) return;
    if (!r.text.empty()) std::fwrite(r.text.data(), 1, r.text.size(), r.sink);
    std::fflush(r.sink);
    r.text.clear();
}

} // namespace celflip
