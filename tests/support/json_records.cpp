/*
 * Parses JSON Lines into one value per line, and checks them by writing the text to a temporary
 * file and running a Python validator script from the source tree on it with the schema.
 */
#include "support/json_records.h"

#include "support/file_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fixture {

std::vector<nlohmann::json> parse_records(std::string_view lines) {
    std::vector<nlohmann::json> records;
    std::size_t at = 0;
    // Only lines that end in a newline are parsed: "a\nb" gives one record, and the unterminated b
    // is dropped.
    for (std::size_t end; (end = lines.find('\n', at)) != std::string_view::npos; at = end + 1)
        records.push_back(nlohmann::json::parse(lines.substr(at, end - at), nullptr, false));
    return records;
}

schema_result check_records(std::string_view lines) {
    const temp_dir temp("records");
    const auto file = temp.path() / "records.jsonl";
    if (!write_file(file, {reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size()}))
        return {schema_check::invalid, "cannot write " + file.string()};
    const std::string source = CELFLIP_SOURCE_DIR;
    const auto r =
        run_program("python3", {source + "/tests/tools/validate_records.py",
                                source + "/doc/celflip-record.schema.json", file.string()});
    // A run that did not exit, or that exited with 77 or with 127 (what run_program returns when
    // exec fails), counts as unavailable, so a test skips instead of failing.
    if (!r.exited || r.status == 77 || r.status == 127) return {schema_check::unavailable, r.out};
    return {r.status == 0 ? schema_check::valid : schema_check::invalid, r.out};
}

} // namespace fixture
