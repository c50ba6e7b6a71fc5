// The real containers of ../shared/corpus/containers: every file inside is
// found with the same path and the same bytes as an independent tool extracts
// it (Debian's unadf, lhasa, unzip, xdms, ancient and gzip; a comparison
// skips when its tool is missing), and the damaged and unreadable ones are
// reported. Where the tools differ from the walk by design: unadf leaves
// links out, as the walk does (a hard link names a file found under its own
// name), and xdms refuses a password-protected DMS that libancient reads (its
// disk is checked through the ancient tool instead).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "celflip/celflip.h"
#include "support/adf_writer.h"
#include "support/file_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/walk_entries.h"

namespace {

namespace fs = std::filesystem;
using fixture::byte_vec;

fs::path containers_dir() {
    return fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus" / "containers";
}

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && fs::exists(fs::path(dir) / tool)) return true;
    return false;
}

std::string as_utf8(const std::string& name) {
    // A name the tool wrote as Latin-1 bytes, in the walk's UTF-8.
    std::string out;
    bool ascii = true;
    for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return name;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

using tree = std::map<std::string, byte_vec>;

// Every regular file under `dir`, by its path from there.
tree read_tree(const fs::path& dir) {
    tree out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && !e.is_symlink())
            out[as_utf8(fs::relative(e.path(), dir).generic_string())] =
                fixture::read_file(e.path());
    return out;
}

// The files the walk finds at `depth`: files, and containers it did not open
// there (which the tools extract as they are).
tree walked_tree(const byte_vec& input, int depth) {
    celflip_container_options o;
    celflip_container_options_init(&o);
    o.max_depth = depth;
    const auto walk = fixture::walk_all(input, "x", &o);
    tree out;
    for (const auto& e : walk.entries)
        if (e.depth == depth && (!e.is_container || e.has_fault("unsupported: containers nested "
                                                                "deeper than the limit")))
            out[e.path] = e.data;
    return out;
}

std::string names(const tree& t) {
    std::string s;
    for (const auto& [name, bytes] : t) s += name + " (" + std::to_string(bytes.size()) + ")\n";
    return s;
}

struct sample {
    const char* file;
    // How the independent tools get at the disk or archive: "unadf", "gzip
    // unadf", "xdms unadf", "ancient unadf", "lha", "unzip", "ancient".
    const char* tools;
    int depth; // containers from the file to the files compared
};

class ContainerCorpus : public testing::TestWithParam<sample> {};

TEST_P(ContainerCorpus, FilesInsideMatchAnIndependentTool) {
    const sample s = GetParam();
    const fs::path file = containers_dir() / s.file;
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    std::stringstream steps(s.tools);
    std::vector<std::string> tools;
    for (std::string t; steps >> t;) tools.push_back(t);
    for (const std::string& t : tools)
        if (!on_path(t == "lha" ? "lha" : t)) GTEST_SKIP() << t << " not installed";
    const byte_vec input = fixture::read_file(file);
    const celflip_input_kind kind = celflip_identify(input.data(), input.size());
    if (!celflip_input_kind_readable(kind)) GTEST_SKIP() << "this build cannot read " << s.file;

    const fixture::temp_dir work("corpus-containers");
    fs::path current = file;
    tree reference;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const std::string& t = tools[i];
        const fs::path out = work.path() / ("step" + std::to_string(i));
        fs::create_directories(out);
        const bool last = i + 1 == tools.size();
        fixture::run_options quiet{
            .dir = out, .output = fixture::child_output::discard, .quiet = true};
        if (t == "gzip") {
            fixture::run_options keep{.dir = out, .quiet = true};
            const auto r = fixture::run_program("gzip", {"-dc", current.string()}, keep);
            ASSERT_TRUE(r.exited && r.status == 0);
            current = out / "image";
            fixture::write_file(current, byte_vec(r.out.begin(), r.out.end()));
        } else if (t == "xdms") {
            ASSERT_EQ(
                fixture::run_program("xdms", {"-d", out.string(), "u", current.string()}, quiet)
                    .status,
                0);
            current = *fs::directory_iterator(out);
        } else if (t == "ancient") {
            const fs::path unpacked = out / "unpacked";
            ASSERT_EQ(fixture::run_program(
                          "ancient", {"decompress", current.string(), unpacked.string()}, quiet)
                          .status,
                      0);
            current = unpacked;
            if (last) reference[""] = fixture::read_file(unpacked);
        } else if (t == "unadf") {
            ASSERT_EQ(
                fixture::run_program("unadf", {current.string(), "-d", out.string()}, quiet).status,
                0);
            reference = read_tree(out);
        } else if (t == "lha") {
            fixture::run_program("lha", {"x", current.string()}, quiet); // damaged archives fail
            reference = read_tree(out);
        } else if (t == "unzip") {
            ASSERT_EQ(fixture::run_program(
                          "unzip", {"-q", "-o", current.string(), "-d", out.string()}, quiet)
                          .status,
                      0);
            reference = read_tree(out);
        }
    }
    const tree walked = walked_tree(input, s.depth);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(names(walked), names(reference));
    for (const auto& [name, bytes] : reference) {
        const auto found = walked.find(name);
        if (found != walked.end()) {
            EXPECT_TRUE(found->second == bytes) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Container, ContainerCorpus,
    testing::Values(
        sample{"adflib-testofs.adf", "unadf", 1}, sample{"adflib-testffs.adf", "unadf", 1},
        sample{"adflib-testhd.adf", "unadf", 1}, sample{"adflib-links.adf", "unadf", 1},
        sample{"adflib-test_link_chains.adf", "unadf", 1},
        sample{"adflib-win32-names.adf", "unadf", 1}, sample{"hstamiga-dos3.adf", "unadf", 1},
        sample{"hstamiga-dos4.adf", "unadf", 1}, sample{"hstamiga-ffs-file-link.adf", "unadf", 1},
        sample{"aros-20130502-boot.adf", "unadf", 1},
        sample{"adfexplorer-example.adz", "gzip unadf", 2},
        sample{"amitools-boot-dd-ffs.adf.gz", "gzip unadf", 2},
        sample{"ancient-test_C1_medium.dms", "xdms unadf", 2},
        sample{"ancient-test_C1_heavy1.dms", "xdms unadf", 2},
        sample{"ancient-test_C1_quick.dms", "xdms unadf", 2},
        sample{"ancient-test_C1_ext.dms", "xdms unadf", 2},
        sample{"ancient-test_C1_deep_pwd.dms", "ancient unadf", 2},
        sample{"lhasa-amiga122-lh1.lzh", "lha", 1}, sample{"lhasa-amiga122-lh4.lzh", "lha", 1},
        sample{"lhasa-amiga122-lh5.lzh", "lha", 1}, sample{"lhasa-amiga212-lh6.lzh", "lha", 1},
        sample{"lhasa-amiga122-level2.lzh", "lha", 1},
        sample{"lhasa-amiga122-lh0_dirs_bug.lzh", "lha", 1},
        sample{"amospro-bugs_and_fun.lzh", "lha", 1},
        sample{"hstimager-special_chars.lha", "lha", 1},
        sample{"hstimager-special_chars.zip", "unzip", 1},
        sample{"ancient-test_C1.pp", "ancient", 1}, sample{"ancient-test_C1.imp", "ancient", 1},
        sample{"ancient-test_C1_atn.imp", "ancient", 1},
        sample{"ancient-test_C1_sqsh.xpkf", "ancient", 1},
        sample{"ancient-test_C1_nuke.xpkf", "ancient", 1},
        sample{"ancient-test_C1_none.xpkf", "ancient", 1}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// The damaged and unreadable samples: each is reported, where it hits.
TEST(ContainerCorpusDamage, DamagedSamplesAreReported) {
    if (!fs::is_directory(containers_dir())) GTEST_SKIP() << "no " << containers_dir();
    struct kase {
        const char* file;
        const char* chain; // the container entry that carries the fault
        const char* fault;
        const char* where;
    };
    const kase cases[] = {
        // A DOS\6 flag on a disk of classic blocks: read as long names, the
        // names do not hash to their slots.
        {"adflib-cache_crash.adf", "x", "malformed: entry in the wrong hash slot", "*"},
        // An RDB whose partitions lie past the end of its 128 KiB.
        {"hstamiga-rigid-disk-block.img", "x",
         "input ended early: partition past the end of the image", "DH0"},
        {"ancient-test_C1_px20.pp", "x", "unsupported: password-protected PowerPacker (PX20)", ""},
        // LhA 1.22 stored folders as files of 0 bytes; liblhasa stops at the
        // third header, as the lha tool does.
        {"lhasa-amiga122-lh0_dirs_bug.lzh", "x",
         "malformed: LhA header damaged; the rest is not read", ""},
    };
    for (const kase& c : cases) {
        SCOPED_TRACE(c.file);
        const byte_vec input = fixture::read_file(containers_dir() / c.file);
        if (!celflip_input_kind_readable(celflip_identify(input.data(), input.size()))) continue;
        const auto walk = fixture::walk_all(input, "x");
        ASSERT_EQ(walk.end, CELFLIP_END);
        bool found = false;
        for (const auto* e : walk.containers())
            found = found || (e->chain == c.chain && e->has_fault(c.fault, c.where));
        EXPECT_TRUE(found);
    }
}

// A 1 MB gzip of a 1 GB hard disk whose two partitions are PFS3: unpacked
// whole (under the 4 GiB default), each partition is reported unsupported.
TEST(ContainerCorpusDamage, PfsPartitionsAreReportedUnsupported) {
    const fs::path file = containers_dir() / "hstimager-1gb-pfs3.img.gz";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 1 GB image needs a 64-bit host";
    if (!celflip_input_kind_readable(CELFLIP_INPUT_GZIP)) GTEST_SKIP() << "this build has no zlib";
    const auto walk = fixture::walk_all(fixture::read_file(file), "1gb.img.gz");
    ASSERT_EQ(walk.entries.size(), 2u);
    const auto& hdf = walk.entries[0];
    EXPECT_EQ(hdf.kind, CELFLIP_INPUT_HDF_RDB);
    EXPECT_EQ(hdf.data.size(), 1020055040u);
    for (const char* part : {"DH0", "DH1"})
        EXPECT_TRUE(hdf.has_fault(
            "unsupported: file system PFS\\1 (only AmigaDOS OFS and FFS are read)", part));
    EXPECT_TRUE(walk.entries[1].faults.empty());
}

// A real file header block of a long-name (DOS\7) volume, its name and
// comment sharing one area: moved into a small DOS\7 disk of the fixture
// writer (its own number, parent and hash chain set to fit, the name area
// untouched), it is listed under its 54-character name, in the hash slot the
// name gives, with no fault but that its data blocks lie elsewhere.
TEST(ContainerCorpusDamage, ALongNameBlockOfARealVolumeIsReadByItsName) {
    const fs::path file = containers_dir() / "hstamiga-dos7_file-header-block-1.bin";
    if (!fs::exists(file)) GTEST_SKIP() << "no " << file;
    const byte_vec block = fixture::read_file(file);
    ASSERT_EQ(block.size(), 512u);
    fixture::adf_options o;
    o.dos_type = 7;
    o.blocks = 64;
    auto image = fixture::make_adf({}, o);
    const std::uint32_t root = image.layout.root, b = 40;
    std::copy(block.begin(), block.end(), image.bytes.begin() + b * 512);
    fixture::adf_set_long(image.bytes, b, 4, b);
    fixture::adf_set_long(image.bytes, b, -12, root);
    fixture::adf_set_long(image.bytes, b, -16, 0);
    fixture::adf_fix_checksum(image.bytes, b);
    // The name as the format documents it: a length byte at BSIZE-184.
    const std::string name(block.begin() + 512 - 184 + 1,
                           block.begin() + 512 - 184 + 1 + block[512 - 184]);
    ASSERT_EQ(name.size(), 54u);
    std::uint32_t h = static_cast<std::uint32_t>(name.size());
    for (const char c : name)
        h = (h * 13 + static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(c)))) &
            0x7FF;
    fixture::adf_set_long(image.bytes, root, 24 + static_cast<int>(h % 72) * 4, b);
    fixture::adf_fix_checksum(image.bytes, root);
    const auto walk = fixture::walk_all(image.bytes, "lnfs.adf");
    const auto* e = walk.file("lnfs.adf:" + name);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->has_fault("malformed: block pointer outside the volume"));
    const auto& disk = walk.entries.back();
    EXPECT_TRUE(disk.faults.empty()) << disk.faults.front().text;
}

} // namespace
