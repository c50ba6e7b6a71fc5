#include "support/convert_capture.h"

#include <sstream>

namespace fixture {
namespace {

bool keep_file(void* context, std::string_view name, celflip::bytes file) {
    auto* c = static_cast<captured*>(context);
    c->files[std::string{name}] = std::vector<std::uint8_t>(file.begin(), file.end());
    c->order.emplace_back(name);
    return true;
}

} // namespace

std::vector<std::string> captured::lines() const {
    std::vector<std::string> out;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

captured convert_in_memory(std::span<const std::uint8_t> input, const std::string& path,
                           std::int64_t max_buffer_bytes) {
    captured c;
    celflip::convert_options options;
    options.sink = {keep_file, &c};
    options.max_buffer_bytes = max_buffer_bytes;
    celflip::report out;
    c.status = celflip::convert_bytes(input, path, options, out);
    c.report = out.text;
    return c;
}

pixel bmp_pixel(const std::vector<std::uint8_t>& file, int x, int y) {
    auto le32 = [&](std::size_t at) {
        return static_cast<int>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
                                (file[at + 3] << 24));
    };
    const int width = le32(18), height = le32(22);
    const int stride = std::max(4, (3 * width + 3) / 4 * 4);
    const std::size_t at = 54 + static_cast<std::size_t>(height - 1 - y) * stride + 3 * x;
    return {file[at + 2], file[at + 1], file[at]};
}

} // namespace fixture
