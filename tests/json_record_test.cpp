// The JSON Lines record of a run: every record the tests write is checked
// against the published schema, and its facts against the text report of
// the same input (the real files of ../shared/corpus too, when present).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "support/adf_writer.h"
#include "support/cycle_writers.h"
#include "support/file_bytes.h"
#include "support/file_tree.h"
#include "support/iff_writer.h"
#include "support/json_records.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;
using json = nlohmann::json;

const std::string banner = "Celflip 0.3 (31/01/26)\n" + std::string(56, '-') + "\n";

fixture::child_result celflip(const std::vector<std::string>& args, const fs::path& dir) {
    return fixture::run_celflip(args, {.dir = dir, .keep_err = true});
}

// Every record valid against the schema; true when it could be checked.
bool expect_valid(const std::string& lines) {
    const auto checked = fixture::check_records(lines);
    EXPECT_NE(checked.check, fixture::schema_check::invalid) << checked.message;
    return checked.check == fixture::schema_check::valid;
}

std::string text_of(const fs::path& file) {
    const auto bytes = fixture::read_file(file);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The reports of a run, one an input, split at their banners.
std::vector<std::string> reports_of(const std::string& out) {
    std::vector<std::string> reports;
    for (std::size_t at = out.find(banner); at != std::string::npos;) {
        const std::size_t next = out.find(banner, at + banner.size());
        reports.push_back(out.substr(at + banner.size(),
                                     next == std::string::npos ? next : next - at - banner.size()));
        at = next;
    }
    if (!reports.empty()) { // the summary is not the last input's
        std::string& last = reports.back();
        last = last.substr(0, last.find("Summary\n"));
    }
    return reports;
}

// Text as the record writes it: the bytes of the file read as Latin-1.
std::string latin1(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | b >> 6);
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// A file name as the record writes it: as it is when it is UTF-8, else with
// each byte outside a valid sequence, and each backslash, as \xNN.
std::string name_text(const std::string& name) {
    bool valid = true;
    for (std::size_t i = 0, n; i < name.size() && valid; i += n)
        valid = (n = celflip::utf8_length_at(name, i)) > 0;
    if (valid) return name;
    std::string text;
    char hex[8];
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t n = celflip::utf8_length_at(name, i);
        if (n > 0 && name[i] != '\\') {
            text += name.substr(i, n);
            i += n;
            continue;
        }
        std::snprintf(hex, sizeof hex, "\\x%02X",
                      static_cast<unsigned>(static_cast<std::uint8_t>(name[i++])));
        text += hex;
    }
    return text;
}

// The facts of a record against the text report of its input; `root` is
// where the run's relative names are.
void expect_record_matches_report(const json& r, const std::string& report, const fs::path& root) {
    const std::string path = r["path"];
    SCOPED_TRACE(path);
    const std::vector<std::string> raw_lines = lines_of(report);
    std::vector<std::string> lines = raw_lines;
    for (std::string& line : lines) line = latin1(line);
    if (!r["group"].is_null()) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Chunk ID " + r["form_type"].get<std::string>());
    }
    // The files, as the report names them, in order, with their sizes.
    std::vector<std::string> saved, saved_as_text;
    for (const std::string& line : raw_lines)
        if (line.starts_with("Saving as  ") && line.ends_with(" ...")) {
            saved.push_back(line.substr(11, line.size() - 15));
            saved_as_text.push_back(name_text(saved.back()));
        }
    std::vector<std::string> outputs;
    std::uint64_t bytes_out = 0;
    for (std::size_t i = 0; i < r["outputs"].size(); ++i) {
        const json& o = r["outputs"][i];
        outputs.push_back(o["path"]);
        if (i < saved.size()) {
            EXPECT_EQ(fs::file_size(root / saved[i]), o["bytes"].get<std::uint64_t>());
        }
        bytes_out += o["bytes"].get<std::uint64_t>();
    }
    EXPECT_EQ(outputs, saved_as_text);
    EXPECT_EQ(r["bytes_out"], bytes_out);
    // Every fault and problem is a line of the report, in the report's order.
    auto at = lines.begin();
    for (const json& f : r["faults"]) {
        at = std::find(at, lines.end(), f["text"].get<std::string>());
        EXPECT_NE(at, lines.end()) << f["text"];
    }
    for (const json& p : r["problems"]) EXPECT_THAT(lines, testing::Contains(p.get<std::string>()));
    // The first picture's size, as its header line gives it.
    static const std::regex dimensions(R"(--> Dimensions  :  (\d+)  x  (\d+)(?:  x  (\d+))?)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_match(line, m, dimensions)) continue;
        if (r["width"].is_null()) break; // a header without a picture
        EXPECT_EQ(r["width"], std::stoi(m[1]));
        EXPECT_EQ(r["height"], std::stoi(m[2]));
        if (m[3].matched && r["family"] != "Maya" && r["family"] != "CD-i" &&
            r["family"] != "RGFX") {
            EXPECT_EQ(r["planes"], std::stoi(m[3]));
        }
        break;
    }
    EXPECT_EQ(r["status"] == "converted", r["exit_status"] == 0);
    EXPECT_EQ(r["frames"], r["frame_jiffies"].size());
    if (r["exit_status"] == 0) {
        EXPECT_EQ(r["frames"], saved.size());
    }
    // A file inside a container has no file of its own to measure.
    if (r["status"] != "unreadable" && !r["names_escaped"].get<bool>() && r["containers"].empty()) {
        EXPECT_EQ(r["bytes_in"], fs::file_size(root / path));
    }
}

// The summary adds up the records.
void expect_summary_adds_up(const std::vector<json>& records) {
    ASSERT_FALSE(records.empty());
    const json& s = records.back();
    ASSERT_EQ(s["record"], "summary");
    std::uint64_t frames = 0, bytes = 0;
    int exit_status = 0;
    std::map<std::string, std::uint64_t> by_status;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const json& r = records[i];
        frames += r["outputs"].size();
        bytes += r["bytes_out"].get<std::uint64_t>();
        exit_status = std::max(exit_status, r["exit_status"].get<int>());
        ++by_status[r["status"]];
    }
    EXPECT_EQ(s["files"], records.size() - 1);
    EXPECT_EQ(s["frames_written"], frames);
    EXPECT_EQ(s["bytes_written"], bytes);
    EXPECT_EQ(s["exit_status"], exit_status);
    for (const auto& [status, count] : by_status) EXPECT_EQ(s[status], count) << status;
}

fs::path corpus_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
}

byte_vec picture(std::uint32_t value, std::vector<byte_vec> more = {}) {
    const auto planar =
        fixture::planar_from_values(16, 2, 2, std::vector<std::uint32_t>(32, value));
    std::vector<byte_vec> chunks{fixture::bmhd(16, 2, 2), fixture::cmap(fixture::ramp_palette(4))};
    for (byte_vec& c : more) chunks.push_back(std::move(c));
    chunks.push_back(fixture::body(fixture::byterun1_rows(planar, 2)));
    return fixture::form("ILBM", chunks);
}

// Records of every kind of input: pictures and an animation, texts, damage,
// another form, bytes that are not IFF, a name that is not UTF-8, a file
// that is not there.
TEST(JsonRecord, EveryInputsRecordMatchesItsReport) {
    const fixture::temp_dir temp("json");
    const auto planar = [](std::uint32_t v) {
        return fixture::planar_from_values(16, 2, 2, std::vector<std::uint32_t>(32, v));
    };
    byte_vec cut =
        fixture::anim5(16, 2, 2, fixture::ramp_palette(4), {planar(1), planar(2), planar(3)});
    cut.resize(cut.size() - 6);
    const fixture::file_tree tree{
        {"pics/texts.iff", picture(1, {fixture::chunk("NAME", byte_vec{'B', 'a', 'l', 'l', 0xE9}),
                                       fixture::chunk("AUTH", byte_vec{'M', 'e'}),
                                       fixture::chunk("CRNG", fixture::crng_data(8192, 1, 1, 2)),
                                       fixture::chunk("CRNG", fixture::crng_data(8192, 1, 2, 9))})},
        {"pics/anim.anim",
         fixture::anim5(16, 2, 2, fixture::ramp_palette(4), {planar(1), planar(2)})},
        {"pics/cut.anim", cut},
        {"pics/sound", fixture::form("8SVX", {fixture::chunk("VHDR", byte_vec(20, 0))})},
        {"pics/bad\xff.iff", picture(2)},
        {"not-iff.bin", {0x89, 'P', 'N', 'G'}},
    };
    ASSERT_TRUE(fixture::write_tree(temp.path(), tree));
    const auto r = celflip({"--json", "records.jsonl", "--output-dir", "out", "-j", "2", "pics",
                            "not-iff.bin", "missing.iff"},
                           temp.path());
    EXPECT_EQ(r.status, 1);
    const std::string lines = text_of(temp.path() / "records.jsonl");
    expect_valid(lines);
    const std::vector<json> records = fixture::parse_records(lines);
    const std::vector<std::string> reports = reports_of(r.out);
    ASSERT_EQ(records.size(), 8u);
    ASSERT_EQ(reports.size(), 7u);
    for (std::size_t i = 0; i < reports.size(); ++i)
        expect_record_matches_report(records[i], reports[i], temp.path());
    expect_summary_adds_up(records);

    const std::vector<std::string> paths{"pics/anim.anim", "pics/bad\\xFF.iff", "pics/cut.anim",
                                         "pics/sound",     "pics/texts.iff",    "not-iff.bin",
                                         "missing.iff"};
    const std::vector<std::string> statuses{"converted",     "converted", "damaged",
                                            "not_a_picture", "converted", "not_a_picture",
                                            "unreadable"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(records[i]["path"], paths[i]);
        EXPECT_EQ(records[i]["status"], statuses[i]) << paths[i];
    }
    const json& anim = records[0];
    EXPECT_EQ(anim["family"], "ANIM");
    EXPECT_EQ(anim["delta_methods"], json::array({5}));
    EXPECT_EQ(anim["frame_jiffies"], json::array({0, 1}));
    EXPECT_EQ(anim["display_mode"], "palette");
    const json& escaped = records[1];
    EXPECT_EQ(escaped["names_escaped"], true);
    EXPECT_EQ(escaped["outputs"][0]["path"], "out/bad\\xFF0.bmp");
    EXPECT_TRUE(fs::exists(temp.path() / "out/bad\xff"
                                         "0.bmp")); // the bytes kept in the name
    const json& damaged = records[2];
    ASSERT_FALSE(damaged["faults"].empty());
    EXPECT_EQ(damaged["faults"][0]["kind"], "ended_early");
    EXPECT_EQ(damaged["faults"][0]["chunk"], "DLTA");
    EXPECT_EQ(records[3]["no_picture"], "another form");
    EXPECT_EQ(records[4]["texts"],
              json::parse(R"([{"id":"NAME","text":"Ball\u00e9"},{"id":"AUTH","text":"Me"}])"));
    // Its ranges as judged: one that cycles every 1/30 s, one past the palette.
    const json& ranges = records[4]["colour_ranges"];
    ASSERT_EQ(ranges.size(), 2u);
    for (const json& g : ranges) {
        EXPECT_EQ(g["chunk"], "CRNG");
        EXPECT_EQ(g["direction"], "up");
    }
    EXPECT_EQ(ranges[0]["state"], "active");
    EXPECT_EQ(ranges[0]["why_ignored"], nullptr);
    EXPECT_EQ(ranges[0]["step_seconds"], json::array({1, 30}));
    EXPECT_EQ(ranges[1]["state"], "ignored");
    EXPECT_EQ(ranges[1]["why_ignored"], "registers past the palette");
    EXPECT_EQ(records[5]["no_picture"], "not IFF");
    EXPECT_EQ(records[6]["problems"], json::array({"open missing.iff: No such file or directory"}));
    EXPECT_EQ(records[6]["group"], nullptr);
}

// The records are the same for any number of threads; --describe gives
// them without writing anything, --json - gives them alone on standard
// output.
TEST(JsonRecord, SameForEveryNumberOfThreadsAndWithoutFiles) {
    const fixture::temp_dir temp("json-jobs");
    const auto planar = [](std::uint32_t v) {
        return fixture::planar_from_values(16, 2, 2, std::vector<std::uint32_t>(32, v));
    };
    fixture::file_tree tree;
    for (int n = 0; n < 12; ++n)
        tree["in/" + std::to_string(n) + ".iff"] =
            n % 3 == 0 ? fixture::anim5(16, 2, 2, fixture::ramp_palette(4), {planar(1), planar(2)})
                       : picture(static_cast<std::uint32_t>(n % 4));
    tree["in/x.iff"] = picture(1);
    tree["in/x.lbm"] = picture(2); // named as x.iff's: renamed, as the records say
    ASSERT_TRUE(fixture::write_tree(temp.path(), tree));
    std::string first;
    for (const char* jobs : {"1", "4"}) {
        const auto r =
            celflip({"--json", "-", "-j", jobs, "--output-dir", jobs, "in"}, temp.path());
        EXPECT_EQ(r.status, 0);
        std::string records = fixture::without_times(r.out);
        expect_valid(r.out);
        std::regex folder(std::string{"\"path\":\""} + jobs + "/");
        records = std::regex_replace(records, folder, "\"path\":\"OUT/");
        if (first.empty())
            first = records;
        else
            EXPECT_EQ(records, first);
    }
    const auto lines = fixture::parse_records(first);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[13]["renamed"], "_lbm");
    EXPECT_EQ(lines[13]["outputs"][0]["path"], "OUT/x_lbm0.bmp");

    const auto described = celflip({"--describe", "in"}, temp.path());
    EXPECT_EQ(described.status, 0);
    expect_valid(described.out);
    const auto records = fixture::parse_records(described.out);
    ASSERT_EQ(records.size(), 14u); // no summary
    for (std::size_t i = 0; i < records.size(); ++i) {
        json converted = lines[i], d = records[i];
        for (const char* differs : {"outputs", "bytes_out", "milliseconds", "renamed"}) {
            converted.erase(differs);
            d.erase(differs);
        }
        EXPECT_EQ(d, converted) << i;
    }
    EXPECT_EQ(fixture::read_tree(temp.path() / "in").size(), tree.size()); // nothing written
}

// Every real file's record validates and holds its report's facts.
TEST(JsonRecord, RealFilesRecordsMatchTheirReports) {
    if (!fs::is_directory(corpus_dir())) GTEST_SKIP() << "no corpus at " << corpus_dir();
    const fixture::temp_dir temp("json-corpus");
    // Absolute paths: the outputs go into the run's own folder, never beside the files.
    const auto r = celflip({"--json", "records.jsonl", "--output-dir",
                            (temp.path() / "out").string(), fs::absolute(corpus_dir()).string()},
                           temp.path());
    const std::string lines = text_of(temp.path() / "records.jsonl");
    expect_valid(lines);
    const auto records = fixture::parse_records(lines);
    const auto reports = reports_of(r.out);
    ASSERT_GE(records.size(), 2u);
    ASSERT_EQ(reports.size(), records.size() - 1);
    // The pictures convert; the damaged and unsupported samples of
    // containers/ (which hold no pictures) are records of their faults.
    bool container_faults = false;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const json& record = records[i];
        if (record["container_faults"].empty()) {
            EXPECT_EQ(record["status"], "converted") << record["path"];
        } else {
            EXPECT_NE(record["status"], "converted") << record["path"];
            container_faults = true;
        }
        expect_record_matches_report(record, reports[i], temp.path());
    }
    EXPECT_EQ(r.status, container_faults ? 1 : 0) << r.err;
    expect_summary_adds_up(records);
}

// The records of a container's entries validate: each file names the
// containers around it, outermost first, and a damaged container has a
// record of its own with the walk's faults. Disks inside a disk need no
// library: an HD floppy holding a DD one.
TEST(JsonRecord, ContainerEntriesNameTheirContainersAndFaults) {
    auto inner = fixture::make_adf(
        {{"Pics/a.iff", fixture::ilbm(16, 2, 1, fixture::ramp_palette(2), byte_vec(4, 0x0F))}});
    inner.bytes[inner.layout.headers.at("Pics") * fixture::adf_block_bytes + 400] ^= 1;
    fixture::adf_options hd;
    hd.dos_type = 1;
    hd.blocks = fixture::adf_hd_blocks;
    const byte_vec outer = fixture::make_adf({{"disks/inner.adf", inner.bytes}}, hd).bytes;
    const fixture::temp_dir temp("json-containers");
    ASSERT_TRUE(fixture::write_file(temp.path() / "outer.adf", outer));
    const auto r = celflip({"--json", "-", "outer.adf"}, temp.path());
    EXPECT_EQ(r.status, 1);
    expect_valid(r.out);
    const auto records = fixture::parse_records(r.out);
    ASSERT_EQ(records.size(), 3u); // the picture, the damaged disk, the summary
    EXPECT_EQ(records[0]["path"], "outer.adf:disks/inner.adf:Pics/a.iff");
    EXPECT_EQ(records[0]["containers"], json::array({"outer.adf", "outer.adf:disks/inner.adf"}));
    EXPECT_EQ(records[0]["container"], nullptr);
    EXPECT_EQ(records[0]["status"], "converted");
    EXPECT_EQ(records[0]["outputs"][0]["path"], "outer.adf_files/disks/inner.adf/Pics/a0.bmp");
    EXPECT_EQ(records[1]["path"], "outer.adf:disks/inner.adf");
    EXPECT_EQ(records[1]["containers"], json::array({"outer.adf"}));
    EXPECT_EQ(records[1]["container"], "ADF disk image");
    EXPECT_EQ(records[1]["status"], "damaged");
    EXPECT_EQ(records[1]["exit_status"], 1);
    const json fault{{"kind", "malformed"},
                     {"text", "malformed: directory block checksum wrong"},
                     {"where", "Pics"}};
    EXPECT_NE(std::find(records[1]["container_faults"].begin(),
                        records[1]["container_faults"].end(), fault),
              records[1]["container_faults"].end())
        << records[1]["container_faults"];
    EXPECT_EQ(records[2]["files"], 2);
}

} // namespace
