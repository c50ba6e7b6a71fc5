// Disks, archives and crunched files among the inputs, as a user runs the
// program: every IFF file inside converts to the frames, report and exit
// status it gives on its own, named by its chain and written under a folder
// named after the container; damage is reported in the record it hits while
// the rest converts; no name inside leads out of the output folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "support/adf_writer.h"
#include "support/convert_capture.h"
#include "support/file_bytes.h"
#include "support/file_tree.h"
#include "support/iff_writer.h"
#include "support/run_program.h"
#include "support/small_inputs.h"
#include "support/temp_dir.h"
#include "support/walk_entries.h"

namespace {

namespace fs = std::filesystem;
using fixture::adf_entry;
using fixture::byte_vec;
using fixture::file_tree;
using testing::HasSubstr;

// Each record in the report begins with this line followed by a row of 56 dashes, so the expected
// text is built by prefixing it to each record.
const std::string banner = "Celflip 0.3 (31/01/26)\n" + std::string(56, '-') + "\n";

// The small inputs of the tests of whole runs, by short names.
const auto& planar = fixture::small_planar;
// picture(n) and animation(n) take a number so that different files can carry different bytes; the
// same number is reused where identical content is harmless.
const auto& picture = fixture::small_picture;
const auto& animation = fixture::small_animation;
const auto& damaged_animation = fixture::damaged_small_animation;

// Pictures, an animation with damage, a file without extension and one that
// is not IFF.
const std::vector<adf_entry> pictures{
    {"Pics/a.iff", picture(1)},
    {"Pics/b/c.anim", animation(3)},
    {"Pics/damaged.anim", damaged_animation()},
    {"Pics/notes.txt", {'h', 'i', '\n'}},
    {"Title", picture(2)},
};

// Runs the program with `dir` as its working folder, so the relative names given in `args` resolve
// there; keep_err keeps stderr so tests can compare the error lines.
fixture::child_result celflip(const std::vector<std::string>& args, const fs::path& dir) {
    return fixture::run_celflip(args, {.dir = dir, .keep_err = true});
}

std::string safe_path(const std::string& path) {
    // The first call passes no buffer, and its result is taken as the length of the safe form. The
    // second writes into a string of that length, passing one byte more for the terminator.
    std::string out(celflip_safe_path(path.c_str(), 1, nullptr, 0), '\0');
    celflip_safe_path(path.c_str(), 1, out.data(), out.size() + 1);
    return out;
}

// The stdout, stderr, written files and exit status that one run should give, built without
// running the program.
struct expected_run {
    std::string out, err;
    file_tree files;
    int status = 0;
};

// What a run over the container `name` gives: each IFF file inside as on its
// own, named after its chain, in the walk's order; then the summary.
expected_run expect_run(const byte_vec& container, const std::string& name,
                        const std::string& folder) {
    // The counters feed the summary block below. bytes and frames add up every file the lone
    // conversions write.
    expected_run r;
    std::uint64_t files = 0, converted = 0, damaged = 0, skipped = 0, frames = 0, bytes = 0;
    const auto walk = fixture::walk_all(container, name);
    for (const fixture::walked* e : walk.files()) {
        // Any entry that is not IFF, such as notes.txt, only raises the "Skipped (not IFF)" count.
        // It gets no record in the report.
        if (e->kind != CELFLIP_INPUT_IFF) {
            ++skipped;
            continue;
        }
        // The chain minus the container name and its separator names the output. For example,
        // "disk.adf:Pics/a.iff" with name "disk.adf" leaves "Pics/a.iff", which becomes
        // "disk.adf_files/" plus its safe form.
        const std::string naming = folder + safe_path(e->chain.substr(name.size() + 1));
        const auto lone = fixture::convert_in_memory(e->data, {}, naming);
        r.out += banner + "File in a container: " + e->chain + "\n" + lone.report;
        for (const auto& [file, data] : lone.files) {
            r.files[file] = data;
            bytes += data.size();
            ++frames;
        }
        ++files;
        // A nonzero status from the lone conversion counts the file as converted with damage
        // rather than converted. It also makes the whole run exit 1.
        ++(lone.status == 0 ? converted : damaged);
        if (lone.status != 0) {
            // The error text is fixed to one fault, so it matches only inputs whose damage gives
            // that fault, as the damaged animation in `pictures` is expected to.
            r.err +=
                "celflip: " + e->chain + ": --> malformed: DLTA plane 1 points past the data\n";
            r.status = 1;
        }
    }
    // The summary appears only when more than one IFF file was converted. For `pictures` it is
    // four files (a.iff, c.anim, damaged.anim, Title): three converted, one with damage, and
    // notes.txt counted as skipped.
    if (files > 1)
        r.out += "Summary\n--> Files  :  " + std::to_string(files) +
                 "\n--> Converted  :  " + std::to_string(converted) +
                 "\n--> Converted with damage  :  " + std::to_string(damaged) +
                 "\n--> Not pictures  :  0\n--> Unsupported  :  0\n--> Unreadable  :  0\n"
                 "--> Stopped (time limit)  :  0\n--> Not written  :  0\n"
                 "--> Skipped (not IFF)  :  " +
                 std::to_string(skipped) + "\n--> Frames written  :  " + std::to_string(frames) +
                 "\n--> Bytes written  :  " + std::to_string(bytes) + "\n--> Time  :  0 s\n";
    return r;
}

struct container_case {
    std::string what, name;
    byte_vec bytes;
    // OTHER marks a container, here the plain ADF, that the first test never checks for
    // readability.
    celflip_input_kind needs; // a kind this build must read, or OTHER
};

std::vector<container_case> containers_of(const std::vector<adf_entry>& files) {
    std::vector<container_case> cases;
    // One disk for each DOS type from 0 to 7, all holding the same files, so each file-system
    // variant must give the same output.
    for (int dos = 0; dos <= 7; ++dos) {
        fixture::adf_options o;
        o.dos_type = dos;
        cases.push_back({"DOS\\" + std::to_string(dos), "disk.adf",
                         fixture::make_adf(files, o).bytes, CELFLIP_INPUT_OTHER});
    }
    // The ADZ is a gzip of a default ADF. It is built once and reused as the inner layer of the
    // nested zip case below.
    const byte_vec adz = fixture::gzip_bytes(fixture::make_adf(files).bytes);
    cases.push_back({"ADZ", "disk.adz", adz, CELFLIP_INPUT_GZIP});
    cases.push_back({"LhA", "pics.lha", fixture::lha_stored(files), CELFLIP_INPUT_LHA});
    cases.push_back({"zip", "pics.zip", fixture::zip_bytes(files), CELFLIP_INPUT_ZIP});
    cases.push_back({"zip of an ADZ of an ADF", "set.zip",
                     fixture::zip_bytes({{"disks/pics.adz", adz}}), CELFLIP_INPUT_ZIP});
    return cases;
}

// Every picture inside converts as it does on its own, with -j 1 and -j 4
// alike; a container of a kind this build does not read is refused with the
// library's line.
TEST(ContainerCli, PicturesInsideConvertAsOnTheirOwn) {
    for (const container_case& c : containers_of(pictures)) {
        SCOPED_TRACE(c.what);
        const fixture::temp_dir temp("containers");
        // A build without the library for this kind must refuse the container with the library's
        // line and exit 1, rather than convert anything.
        if (c.needs != CELFLIP_INPUT_OTHER && !celflip_input_kind_readable(c.needs)) {
            if (c.bytes.empty()) continue; // no writer for it either
            ASSERT_TRUE(fixture::write_file(temp.path() / c.name, c.bytes));
            const auto r = celflip({c.name}, temp.path());
            EXPECT_THAT(r.out, HasSubstr("Container fault: unsupported: "));
            EXPECT_THAT(r.out, HasSubstr("(this build has no "));
            EXPECT_EQ(r.status, 1);
            continue;
        }
        // The expected run is built before the loop so both job counts are compared against the
        // same text and files.
        const expected_run expected = expect_run(c.bytes, c.name, c.name + "_files/");
        EXPECT_FALSE(expected.files.empty());
        // The output must be identical with 1 and 4 jobs, so the report order cannot depend on
        // which worker finishes first.
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(std::string{"-j "} + jobs);
            const fixture::temp_dir run("containers-run");
            ASSERT_TRUE(fixture::write_file(run.path() / c.name, c.bytes));
            const auto r = celflip({"-j", jobs, c.name}, run.path());
            // Elapsed times are removed before comparing, matching the "Time : 0 s" that
            // expect_run writes.
            EXPECT_EQ(fixture::without_times(r.out), expected.out);
            EXPECT_EQ(r.err, expected.err);
            EXPECT_EQ(r.status, expected.status);
            file_tree written = fixture::read_tree(run.path());
            // The input container sits in the same folder, so it is removed and only the files the
            // run wrote are compared.
            written.erase(c.name);
            EXPECT_EQ(written, expected.files);
        }
    }
}

// The real pictures of ../shared/corpus on a disk in an ADZ in a zip, found
// in a folder and written into an output folder: the same frames as each
// converted on its own.
TEST(ContainerCli, CorpusPicturesInNestedContainersConvertAsOnTheirOwn) {
    const fs::path corpus = fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
    // Without the corpus folder the test has nothing to pack and is skipped, not failed.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
    if (!celflip_input_kind_readable(CELFLIP_INPUT_ZIP) ||
        !celflip_input_kind_readable(CELFLIP_INPUT_GZIP))
        GTEST_SKIP() << "this build reads no zip or gzip";
    std::vector<adf_entry> files;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".iff" || e.path().extension() == ".anim")
            files.push_back({"Pics/" + e.path().filename().string(), fixture::read_file(e.path())});
    // Sorting by path fixes the order of files on the disk, since directory_iterator gives no
    // order.
    std::sort(files.begin(), files.end(),
              [](const adf_entry& a, const adf_entry& b) { return a.path < b.path; });
    const byte_vec zip = fixture::zip_bytes(
        {{"disks/pics.adz", fixture::gzip_bytes(fixture::make_adf(files).bytes)}});
    const fixture::temp_dir temp("corpus-containers");
    // The zip sits two folders down, under "in/sub", so the output keeps "sub" beneath "out" and
    // names the container's folder "set.zip_files".
    ASSERT_TRUE(fixture::write_tree(temp.path(), {{"in/sub/set.zip", zip}}));
    const auto r = celflip({"--output-dir", "out", "in"}, temp.path());
    file_tree expected;
    for (const adf_entry& f : files) {
        const auto lone = fixture::convert_in_memory(
            f.data, {}, "out/sub/set.zip_files/disks/pics.adz/" + f.path);
        expected.insert(lone.files.begin(), lone.files.end());
        EXPECT_THAT(r.out, HasSubstr("File in a container: in/sub/set.zip:disks/pics.adz:" +
                                     f.path + "\n" + lone.report));
    }
    file_tree written;
    // read_tree gives paths relative to "out", so "out/" is prefixed to match the keys built from
    // the naming paths above.
    for (const auto& [name, data] : fixture::read_tree(temp.path() / "out"))
        written["out/" + name] = data;
    EXPECT_EQ(written, expected);
    EXPECT_THAT(r.out, HasSubstr("--> Files  :  " + std::to_string(files.size()) + "\n"));
}

std::uint32_t header(const fixture::adf_layout& l, const char* path) {
    // at() throws for a path the layout lacks, which fails the test instead of reading an
    // unrelated block.
    return l.headers.at(path);
}

// Damage is named in the record of the file or container it hits, exit
// status 1; what could be read converts.
TEST(ContainerCli, DamageIsReportedAndTheRestConverts) {
    // Two pictures, so each case can show whether the file that was not hit, a.iff, still
    // converts.
    const std::vector<adf_entry> files{{"Pics/a.iff", picture(1)}, {"Pics/b.iff", picture(2)}};
    struct damage_case {
        std::string what;
        std::vector<std::string> options;
        std::string name;
        byte_vec bytes;
        std::string fault_line; // the report's line
        std::string hit;        // the record it is given in: a file's chain, or a container's
        std::string kind;       // the container's kind; empty for a file
        std::vector<std::string> converted;
    };
    // Builds a disk of the given DOS type and passes its bytes and block layout to `damage`, which
    // changes them in place before they are returned.
    const auto adf = [&](int dos, auto&& damage) {
        fixture::adf_options o;
        o.dos_type = dos;
        auto image = fixture::make_adf(files, o);
        damage(image.bytes, image.layout);
        return image.bytes;
    };
    std::vector<damage_case> cases{
        {"data block checksum",
         {},
         "bad.adf",
         adf(0,
             [](byte_vec& img, const auto& l) { img[l.data.at("Pics/b.iff")[0] * 512 + 20] ^= 1; }),
         "Container fault: malformed: data block checksum wrong",
         "bad.adf:Pics/b.iff",
         "",
         {"a0.bmp", "b0.bmp"}},
        {"directory block checksum",
         {},
         "bad.adf",
         adf(1, [](byte_vec& img, const auto& l) { img[header(l, "Pics") * 512 + 400] ^= 1; }),
         "Container fault: malformed: directory block checksum wrong (in Pics)",
         "bad.adf",
         "ADF disk image",
         {"a0.bmp", "b0.bmp"}},
        {"loop in a hash chain",
         {},
         "bad.adf",
         adf(1,
             [](byte_vec& img, const auto& l) {
                 // Points the hash-chain field of b.iff's header at that same block, so walking
                 // the chain meets it again.
                 fixture::adf_set_long(img, header(l, "Pics/b.iff"), -16, header(l, "Pics/b.iff"));
                 // Recomputing the checksum keeps the block's checksum valid, so the only fault
                 // left is the loop.
                 fixture::adf_fix_checksum(img, header(l, "Pics/b.iff"));
             }),
         "Container fault: malformed: a block is met twice (in Pics)",
         "bad.adf",
         "ADF disk image",
         {"a0.bmp", "b0.bmp"}},
        {"pointer outside the volume",
         {},
         "bad.adf",
         adf(1,
             [](byte_vec& img, const auto& l) {
                 // Its first data block, in the header and at the table's end.
                 fixture::adf_set_long(img, header(l, "Pics/b.iff"), 16, 0);
                 // With both pointers to the first data block zeroed, b.iff cannot be read at all.
                 // Only a0.bmp is expected.
                 fixture::adf_set_long(img, header(l, "Pics/b.iff"), -204, 0);
                 fixture::adf_fix_checksum(img, header(l, "Pics/b.iff"));
             }),
         "Container fault: malformed: block pointer outside the volume",
         "bad.adf:Pics/b.iff",
         "",
         {"a0.bmp"}},
        {"unpacked bytes past the limit",
         {"--container-limit", std::to_string(files[0].data.size() + 1)},
         "big.adf",
         fixture::make_adf(files).bytes,
         "Container fault: unsupported: unpacked bytes past the limit for one container; the "
         "rest is not read",
         "big.adf",
         "ADF disk image",
         {"a0.bmp"}},
        {"not an AmigaDOS disk",
         {},
         "boot.adf",
         byte_vec(fixture::adf_dd_blocks * fixture::adf_block_bytes, 0),
         "Container fault: unsupported: not an AmigaDOS disk (a trackloader or another file "
         "system)",
         "boot.adf",
         "non-DOS disk image",
         {}},
    };
    // The zip cases run only where the build reads zip; elsewhere they would be refusals, not
    // damage.
    if (celflip_input_kind_readable(CELFLIP_INPUT_ZIP)) {
        byte_vec zip = fixture::zip_bytes(files, true);
        const byte_vec b = files[1].data;
        // The search finds b.iff's bytes as they appear in the archive. Flipping their last bit
        // breaks the CRC while the picture still converts, so both b0.bmp and a0.bmp are expected.
        const auto at = std::search(zip.begin(), zip.end(), b.begin(), b.end()); // stored
        *(at + static_cast<std::ptrdiff_t>(b.size()) - 1) ^= 1;
        cases.push_back({"zip CRC",
                         {},
                         "bad.zip",
                         zip,
                         "Container fault: malformed: zip data fails its CRC",
                         "bad.zip:Pics/b.iff",
                         "",
                         {"a0.bmp", "b0.bmp"}});
        // With depth 1, the disk inside the zip is not opened. a.iff beside it converts, and the
        // fault is given in the disk's own record.
        cases.push_back({"nested deeper than the limit",
                         {"--container-depth", "1"},
                         "set.zip",
                         fixture::zip_bytes(
                             {{"a.iff", picture(1)}, {"disk.adf", fixture::make_adf(files).bytes}}),
                         "Container fault: unsupported: containers nested deeper than the limit",
                         "set.zip:disk.adf",
                         "ADF disk image",
                         {"a0.bmp"}});
    }
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixture::temp_dir temp("damage");
        // The container is put in a folder named on the command line, so every chain in the report
        // starts with "in/".
        ASSERT_TRUE(fixture::write_tree(temp.path(), {{"in/" + c.name, c.bytes}}));
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--output-dir", "out", "in"});
        const auto r = celflip(args, temp.path());
        EXPECT_EQ(r.status, 1);
        // A fault in a file gets a "File in a container" record. A fault in a container gets a
        // "Container" record carrying its kind.
        const std::string record = c.kind.empty() ? "File in a container: in/" + c.hit
                                                  : "Container: in/" + c.hit + " (" + c.kind + ")";
        EXPECT_THAT(r.out, HasSubstr(banner + record + "\n"));
        EXPECT_THAT(r.out, HasSubstr("\n" + c.fault_line + "\n"));
        EXPECT_THAT(r.err, HasSubstr("celflip: in/" + c.hit + ": Container fault: "));
        std::vector<std::string> written;
        for (const auto& [name, data] : fixture::read_tree(temp.path() / "out"))
            written.push_back(fs::path(name).filename().string());
        EXPECT_EQ(written, c.converted);
    }
}

// Names inside that hold "..", "/", ":", "\" or control characters are made
// safe: every file is written inside the output folder (or the container's
// folder beside it) whatever the names say.
TEST(ContainerCli, NamesInsideNeverLeadOut) {
    std::vector<container_case> cases{
        {"disk", "names.adf",
         fixture::make_adf({{"..", picture(1)},
                            {"...", picture(2)},
                            {"a\x1b[2J\x01", picture(3)},
                            {"CON", picture(1)},
                            {"sub/..\\..\\x", picture(2)}})
             .bytes,
         CELFLIP_INPUT_OTHER},
        {"zip", "names.zip",
         fixture::zip_bytes({{"../../escape.iff", picture(1)},
                             {"/abs.iff", picture(2)},
                             {"x/../../../y.iff", picture(3)},
                             {"c:\\evil.iff", picture(1)},
                             {"ctl\x07\x0a.iff", picture(2)}},
                            true),
         CELFLIP_INPUT_ZIP},
    };
    for (const container_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The disk case is gated on ADF support, because OTHER is not a kind the library can be
        // asked about.
        if (!celflip_input_kind_readable(c.needs == CELFLIP_INPUT_OTHER ? CELFLIP_INPUT_ADF
                                                                        : c.needs))
            continue;
        // Each container is run twice: once writing beside itself into "<name>_files", and once
        // into the output folder.
        for (const bool folder : {false, true}) {
            const fixture::temp_dir temp("names-inside");
            // Running two folders deep means a name that climbs out one or two levels would still
            // land inside the temporary folder, where the check below catches it.
            const fs::path top = temp.path() / "a/b";
            ASSERT_TRUE(fixture::write_tree(temp.path(), {{"a/b/" + c.name, c.bytes}}));
            std::vector<std::string> args{c.name};
            if (folder) args.insert(args.begin(), {"--output-dir", "out"});
            const auto r = celflip(args, top);
            EXPECT_EQ(r.status, 0) << r.out;
            const fs::path inside = folder ? top / "out" : top / (c.name + "_files");
            std::size_t count = 0;
            for (const auto& [name, data] : fixture::read_tree(temp.path())) {
                if (name == "a/b/" + c.name) continue;
                // Every written path, taken relative to the expected output folder, must not begin
                // with "..". A path that escaped would start with it.
                EXPECT_EQ(fs::path(name)
                              .lexically_relative(inside.lexically_relative(temp.path()))
                              .string()
                              .rfind("..", 0),
                          std::string::npos)
                    << name;
                ++count;
            }
            // Each of the five hostile names must still give exactly one file, so none is dropped
            // or written over another.
            EXPECT_EQ(count, 5u);
        }
    }
}

} // namespace
