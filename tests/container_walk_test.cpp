// The container walk: what each input is, nesting and the names it gives,
// the caps on depth, entries and unpacked bytes (a decompression bomb), and
// the C API's handling of bad arguments.
#include <gtest/gtest.h>

#include <cstring>

#include "support/adf_writer.h"
#include "support/iff_writer.h"
#include "support/walk_entries.h"

namespace {

using fixture::adf_entry;
using fixture::byte_vec;
using fixture::walk_all;

// Builds a 16-by-4 ILBM with two bitplanes and a four-entry ramp palette, where all 64 pixels hold
// value 1. Tests compare entry bytes against a fresh call, so every call must give the same bytes.
byte_vec picture() {
    return fixture::ilbm(16, 4, 2, fixture::ramp_palette(4),
                         fixture::planar_from_values(16, 4, 2, std::vector<std::uint32_t>(64, 1)));
}

// Copies the string's bytes with no terminator. It serves both for plain text files and for short
// inputs that only need a leading tag.
byte_vec text_of(const std::string& s) {
    return byte_vec(s.begin(), s.end());
}

// The kind of each container, told from its bytes alone (whatever its name).
TEST(ContainerWalk, InputsAreRecognisedByContent) {
    // The disk is built once so that the cut-short case can reuse its first 4096 bytes. That
    // prefix alone must still be taken for an ADF.
    const byte_vec adf = fixture::make_adf({{"Pic", picture()}}).bytes;
    // One partition with no data is enough for the Rigid Disk Block to be recognised.
    byte_vec rdb_disk = fixture::make_rdb({{"DH0", 2, 8, {}}});
    struct kase {
        const char* name;
        byte_vec bytes;
        celflip_input_kind kind;
    };
    // The names only label the trace; celflip_identify sees nothing but the bytes, so a case
    // passes or fails on content alone.
    std::vector<kase> cases{
        {"iff", picture(), CELFLIP_INPUT_IFF},
        {"text", text_of("hello"), CELFLIP_INPUT_OTHER},
        {"empty", {}, CELFLIP_INPUT_OTHER},
        {"executable", {0, 0, 3, 0xF3, 0, 0, 0, 0}, CELFLIP_INPUT_EXECUTABLE},
        {"adf", adf, CELFLIP_INPUT_ADF},
        {"adf_cut_short", byte_vec(adf.begin(), adf.begin() + 4096), CELFLIP_INPUT_ADF},
        {"non_dos", byte_vec(901120, 0x4E), CELFLIP_INPUT_NON_DOS_DISK},
        {"rdb", rdb_disk, CELFLIP_INPUT_HDF_RDB},
        {"partition", fixture::make_adf({}, {0, 3000, {}, {}}).bytes, CELFLIP_INPUT_HDF_PARTITION},
        {"small_partition", fixture::make_adf({}, {0, 64, {}, {}}).bytes,
         CELFLIP_INPUT_HDF_PARTITION},
        {"pfs",
         [] {
             // Only the first four bytes carry the tag and the rest is zero, yet the image is
             // still taken for a partition.
             byte_vec v(4096, 0);
             std::memcpy(v.data(), "PFS\3", 4);
             return v;
         }(),
         CELFLIP_INPUT_HDF_PARTITION},
        {"gzip", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, CELFLIP_INPUT_GZIP},
        {"dms", text_of("DMS!...."), CELFLIP_INPUT_DMS},
        {"lha", fixture::lha_stored({{"a", {1}}}), CELFLIP_INPUT_LHA},
        {"zip", text_of("PK\x03\x04...."), CELFLIP_INPUT_ZIP},
        {"zip_empty", text_of(std::string("PK\x05\x06", 4) + std::string(18, '\0')),
         CELFLIP_INPUT_ZIP},
        {"pp20", text_of("PP20...."), CELFLIP_INPUT_POWERPACKER},
        {"px20", text_of("PX20...."), CELFLIP_INPUT_POWERPACKER_ENCRYPTED},
        {"xpk", text_of("XPKF...."), CELFLIP_INPUT_XPK},
        {"imploder", text_of("IMP!...."), CELFLIP_INPUT_IMPLODER},
        {"imploder_clone", text_of("ATN!...."), CELFLIP_INPUT_IMPLODER},
    };
    // Every kind listed must also have a name that is not empty.
    for (const kase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(celflip_identify(c.bytes.data(), c.bytes.size()), c.kind);
        EXPECT_STRNE(celflip_input_kind_name(c.kind), "");
    }
    // Null data with a nonzero size gives OTHER rather than an error.
    EXPECT_EQ(celflip_identify(nullptr, 10), CELFLIP_INPUT_OTHER);
    EXPECT_EQ(celflip_input_kind_is_container(CELFLIP_INPUT_IFF), 0);
    EXPECT_EQ(celflip_input_kind_is_container(CELFLIP_INPUT_ZIP), 1);
    // ADF is expected readable in any build, and password-protected PowerPacker in none, whichever
    // libraries are present.
    EXPECT_EQ(celflip_input_kind_readable(CELFLIP_INPUT_ADF), 1);
    EXPECT_EQ(celflip_input_kind_readable(CELFLIP_INPUT_POWERPACKER_ENCRYPTED), 0);
}

// An input that is no container is one entry: itself.
TEST(ContainerWalk, APlainFileIsItsOwnEntry) {
    // The given name becomes the whole chain, and the path stays empty because no container held
    // the file.
    const auto walk = walk_all(picture(), "pic.iff");
    ASSERT_EQ(walk.entries.size(), 1u);
    const auto& e = walk.entries[0];
    EXPECT_EQ(e.chain, "pic.iff");
    EXPECT_EQ(e.path, "");
    EXPECT_EQ(e.data, picture());
    EXPECT_EQ(e.kind, CELFLIP_INPUT_IFF);
    EXPECT_FALSE(e.is_container);
    EXPECT_EQ(e.depth, 0);
}

// Turns the C API's int answer into a bool for the tests below.
bool readable(celflip_input_kind k) {
    return celflip_input_kind_readable(k) != 0;
}

// A zip of an ADZ of an ADF holding an LhA and a crunched... gzip: every file
// is found with its chain of names, its depth and the container that held it,
// and each container follows its files.
TEST(ContainerWalk, NestedContainersAreOpenedAndNamedByTheirChain) {
    // The nesting uses all three libraries, so a build missing any one of them cannot run this
    // test.
    if (!readable(CELFLIP_INPUT_ZIP) || !readable(CELFLIP_INPUT_GZIP) ||
        !readable(CELFLIP_INPUT_LHA))
        GTEST_SKIP() << "this build lacks a library (zip, gzip or LhA)";
    const byte_vec lha = fixture::lha_stored({{"Pics/Inner", picture()}});
    const byte_vec adf = fixture::make_adf({{"Pics/Title", picture()},
                                            {"Arc/set.lha", lha},
                                            {"Packed", fixture::gzip_bytes(picture())}})
                             .bytes;
    // The ADF is gzipped and stored as an .adz inside the zip, which adds two levels: the gzip,
    // then the disk inside it.
    const byte_vec zip = fixture::zip_bytes(
        {{"disks/a.adz", fixture::gzip_bytes(adf)}, {"readme.txt", text_of("hi")}});
    const auto walk = walk_all(zip, "set.zip");
    ASSERT_EQ(walk.end, CELFLIP_END);
    struct want {
        std::string chain, path;
        int depth;
        celflip_input_kind holder, kind;
    };
    // Depth counts the containers passed. The zip is 1, the gzip of the .adz 2, the ADF 3, and the
    // LhA or the Packed gzip 4. The holder is the kind of the innermost container around the file.
    const std::vector<want> files{
        {"set.zip:disks/a.adz:Arc/set.lha:Pics/Inner", "Pics/Inner", 4, CELFLIP_INPUT_LHA,
         CELFLIP_INPUT_IFF},
        {"set.zip:disks/a.adz:Packed", "Packed", 4, CELFLIP_INPUT_GZIP, CELFLIP_INPUT_IFF},
        {"set.zip:disks/a.adz:Pics/Title", "Pics/Title", 3, CELFLIP_INPUT_ADF, CELFLIP_INPUT_IFF},
        {"set.zip:readme.txt", "readme.txt", 1, CELFLIP_INPUT_ZIP, CELFLIP_INPUT_OTHER}};
    // Checking the count makes sure containers are not counted as files and no file is missing.
    ASSERT_EQ(walk.files().size(), files.size());
    for (const want& w : files) {
        SCOPED_TRACE(w.chain);
        // Entries are looked up by chain, so the order of the wanted list does not matter here.
        const auto* e = walk.file(w.chain);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->path, w.path);
        EXPECT_EQ(e->depth, w.depth);
        EXPECT_EQ(e->holder, w.holder);
        EXPECT_EQ(e->kind, w.kind);
        // Only the pictures have known bytes to compare; readme.txt is checked just for kind and
        // place.
        if (w.kind == CELFLIP_INPUT_IFF) {
            EXPECT_EQ(e->data, picture());
        }
        EXPECT_TRUE(e->faults.empty());
    }
    // Containers come after their files, innermost first; the input last.
    std::vector<std::pair<std::string, celflip_input_kind>> containers;
    for (const auto* c : walk.containers()) containers.emplace_back(c->chain, c->kind);
    // disks/a.adz appears twice under one chain: as the gzip that unpacks it and as the ADF
    // inside. The ADF, being inner, is listed first.
    const std::vector<std::pair<std::string, celflip_input_kind>> expected{
        {"set.zip:disks/a.adz:Arc/set.lha", CELFLIP_INPUT_LHA},
        {"set.zip:disks/a.adz:Packed", CELFLIP_INPUT_GZIP},
        {"set.zip:disks/a.adz", CELFLIP_INPUT_ADF},
        {"set.zip:disks/a.adz", CELFLIP_INPUT_GZIP},
        {"set.zip", CELFLIP_INPUT_ZIP}};
    EXPECT_EQ(containers, expected);
    // The input itself closes the walk at depth 0.
    EXPECT_EQ(walk.entries.back().depth, 0);
}

TEST(ContainerWalk, DepthEntriesAndUnpackedBytesAreCapped) {
    if (!readable(CELFLIP_INPUT_GZIP)) GTEST_SKIP() << "this build has no zlib";
    celflip_container_options o;
    celflip_container_options_init(&o);
    // The default cap on unpacked bytes is 4 GiB (4 shifted left by 30).
    EXPECT_EQ(o.max_unpacked_bytes, std::uint64_t{4} << 30);

    // Depth: gzip in gzip in gzip of a picture, two containers allowed.
    const byte_vec nested =
        fixture::gzip_bytes(fixture::gzip_bytes(fixture::gzip_bytes(picture())));
    // With two levels allowed, the outer two gzips are opened. The third is reported as a
    // container with a fault, and its bytes are kept, so the walk yields three entries with the
    // unopened one first.
    o.max_depth = 2;
    auto walk = walk_all(nested, "n.gz", &o);
    ASSERT_EQ(walk.entries.size(), 3u);
    EXPECT_TRUE(walk.entries[0].is_container);
    EXPECT_EQ(walk.entries[0].kind, CELFLIP_INPUT_GZIP);
    EXPECT_TRUE(walk.entries[0].has_fault("unsupported: containers nested deeper than the limit"));
    EXPECT_FALSE(walk.entries[0].data.empty()); // the unopened container's bytes

    // Entries: a disk of 50 files, 10 allowed.
    std::vector<adf_entry> many;
    // Fifty two-byte files, so the entry cap is reached long before any byte cap.
    for (int i = 0; i < 50; ++i) many.push_back({"f" + std::to_string(i), {1, 2}});
    celflip_container_options_init(&o);
    o.max_entries = 10;
    // The options are reset before setting max_entries, so the depth limit of 2 from the step
    // above does not carry over.
    walk = walk_all(fixture::make_adf(many).bytes, "many.adf", &o);
    EXPECT_EQ(walk.files().size(), 10u);
    // Either message is accepted, since the cap may be met while listing the disk's files or while
    // reading its entries.
    EXPECT_TRUE(walk.entries.back().has_fault("unsupported: more files than the limit; the rest "
                                              "is not listed") ||
                walk.entries.back().has_fault(
                    "unsupported: more entries than the limit; the rest is not read"));

    // Bytes: a gzip of 16 MiB of zeros (16 KiB) with 1 MiB allowed stops
    // with the limit's fault, on the gzip, before 16 MiB are held.
    celflip_container_options_init(&o);
    // 1 MiB, sixteen times smaller than the unpacked stream below.
    o.max_unpacked_bytes = 1 << 20;
    // 16 MiB of zeros packs small. The walk must give only the gzip's own entry with the fault and
    // hand out no file.
    walk = walk_all(fixture::gzip_bytes(byte_vec(16 << 20, 0)), "bomb.gz", &o);
    // One entry means no partial file is handed out once the cap is passed.
    ASSERT_EQ(walk.entries.size(), 1u);
    EXPECT_TRUE(walk.entries[0].has_fault(
        "unsupported: unpacked bytes past the limit for one container; the rest is not read"));
    // The same limit counts all containers inside together, and the walk ends
    // at the first that would pass it.
    o.max_unpacked_bytes = 1000000;
    // With a cap of 1,000,000 bytes, files a and b make 800,000 and fit. Adding c would make
    // 1,200,000, so the walk stops at c and names it in the fault.
    const byte_vec third(400000, 7);
    walk = walk_all(fixture::lha_stored({{"a", third}, {"b", third}, {"c", third}, {"d", third}}),
                    "x.lha", &o);
    // The archive is built in any build, but its outcome is checked only where LhA can be read.
    if (readable(CELFLIP_INPUT_LHA)) {
        EXPECT_EQ(walk.files().size(), 2u);
        EXPECT_TRUE(walk.entries.back().has_fault(
            "unsupported: unpacked bytes past the limit for one container; the rest is not read",
            "c"));
    }
}

// A build without a library says which container it cannot open.
TEST(ContainerWalk, ContainersThisBuildCannotReadSaySo) {
    // Pairs each container kind with the fault text a build without its support must give.
    struct kase {
        celflip_input_kind kind;
        byte_vec bytes;
        const char* fault;
    };
    const std::vector<kase> cases{{CELFLIP_INPUT_LHA, fixture::lha_stored({{"a", {1}}}),
                                   "unsupported: LhA archive (this build has no liblhasa)"},
                                  {CELFLIP_INPUT_ZIP, text_of("PK\x03\x04...."),
                                   "unsupported: zip archive (this build has no libzip)"},
                                  {CELFLIP_INPUT_DMS, text_of("DMS!...."),
                                   "unsupported: DMS disk archive (this build has no libancient)"},
                                  {CELFLIP_INPUT_GZIP,
                                   {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3},
                                   "unsupported: gzip (this build has no zlib)"},
                                  {CELFLIP_INPUT_POWERPACKER_ENCRYPTED, text_of("PX20...."),
                                   "unsupported: password-protected PowerPacker (PX20)"}};
    // For each case, the fault must appear exactly when the kind is not readable. A build with the
    // library must stay silent, and PX20, never readable, must always say so.
    for (const kase& c : cases) {
        SCOPED_TRACE(celflip_input_kind_name(c.kind));
        const auto walk = walk_all(c.bytes, "x");
        ASSERT_FALSE(walk.entries.empty());
        const bool said = walk.entries.back().has_fault(c.fault);
        EXPECT_EQ(said, !readable(c.kind));
    }
}

// Damaged archives: a CRC error on the file it hits, the rest still read.
TEST(ContainerWalk, DamagedArchivesReportTheFileTheyHit) {
    if (readable(CELFLIP_INPUT_LHA)) {
        byte_vec lha =
            fixture::lha_stored({{"one", text_of("first file")}, {"two", text_of("second")}});
        // Changing only data, not the header, makes the archive still parse, so the damage shows
        // up as a CRC fault.
        lha[24 + 3 + 2] ^= 0xFF; // a byte of the first file's data
        const auto walk = walk_all(lha, "x.lha");
        ASSERT_EQ(walk.files().size(), 2u);
        // The fault is tied to the file it hit, while the next file is read cleanly.
        EXPECT_TRUE(walk.file("x.lha:one")->has_fault("malformed: LhA data fails its CRC"));
        EXPECT_TRUE(walk.file("x.lha:two")->faults.empty());
        // A header that announces 3 GiB for 6 bytes: what is there is read,
        // into a buffer no larger than the data.
        byte_vec huge = fixture::lha_stored({{"big", text_of("little")}});
        // The size field is raised, and then the header's byte sum is worked out again. Summing
        // from byte 2 over the count in byte 0 and storing it in byte 1 keeps the changed header
        // from being rejected before the size is used.
        huge[14] = 0xC0;
        std::uint8_t sum = 0;
        for (std::size_t i = 2; i < 2u + huge[0]; ++i)
            sum = static_cast<std::uint8_t>(sum + huge[i]);
        huge[1] = sum;
        const auto big = walk_all(huge, "x.lha");
        ASSERT_NE(big.file("x.lha:big"), nullptr);
        // Only the six bytes that exist are returned, with a fault saying the data ended early.
        EXPECT_EQ(big.file("x.lha:big")->data, text_of("little"));
        EXPECT_TRUE(big.file("x.lha:big")
                        ->has_fault("input ended early: LhA data ends before the file's size"));
        // Cut inside the second file: it ends early.
        lha.resize(lha.size() - 4);
        const auto cut = walk_all(lha, "x.lha");
        ASSERT_NE(cut.file("x.lha:two"), nullptr);
        EXPECT_TRUE(cut.file("x.lha:two")
                        ->has_fault("input ended early: LhA data ends before the file's size"));
    }
    if (readable(CELFLIP_INPUT_ZIP)) {
        byte_vec zip =
            fixture::zip_bytes({{"one", text_of("first file")}, {"two", text_of("second")}}, true);
        // As with LhA, only entry data is touched, so the central directory still lists both
        // files.
        zip[30 + 3 + 2] ^= 0xFF; // in the first stored entry's data
        const auto walk = walk_all(zip, "x.zip");
        ASSERT_EQ(walk.files().size(), 2u);
        EXPECT_TRUE(walk.file("x.zip:one")->has_fault("malformed: zip data fails its CRC"));
        EXPECT_TRUE(walk.file("x.zip:two")->faults.empty());
    }
    if (readable(CELFLIP_INPUT_GZIP)) {
        byte_vec gz = fixture::gzip_bytes(picture());
        gz[gz.size() - 6] ^= 0xFF; // the CRC-32 of the trailer
        const auto walk = walk_all(gz, "p.gz");
        // Two entries come out: the unpacked picture first, then the gzip container that carries
        // the CRC fault.
        ASSERT_EQ(walk.entries.size(), 2u);
        EXPECT_EQ(walk.entries[0].data, picture()); // still handed out
        EXPECT_TRUE(walk.entries[1].has_fault("malformed: gzip data fails its CRC"));
        // Halving the stream leaves it unfinished, which is reported on the container as an early
        // end.
        gz.resize(gz.size() / 2);
        const auto cut = walk_all(gz, "p.gz");
        EXPECT_TRUE(
            cut.entries.back().has_fault("input ended early: gzip data ends before its stream"));
    }
}

// A hard disk with a Rigid Disk Block: each partition's files under its name;
// a partition of another file system and one past the image's end are reported.
TEST(ContainerWalk, HardDiskPartitionsAreReadByName) {
    fixture::adf_options o;
    o.dos_type = 1;
    // The FFS image spans seven cylinders, the same as partition DH0's cylinders 2 to 8 counted
    // inclusively.
    o.blocks = 7 * fixture::rdb_blocks_a_cylinder;
    const byte_vec ffs = fixture::make_adf({{"Pics/Title", picture()}}, o).bytes;
    o.dos_type = 0;
    // Three cylinders, the same as Work's cylinders 9 to 11.
    o.blocks = 3 * fixture::rdb_blocks_a_cylinder;
    const byte_vec ofs = fixture::make_adf({{"Other", picture()}}, o).bytes;
    byte_vec pfs(4 * 512, 0);
    std::memcpy(pfs.data(), "PFS\3", 4);
    byte_vec disk = fixture::make_rdb(
        {{"DH0", 2, 8, ffs}, {"Work", 9, 11, ofs}, {"DH2", 12, 13, pfs}, {"DH3", 14, 99, {}}});
    // The image ends 4096 bytes into cylinder 14, so DH3 (cylinders 14 to 99) starts inside the
    // image and ends far past it.
    disk.resize(14 * fixture::rdb_blocks_a_cylinder * 512 + 4096);
    const auto walk = walk_all(disk, "work.hdf");
    // Only DH0 and Work give files; the PFS partition and the one cut short give none.
    ASSERT_EQ(walk.files().size(), 2u);
    ASSERT_NE(walk.file("work.hdf:DH0/Pics/Title"), nullptr);
    EXPECT_EQ(walk.file("work.hdf:DH0/Pics/Title")->data, picture());
    ASSERT_NE(walk.file("work.hdf:Work/Other"), nullptr);
    const auto& hdf = walk.entries.back();
    EXPECT_EQ(hdf.kind, CELFLIP_INPUT_HDF_RDB);
    // Partition faults are recorded on the hard-disk entry and tagged with the partition name,
    // checked here as has_fault's second argument.
    EXPECT_TRUE(hdf.has_fault(
        "unsupported: file system PFS\\3 (only AmigaDOS OFS and FFS are read)", "DH2"));
    EXPECT_TRUE(
        hdf.has_fault("input ended early: partition ends past the end of the image", "DH3"));
}

TEST(ContainerWalk, TheApiRefusesBadArguments) {
    // c starts as a non-null value so the test can see that a failed open sets it back to null.
    celflip_container* c = reinterpret_cast<celflip_container*>(1);
    const std::uint8_t byte = 0;
    EXPECT_EQ(celflip_container_open(nullptr, 1, "x", nullptr, &c), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(c, nullptr);
    // A null result pointer is refused even when the data is good.
    EXPECT_EQ(celflip_container_open(&byte, 1, "x", nullptr, nullptr), CELFLIP_INVALID_ARGUMENT);
    celflip_container_options o;
    celflip_container_options_init(&o);
    o.max_depth = 0;
    // A depth limit of 0 is refused as an argument rather than giving a walk that opens nothing.
    EXPECT_EQ(celflip_container_open(&byte, 1, "x", &o, &c), CELFLIP_INVALID_ARGUMENT);
    // Null data is accepted when the size is 0, and so is a null name.
    ASSERT_EQ(celflip_container_open(nullptr, 0, nullptr, nullptr, &c), CELFLIP_OK);
    celflip_container_entry e;
    EXPECT_EQ(celflip_container_next(nullptr, &e), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_container_next(c, nullptr), CELFLIP_INVALID_ARGUMENT);
    // That empty input still gives one entry, with an empty chain and size 0.
    ASSERT_EQ(celflip_container_next(c, &e), CELFLIP_OK);
    EXPECT_STREQ(e.chain, "");
    EXPECT_EQ(e.size, 0u);
    celflip_container_fault f;
    // The empty entry has no faults, so index 0 is out of range and is refused.
    EXPECT_EQ(celflip_container_fault_at(c, 0, &f), CELFLIP_INVALID_ARGUMENT);
    EXPECT_EQ(celflip_container_next(c, &e), CELFLIP_END);
    // Once the walk is over, every later call keeps returning CELFLIP_END.
    EXPECT_EQ(celflip_container_next(c, &e), CELFLIP_END);
    celflip_container_close(c);
    // Closing null is accepted and does nothing the test can see.
    celflip_container_close(nullptr);
}

} // namespace
