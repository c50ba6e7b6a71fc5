/*
 * Runs celflip::convert_bytes on bytes held in memory, with a sink that copies each written frame
 * into a captured record. The report text and the exit status are kept alongside the frames.
 */
#include "support/convert_capture.h"

#include <sstream>

namespace fixture {
namespace {

bool keep_file(void* context, std::string_view name, celflip::bytes file) {
    auto* c = static_cast<captured*>(context);
    // A second write under the same name replaces the stored bytes, while order lists that name
    // again.
    c->files[std::string{name}] = std::vector<std::uint8_t>(file.begin(), file.end());
    c->order.emplace_back(name);
    return true;
}

} // namespace

std::vector<std::string> captured::lines() const {
    std::vector<std::string> out;
    std::istringstream in(report);
    // Splits on newlines: a final newline adds no empty line, and an empty report gives no lines.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

captured convert_in_memory(std::span<const std::uint8_t> input, const std::string& path,
                           std::int64_t max_buffer_bytes) {
    celflip::convert_options options;
    options.max_buffer_bytes = max_buffer_bytes;
    return convert_in_memory(input, options, path);
}

captured convert_in_memory(std::span<const std::uint8_t> input, celflip::convert_options options,
                           const std::string& path) {
    captured c;
    // Options arrive by value, so the caller's sink is untouched, and the capture points at c only
    // for the call below.
    options.sink = {keep_file, &c};
    celflip::report out;
    c.status = celflip::convert_bytes(input, path, options, out);
    c.report = out.text;
    return c;
}

} // namespace fixture
