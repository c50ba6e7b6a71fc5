// The AmigaDOS file-system reader through the container walk: every variant
// of disk the fixture writer makes is read back file for file, and every kind
// of damage is reported where it hits while the rest is still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/adf_writer.h"
#include "support/walk_entries.h"

namespace {

using fixture::adf_entry;
using fixture::byte_vec;
using fixture::walk_all;

// Fills n bytes as a function of index and seed only, so every run makes the same data and each
// file gets its own. Byte i is the low 8 bits of (i * 31 + seed) XOR (i >> 8); the XOR makes each
// 256-byte run differ from the last, e.g. seed 1 gives 1 at i = 0 but 0 at i = 256. A block read
// from the wrong place or the wrong file then fails the byte comparison.
byte_vec pattern(std::size_t n, std::uint8_t seed) {
    byte_vec v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    return v;
}

// Files of every size class: empty, one block, past 72 data blocks (one
// extension block), past 144 (two), in nested folders, and a Latin-1 name.
std::vector<adf_entry> sample_files() {
    // The seeds differ from file to file, so no two files share their contents. 513 is one byte
    // past a 512-byte block, and 488 fills one OFS data block exactly.
    return {{"Title", pattern(1000, 1)},
            {"Empty", {}},
            {"Pics/Big", pattern(40000, 2)},
            {"Pics/Huge", pattern(80000, 3)},
            {"Pics/Deep/er/Nested", pattern(513, 4)},
            {"fran\xE7"
             "ais",
             pattern(488, 5)}};
}

// Turns a Latin-1 string into UTF-8, the form in which the walk reports paths. Bytes below 0x80
// are copied as they are, and each byte from 0x80 up becomes two. For example 0xE7 gives 0xC0 | 3
// = 0xC3, then 0x80 | 0x27 = 0xA7.
std::string utf8_of(const std::string& latin1) {
    std::string out;
    for (const char ch : latin1) {
        // Without the cast, a char that is signed would make 0xE7 negative, and it would pass the
        // < 0x80 test as if it were ASCII.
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

// Options for a disk of the given dos type and size. It holds one empty folder and three links:
// two with false in their third field, pointing at a file and at a folder, and one with true,
// whose target carries a volume prefix.
fixture::adf_options with_links(int dos, std::uint32_t blocks) {
    fixture::adf_options o;
    o.dos_type = dos;
    o.blocks = blocks;
    o.folders = {"Empty folder"};
    o.links = {{"Title link", "Title", false},
               {"Pics link", "Pics", false},
               {"Pics/Soft", "Fixture:Title", true}};
    return o;
}

// One disk type to test: the value given as the dos type, and the image size in blocks.
struct variant {
    const char* name;
    int dos;
    std::uint32_t blocks;
};

class AdfVariants : public testing::TestWithParam<variant> {};

// Writes the sample files together with with_links and reads the image back through the container
// walk. Each file must come out once, with its path and bytes, at depth 1 under the ADF and with
// no fault, and the disk's own entry must come last.
TEST_P(AdfVariants, EveryFileIsFoundWithItsPathAndBytes) {
    const variant v = GetParam();
    const auto files = sample_files();
    const auto image = fixture::make_adf(files, with_links(v.dos, v.blocks));
    const auto walk = walk_all(image.bytes, "disk.adf");
    // The walk has to reach its end before its entries are trusted.
    ASSERT_EQ(walk.end, CELFLIP_END);
    // The files, each once (links give no entry), then the disk itself.
    ASSERT_EQ(walk.files().size(), files.size());
    for (const adf_entry& f : files) {
        SCOPED_TRACE(f.path);
        const auto* e = walk.file("disk.adf:" + utf8_of(f.path));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->path, utf8_of(f.path));
        EXPECT_EQ(e->data, f.data);
        EXPECT_EQ(e->depth, 1);
        EXPECT_EQ(e->holder, CELFLIP_INPUT_ADF);
        // The streamed message is only built when the expectation fails, so front() is then
        // reached with at least one fault present.
        EXPECT_TRUE(e->faults.empty()) << e->faults.front().text;
    }
    const auto& disk = walk.entries.back();
    EXPECT_TRUE(disk.is_container);
    EXPECT_EQ(disk.kind, CELFLIP_INPUT_ADF);
    EXPECT_EQ(disk.chain, "disk.adf");
    EXPECT_EQ(disk.depth, 0);
    EXPECT_TRUE(disk.faults.empty())
        << disk.faults.front().text << " at " << disk.faults.front().where;
}

// Each case sets the dos value and the block count; its name becomes the test's name. The last two
// use the larger hd block count.
INSTANTIATE_TEST_SUITE_P(Container, AdfVariants,
                         testing::Values(variant{"ofs", 0, fixture::adf_dd_blocks},
                                         variant{"ffs", 1, fixture::adf_dd_blocks},
                                         variant{"ofs_intl", 2, fixture::adf_dd_blocks},
                                         variant{"ffs_intl", 3, fixture::adf_dd_blocks},
                                         variant{"ofs_dircache", 4, fixture::adf_dd_blocks},
                                         variant{"ffs_dircache", 5, fixture::adf_dd_blocks},
                                         variant{"ofs_long_names", 6, fixture::adf_dd_blocks},
                                         variant{"ffs_long_names", 7, fixture::adf_dd_blocks},
                                         variant{"ffs_hd", 1, fixture::adf_hd_blocks},
                                         variant{"ofs_dircache_hd", 4, fixture::adf_hd_blocks}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names the long-name volumes allow and the others do not.
TEST(ContainerAdf, LongNamesAreReadOnLongNameVolumes) {
    // A 100-character name on a volume with dos type 7, the one named ffs_long_names above. The
    // file has to be found under its full path.
    const std::string name(100, 'n');
    fixture::adf_options o;
    o.dos_type = 7;
    const auto image = fixture::make_adf({{"Pics/" + name, pattern(600, 7)}}, o);
    const auto walk = walk_all(image.bytes, "long.adf");
    const auto* e = walk.file("long.adf:Pics/" + name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data, pattern(600, 7));
}

// One kind of corruption, the image change that makes it, and where its fault and its effects must
// show.
struct damage {
    const char* name;
    int dos;
    // Changes the image; the layout tells where each block is.
    std::function<void(byte_vec&, const fixture::adf_layout&)> apply;
    const char* fault;        // expected text
    bool on_file;             // on the file's entry (else on the disk's)
    const char* hit;          // the file hit, or the place named on the disk's fault
    bool hit_read;            // the hit file still comes out (maybe cut short)
    const char* changed = ""; // a file renamed by the damage, which comes out under its new name
};

std::uint32_t header(const fixture::adf_layout& l, const char* path) {
    return l.headers.at(path);
}

// A change to a long of a block, with its checksum put right again.
void set_long(byte_vec& img, std::uint32_t block, int offset, std::uint32_t v) {
    fixture::adf_set_long(img, block, offset, v);
    fixture::adf_fix_checksum(img, block);
}

class AdfDamage : public testing::TestWithParam<damage> {};

// Damages a freshly made disk, then walks it. The expected fault is looked up either on the hit
// file's entry or on the disk's entry, together with the place it names. Every other file must
// still come out whole.
TEST_P(AdfDamage, IsReportedWhereItHitsAndTheRestIsRead) {
    const damage d = GetParam();
    const auto files = sample_files();
    auto image = fixture::make_adf(files, with_links(d.dos, fixture::adf_dd_blocks));
    d.apply(image.bytes, image.layout);
    const auto walk = walk_all(image.bytes, "bad.adf");
    ASSERT_EQ(walk.end, CELFLIP_END);
    const auto& disk = walk.entries.back();
    ASSERT_TRUE(disk.is_container);
    if (d.on_file) {
        const auto* e = walk.file(std::string("bad.adf:") + d.hit);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->has_fault(d.fault)) << (e->faults.empty() ? "no fault" : e->faults[0].text);
    } else {
        EXPECT_TRUE(disk.has_fault(d.fault, d.hit))
            << (disk.faults.empty() ? "no fault"
                                    : disk.faults[0].text + " at " + disk.faults[0].where);
    }
    // Every file the damage does not reach is read whole.
    for (const adf_entry& f : files) {
        // A renamed file no longer exists under its old path, so it is left out of the check.
        if (f.path == d.changed) continue;
        // For the hit file, only whether it comes out is checked, because the damage may cut it
        // short. When hit is "", no file matches here, so every file is compared whole.
        if (f.path == d.hit) {
            EXPECT_EQ(walk.file("bad.adf:" + utf8_of(f.path)) != nullptr, d.hit_read);
            continue;
        }
        const auto* e = walk.file("bad.adf:" + utf8_of(f.path));
        ASSERT_NE(e, nullptr) << f.path;
        EXPECT_EQ(e->data, f.data) << f.path;
    }
}

// The first three cases flip one byte and leave the checksum as it is, so the checksum fault is
// the one expected. The other cases use set_long or fix the checksum, so that the structural fault
// is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Container, AdfDamage,
    testing::Values(
        damage{"header_checksum", 1,
               [](byte_vec& img, const auto& l) { img[header(l, "Title") * 512 + 300] ^= 1; },
               "malformed: header block checksum wrong", false, "Title", true},
        damage{"directory_checksum", 1,
               [](byte_vec& img, const auto& l) { img[header(l, "Pics") * 512 + 400] ^= 1; },
               "malformed: directory block checksum wrong", false, "Pics", true},
        damage{"ofs_data_checksum", 0,
               [](byte_vec& img, const auto& l) { img[l.data.at("Title")[0] * 512 + 100] ^= 1; },
               "malformed: data block checksum wrong", true, "Title", true},
        damage{"hash_chain_loop", 1,
               [](byte_vec& img, const auto& l) {
                   // Title's chain long now points back at Title itself. The walk must report the
                   // block met twice, yet still read Title whole, just once.
                   set_long(img, header(l, "Title"), -16, header(l, "Title"));
               },
               "malformed: a block is met twice", false, "", true},
        damage{"data_pointer_outside", 1,
               [](byte_vec& img, const auto& l) {
                   // Writes block number 99999 into one of Pics/Big's block pointers, a number
                   // that lies outside the volume.
                   set_long(img, header(l, "Pics/Big"), 24 + 70 * 4, 99999);
               },
               "malformed: block pointer outside the volume", true, "Pics/Big", true},
        damage{"size_past_the_image", 1,
               [](byte_vec& img, const auto& l) {
                   // A size of 0xFFFFFFF0 bytes, about 4 GiB, which is larger than any floppy
                   // image.
                   set_long(img, header(l, "Title"), -188, 0xFFFFFFF0);
               },
               "malformed: file size larger than the volume", true, "Title", true},
        damage{"blocks_run_out", 1,
               [](byte_vec& img, const auto& l) { set_long(img, header(l, "Pics/Huge"), -8, 0); },
               "input ended early: the file's blocks end before its size", true, "Pics/Huge", true},
        damage{"extension_loop", 1,
               [](byte_vec& img, const auto& l) {
                   // The first extension block of Pics/Huge now names itself as the next one,
                   // which forms a loop.
                   const auto e = l.extensions.at("Pics/Huge")[0];
                   set_long(img, e, -8, e);
               },
               "malformed: a block is met twice", true, "Pics/Huge", true},
        damage{"extension_of_another_file", 1,
               [](byte_vec& img, const auto& l) {
                   // The extension block now claims Title's header, which belongs to another file.
                   set_long(img, l.extensions.at("Pics/Huge")[0], -12, header(l, "Title"));
               },
               "malformed: extension block of another file or kind", true, "Pics/Huge", true},
        damage{"ofs_sequence", 0,
               [](byte_vec& img, const auto& l) { set_long(img, l.data.at("Pics/Big")[3], 8, 9); },
               "malformed: OFS data block out of place", true, "Pics/Big", true},
        damage{"entry_not_a_header", 1,
               [](byte_vec& img, const auto& l) {
                   // The hash chain after Title leads to a data block.
                   set_long(img, header(l, "Title"), -16, l.data.at("Pics/Big")[0]);
               },
               "malformed: directory entry is not a header block", false, "", true},
        damage{"entry_outside", 1,
               [](byte_vec& img, const auto& l) {
                   // 0x7FFFFFFF as the next entry lies outside the volume. The fault belongs to
                   // the disk, since no file owns the pointer.
                   set_long(img, header(l, "Title"), -16, 0x7FFFFFFF);
               },
               "malformed: block pointer outside the volume", false, "", true},
        damage{"hard_link_of_another_kind", 1,
               [](byte_vec& img, const auto& l) {
                   // The hard link to a file now points at the Pics folder's header, a block of
                   // another kind.
                   set_long(img, header(l, "Title link"), -44, header(l, "Pics"));
               },
               "malformed: hard link to a block of another kind", false, "Title link", true},
        damage{"wrong_hash_slot", 1,
               [](byte_vec& img, const auto& l) {
                   const auto h = header(l, "Title");
                   // Byte 512 - 79 of the header is the name's first character, so "Title" becomes
                   // "Xitle" while staying in Title's old hash slot.
                   img[h * 512 + 512 - 79] = 'X'; // renamed in place: its hash slot is another
                   fixture::adf_fix_checksum(img, h);
               },
               "malformed: entry in the wrong hash slot", false, "Xitle", true, "Title"},
        damage{
            "wrong_parent", 1,
            [](byte_vec& img, const auto& l) { set_long(img, header(l, "Pics/Big"), -12, l.root); },
            "malformed: entry's parent is not its directory", false, "Pics/Big", true},
        damage{"name_holding_a_colon", 1,
               [](byte_vec& img, const auto& l) {
                   const auto h = header(l, "Empty");
                   // The name's second character becomes ':', giving "E:pty", a name the reader
                   // must refuse.
                   img[h * 512 + 512 - 79 + 1] = ':';
                   fixture::adf_fix_checksum(img, h);
               },
               "malformed: name empty or holding / or :", false, "E:pty", true, "Empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage that leaves no volume to read: the disk's own entry says why.
struct whole_disk_case {
    // A change to the whole image, the kind the disk's entry must then have, and its expected
    // fault.
    const char* name;
    std::function<byte_vec(byte_vec)> apply;
    celflip_input_kind kind;
    const char* fault;
};

class AdfUnreadable : public testing::TestWithParam<whole_disk_case> {};

// Even when no volume can be read, the walk must still end normally and give the disk one
// container entry. Its kind can differ from ADF, for example a non-DOS disk or an HDF partition.
TEST_P(AdfUnreadable, GivesTheDiskOneFault) {
    const auto c = GetParam();
    const auto image = fixture::make_adf(sample_files(), with_links(1, fixture::adf_dd_blocks));
    const auto walk = walk_all(c.apply(image.bytes), "odd.adf");
    ASSERT_EQ(walk.end, CELFLIP_END);
    ASSERT_FALSE(walk.entries.empty());
    const auto& disk = walk.entries.back();
    EXPECT_TRUE(disk.is_container);
    EXPECT_EQ(disk.kind, c.kind);
    EXPECT_TRUE(disk.has_fault(c.fault))
        << (disk.faults.empty() ? "no fault" : disk.faults[0].text);
}

INSTANTIATE_TEST_SUITE_P(
    Container, AdfUnreadable,
    testing::Values(
        whole_disk_case{"no_root",
                        [](byte_vec img) {
                            // Zeroes block 880, where the root block of a double-density floppy
                            // lies.
                            std::fill(img.begin() + 880 * 512, img.begin() + 881 * 512, 0);
                            return img;
                        },
                        CELFLIP_INPUT_ADF, "malformed: no root block where the volume puts it"},
        whole_disk_case{"trackloader",
                        [](byte_vec img) {
                            // Overwrites the leading "DOS" signature of the boot block, so the
                            // disk reads as a non-DOS disk.
                            img[0] = 'K', img[1] = 'I', img[2] = 'C', img[3] = 'K';
                            return img;
                        },
                        CELFLIP_INPUT_NON_DOS_DISK,
                        "unsupported: not an AmigaDOS disk (a trackloader or another file system)"},
        whole_disk_case{"cut_short",
                        [](byte_vec img) {
                            // 300000 bytes is less than a double-density floppy's 901120.
                            img.resize(300000);
                            return img;
                        },
                        CELFLIP_INPUT_ADF, "input ended early: disk image shorter than a floppy"},
        whole_disk_case{"pfs_partition",
                        [](byte_vec img) {
                            // A PFS signature makes the image read as a partition of an
                            // unsupported file system. The expected text holds a literal
                            // backslash, giving "PFS\3".
                            img[0] = 'P', img[1] = 'F', img[2] = 'S', img[3] = 3;
                            return img;
                        },
                        CELFLIP_INPUT_HDF_PARTITION,
                        "unsupported: file system PFS\\3 (only AmigaDOS OFS and FFS are read)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
