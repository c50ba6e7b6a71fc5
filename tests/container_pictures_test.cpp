// The pictures of ../shared/corpus inside containers made in code (a disk of
// each file-system variant, gzip, zip, a stored LhA, and a zip of an ADZ of an
// ADF): each comes out of the walk as an IFF entry with the file's own bytes,
// so it converts to the same frames as the file on its own; the decoder is
// run on one of them to show the entry is ready to convert.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "celflip/celflip.h"
#include "support/adf_writer.h"
#include "support/file_bytes.h"
#include "support/walk_entries.h"

namespace {

namespace fs = std::filesystem;
using fixture::adf_entry;
using fixture::byte_vec;

std::vector<adf_entry> corpus_pictures() {
    std::vector<adf_entry> out;
    const fs::path dir = fs::path(CELFLIP_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (!fs::is_directory(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".iff" || e.path().extension() == ".anim")
            out.push_back({"Pics/" + e.path().filename().string(), fixture::read_file(e.path())});
    std::sort(out.begin(), out.end(),
              [](const adf_entry& a, const adf_entry& b) { return a.path < b.path; });
    return out;
}

int frames_of(const byte_vec& file) {
    celflip_decoder* d = nullptr;
    if (celflip_open(file.data(), file.size(), nullptr, &d) != CELFLIP_OK) return -1;
    celflip_frame f;
    int n = 0;
    while (celflip_next_frame(d, &f) == CELFLIP_OK) ++n;
    celflip_close(d);
    return n;
}

void expect_every_picture(const byte_vec& container, const std::string& prefix,
                          const std::vector<adf_entry>& pictures) {
    const auto walk = fixture::walk_all(container, "c");
    ASSERT_EQ(walk.end, CELFLIP_END);
    ASSERT_EQ(walk.files().size(), pictures.size());
    for (const adf_entry& p : pictures) {
        const auto* e = walk.file(prefix + p.path);
        ASSERT_NE(e, nullptr) << prefix + p.path;
        EXPECT_EQ(e->kind, CELFLIP_INPUT_IFF) << p.path;
        EXPECT_TRUE(e->data == p.data) << p.path;
        EXPECT_TRUE(e->faults.empty()) << p.path;
    }
    for (const auto* c : walk.containers()) EXPECT_TRUE(c->faults.empty()) << c->chain;
}

TEST(ContainerPictures, EveryPictureComesOutWithItsOwnBytes) {
    const auto pictures = corpus_pictures();
    if (pictures.empty()) GTEST_SKIP() << "no corpus";
    EXPECT_EQ(frames_of(fixture::walk_all(fixture::make_adf(pictures).bytes, "c").files()[0]->data),
              frames_of(pictures[0].data));
    for (int dos = 0; dos <= 7; ++dos) {
        SCOPED_TRACE("DOS\\" + std::to_string(dos));
        fixture::adf_options o;
        o.dos_type = dos;
        expect_every_picture(fixture::make_adf(pictures, o).bytes, "c:", pictures);
    }
    if (celflip_input_kind_readable(CELFLIP_INPUT_GZIP)) {
        SCOPED_TRACE("ADZ");
        expect_every_picture(fixture::gzip_bytes(fixture::make_adf(pictures).bytes),
                             "c:", pictures);
    }
    if (celflip_input_kind_readable(CELFLIP_INPUT_LHA)) {
        SCOPED_TRACE("LhA");
        expect_every_picture(fixture::lha_stored(pictures), "c:", pictures);
    }
    if (celflip_input_kind_readable(CELFLIP_INPUT_ZIP)) {
        SCOPED_TRACE("zip");
        expect_every_picture(fixture::zip_bytes(pictures), "c:", pictures);
        if (celflip_input_kind_readable(CELFLIP_INPUT_GZIP)) {
            SCOPED_TRACE("zip of an ADZ of an ADF");
            const byte_vec adz = fixture::gzip_bytes(fixture::make_adf(pictures).bytes);
            expect_every_picture(fixture::zip_bytes({{"disks/pics.adz", adz}}),
                                 "c:disks/pics.adz:", pictures);
        }
    }
}

} // namespace
