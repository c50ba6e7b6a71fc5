#pragma once
// Folder trees for the tests of whole runs: written from a table of paths
// and contents, and read back whole.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fixture {

using file_tree = std::map<std::string, std::vector<std::uint8_t>>; // relative path: bytes

// Writes every file of the tree under `root`, making the folders. False when
// one cannot be written.
bool write_tree(const std::filesystem::path& root, const file_tree& tree);

// Every regular file under `root`, by its path relative to it.
file_tree read_tree(const std::filesystem::path& root);

// The report and the JSON records with their times as 0: what changes from
// one run to the next.
std::string without_times(std::string text);

} // namespace fixture
