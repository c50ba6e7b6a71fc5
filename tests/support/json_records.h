#pragma once
// The JSON Lines of celflip --json and --describe: parsed, and checked
// against the published schema (doc/celflip-record.schema.json) with
// python3-jsonschema, which a test skips without.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fixture {

// Every line, parsed; a line that is not JSON gives a discarded value.
std::vector<nlohmann::json> parse_records(std::string_view lines);

enum class schema_check { valid, invalid, unavailable };
struct schema_result {
    schema_check check = schema_check::unavailable;
    std::string message; // the first invalid line and why
};

// Checks every line against the schema.
schema_result check_records(std::string_view lines);

} // namespace fixture
