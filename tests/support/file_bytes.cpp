/*
 * Reads and writes whole files as raw bytes, in binary mode so that no line-ending translation
 * alters them.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace fixture {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // The stream-buffer iterators read every byte up to end of file; a file that cannot be opened
    // yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const std::filesystem::path& p, std::span<const std::uint8_t> data) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    // Closing before the check flushes the buffer, so a failed final write also makes the result
    // false.
    out.close();
    return static_cast<bool>(out);
}

} // namespace fixture
