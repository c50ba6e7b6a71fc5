/*
 * Writes a table of relative paths and contents to disk, reads a folder back into the same table,
 * and blanks the run times in report text so that two runs' outputs compare equal.
 */
#include "support/file_tree.h"

#include <regex>
#include <system_error>

#include "support/file_bytes.h"

namespace fixture {

namespace fs = std::filesystem;

bool write_tree(const fs::path& root, const file_tree& tree) {
    for (const auto& [path, bytes] : tree) {
        std::error_code error;
        // Errors from creating folders are ignored here; a folder that is missing then shows up as
        // write_file failing.
        fs::create_directories((root / path).parent_path(), error);
        if (!write_file(root / path, bytes)) return false;
    }
    return true;
}

file_tree read_tree(const fs::path& root) {
    file_tree tree;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && !it->is_symlink())
            tree[fs::relative(it->path(), root).string()] = read_file(it->path());
    return tree;
}

std::string without_times(std::string text) {
    // The patterns are static, so each is compiled only once. Both the summary seconds and each
    // record's milliseconds value become 0, including exponent forms such as 1.5e-05.
    static const std::regex summary_time(R"(--> Time  :  [0-9.]+ s)");
    static const std::regex record_time(R"("milliseconds":[0-9.e+-]+)");
    text = std::regex_replace(text, summary_time, "--> Time  :  0 s");
    return std::regex_replace(text, record_time, "\"milliseconds\":0");
}

} // namespace fixture
