// The JSON Lines record, written by nlohmann-json. Bytes from the file (chunk
// IDs, form types, text chunks, report lines) are Latin-1, as IFF text is,
// and are written as the characters they stand for, so every byte is kept.
// File names are bytes too: a name that is not valid UTF-8 is written with
// each byte outside a valid sequence, and each backslash, as \xNN, and the
// record says so (names_escaped).
#include <nlohmann/json.hpp>

#include "cli/record.h"
#include "cli/terminal.h"
#include "container/latin1.h"

namespace celflip {
namespace {

using json = nlohmann::ordered_json;

// File text (IDs, texts, report lines) is Latin-1, as IFF text is.
std::string latin1(std::string_view bytes) {
    // IFF text bytes are Latin-1. Each byte becomes the UTF-8 form of its character, so
    // nlohmann-json gets valid UTF-8.
    return latin1_to_utf8(bytes);
}

// An absent optional gives JSON null, so the key is still written.
json text_or_null(const std::optional<std::string>& text) {
    return text ? json(latin1(*text)) : json(nullptr);
}

// A file name as JSON text; `escaped` is set when it had to be escaped.
std::string name_text(std::string_view name, bool& escaped) {
    // A valid UTF-8 name, backslashes included, is written unchanged. Only an invalid name is
    // escaped.
    if (valid_utf8(name)) return std::string{name};
    escaped = true;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = utf8_length_at(name, i);
        const auto b = static_cast<std::uint8_t>(name[i]);
        // Valid sequences other than a backslash are copied whole. A byte that starts no valid
        // sequence, or a backslash, becomes \xNN. The bytes 'a', 0xE9, '\' give "a\xE9\x5C".
        if (length > 0 && b != '\\') {
            text.append(name.substr(i, length));
            i += length;
            continue;
        }
        // The high nibble, then the low one: 0xE9 gives 'E' then '9'.
        text += "\\x";
        text += digits[b >> 4];
        text += digits[b & 0xF];
        ++i;
    }
    return text;
}

// Every status other than ended_early and unsupported is written as "malformed".
const char* fault_kind(celflip_status kind) {
    switch (kind) {
    case CELFLIP_ENDED_EARLY:
        return "ended_early";
    case CELFLIP_UNSUPPORTED:
        return "unsupported";
    default:
        return "malformed";
    }
}

// Adds "none" and "out_of_memory" to the fault words, for the single worst status.
const char* worst_name(celflip_status worst) {
    switch (worst) {
    case CELFLIP_OK:
        return "none";
    case CELFLIP_OUT_OF_MEMORY:
        return "out_of_memory";
    default:
        return fault_kind(worst);
    }
}

// An empty vector gives [], not null.
json numbers(const std::vector<std::int32_t>& values) {
    json list = json::array();
    for (const std::int32_t v : values) list.push_back(v);
    return list;
}

} // namespace

bool json_available() {
    return true;
}

// ordered_json keeps keys in insertion order, so every record lists its fields in the same order.
// `escaped` is shared by every name_text call below: one escaped name among the path, containers,
// faults, outputs, addition or problems sets names_escaped.
std::string json_file_record(const file_record& record) {
    const job_outcome& job = record.job;
    const input_facts& f = job.facts;
    bool escaped = false;
    json r;
    r["record"] = "file";
    r["path"] = name_text(record.entry.path, escaped);
    const container_part* part = record.entry.container;
    json containers = json::array();
    json container_faults = json::array();
    if (part) {
        for (const std::string& c : part->containers) containers.push_back(name_text(c, escaped));
        for (const container_fault& f : part->faults)
            container_faults.push_back({{"kind", fault_kind(f.status)},
                                        {"text", name_text(f.text, escaped)},
                                        {"where", name_text(f.where, escaped)}});
    }
    r["containers"] = std::move(containers);
    // A null kind, or no container part, is written as null.
    r["container"] = part && part->kind ? json(part->kind) : json(nullptr);
    r["container_faults"] = std::move(container_faults);
    r["status"] = status_name(record.status);
    r["exit_status"] = job.exit_status;
    // Group and form type are null for an input that was not described. The picture fields below
    // are null without a picture, so the record keeps the same keys either way.
    const bool described = f.described;
    r["group"] = described ? json(latin1(f.group)) : json(nullptr);
    r["form_type"] = described ? json(latin1(f.form_type)) : json(nullptr);
    r["family"] = text_or_null(f.family);
    const bool picture = f.has_picture;
    const auto picture_value = [&](std::int64_t v) { return picture ? json(v) : json(nullptr); };
    r["width"] = picture_value(f.width);
    r["height"] = picture_value(f.height);
    r["planes"] = picture_value(f.planes);
    r["display_mode"] = picture ? text_or_null(f.display_mode) : json(nullptr);
    r["line_palette"] = picture ? text_or_null(f.line_palette) : json(nullptr);
    r["coding"] = picture ? text_or_null(f.coding) : json(nullptr);
    r["colours"] = picture_value(f.colours);
    r["masking"] = picture_value(f.masking);
    r["compression"] = picture_value(f.compression);
    r["aspect_x"] = picture_value(f.aspect_x);
    r["aspect_y"] = picture_value(f.aspect_y);
    // camg is null both without a picture and when the optional is empty.
    r["camg"] = picture && f.camg ? json(*f.camg) : json(nullptr);
    r["delta_methods"] = numbers(f.delta_methods);
    // The frame count is the number of frame_jiffies entries.
    r["frames"] = f.frame_jiffies.size();
    r["frame_jiffies"] = numbers(f.frame_jiffies);
    json texts = json::array();
    for (const text_fact& t : f.texts)
        texts.push_back({{"id", latin1(t.id)}, {"text", latin1(t.bytes)}});
    r["texts"] = std::move(texts);
    json faults = json::array();
    for (const fault_fact& e : f.faults)
        faults.push_back({{"kind", fault_kind(e.kind)},
                          {"chunk", e.chunk.empty() ? json(nullptr) : json(latin1(e.chunk))},
                          {"offset", e.offset},
                          {"frame", e.frame},
                          {"text", latin1(e.text)}});
    r["faults"] = std::move(faults);
    r["faults_left_out"] = f.faults_left_out;
    r["worst_fault"] = worst_name(f.worst);
    r["no_picture"] = text_or_null(f.no_picture);
    json skipped = json::array();
    for (const skipped_form_fact& s : f.skipped_forms)
        skipped.push_back({{"type", latin1(s.type)}, {"offset", s.offset}, {"size", s.size}});
    r["skipped_forms"] = std::move(skipped);
    json ranges = json::array();
    for (const range_fact& g : f.ranges)
        ranges.push_back(
            {{"chunk", latin1(g.chunk)},
             {"offset", g.offset},
             {"state", g.state},
             {"why_ignored", g.why_ignored.empty() ? json(nullptr) : json(g.why_ignored)},
             {"direction", g.direction},
             {"low", g.low},
             {"high", g.high},
             {"step_seconds", {g.step_num, g.step_den}}});
    r["colour_ranges"] = std::move(ranges);
    r["colour_ranges_left_out"] = f.ranges_left_out;
    json outputs = json::array();
    std::uint64_t bytes_out = 0;
    // bytes_out is the sum of the written files' sizes, not a separate count.
    for (const written_file& w : job.written.files) {
        outputs.push_back({{"path", name_text(w.name, escaped)}, {"bytes", w.bytes}});
        bytes_out += w.bytes;
    }
    r["outputs"] = std::move(outputs);
    // renamed is null when the input's names were not taken. Otherwise it holds the addition,
    // escaped like any name.
    r["renamed"] =
        record.addition.empty() ? json(nullptr) : json(name_text(record.addition, escaped));
    json problems = json::array();
    for (const std::string& p : job.problems) problems.push_back(name_text(p, escaped));
    r["problems"] = std::move(problems);
    r["bytes_in"] = job.bytes_in;
    r["bytes_out"] = bytes_out;
    // Rounds to three decimals: 12.34567 gives 12345.67 + 0.5, cast to 12346, then 12.346.
    r["milliseconds"] = static_cast<std::int64_t>(job.milliseconds * 1000 + 0.5) / 1000.0;
    r["names_escaped"] = escaped;
    return r.dump(-1, ' ', true);
}

std::string json_summary_record(const run_totals& t) {
    json r;
    r["record"] = "summary";
    r["files"] = t.files;
    // One key per status, named by status_name in enum order. This relies on input_status_count
    // matching the enumerators.
    for (std::size_t i = 0; i < input_status_count; ++i)
        r[status_name(static_cast<input_status>(i))] = t.by_status[i];
    r["skipped"] = t.skipped;
    r["frames_written"] = t.frames_written;
    r["bytes_written"] = t.bytes_written;
    r["milliseconds"] = static_cast<std::int64_t>(t.milliseconds * 1000 + 0.5) / 1000.0;
    r["exit_status"] = t.exit_status;
    return r.dump(-1, ' ', true);
}

} // namespace celflip
