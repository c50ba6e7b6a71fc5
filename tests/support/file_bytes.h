#pragma once
// Whole files as bytes, for inputs written to disk and frames read back.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace fixture {

// The bytes of the file at `p`; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p);
// Creates or replaces the file at `p` with `data`; false when that fails.
bool write_file(const std::filesystem::path& p, std::span<const std::uint8_t> data);

} // namespace fixture
