// Damaged and hostile files: the exit status, the report line that names the
// fault, no file for a frame that was not completed, and every frame before
// the fault written exactly as from the undamaged file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "core/image.h"
#include "decode/inflate.h"
#include "support/anim_encoders.h"
#include "support/convert_capture.h"
#include "support/family_writers.h"
#include "support/iff_writer.h"
#include "support/rare_writers.h"

namespace {

using fixture::byte_vec;
using testing::HasSubstr;

// Geometry shared by every picture and animation here: 16 x 4 pixels of 2 planes, so 64 pixel
// values from 0 to 3. The buffer-limit cases scale from it. The pixel array is bmp_stride(width) *
// height, and one byte less is expected to be refused with "exceed 191 bytes", so that array is
// 192 bytes.
constexpr int width = 16, height = 4, planes = 2;

// Four colours, one for each value 2 planes can hold. A case whose CMAP keeps these four in front
// gives the same frame as the intact picture.
const std::vector<fixture::colour> palette{{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

byte_vec frame_planar(int phase) {
    std::vector<std::uint32_t> v(width * height);
    // Each run of three pixels takes one value, shifted by phase. Phase 0 gives 0,0,0,1,1,1,2,...
    // and phase 1 gives 1,1,1,2,2,2,3,... Consecutive phases differ at every pixel, so frames 0, 1
    // and 2 are distinct and a delta left unapplied shows. Phases 0 and 2 differ by 2, which flips
    // only the high bit, so a delta from frame 0 to frame 2 changes plane 1 alone.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint32_t>(i / 3 + phase) % 4;
    return fixture::planar_from_values(width, height, planes, v);
}

// A small picture (ByteRun1 body) and a small animation of three frames.
byte_vec picture() {
    return fixture::ilbm(width, height, planes, palette, frame_planar(0));
}
byte_vec animation() {
    // Frame 0 is a whole picture and frames 1 and 2 come from deltas. chunks_of() on this file
    // yields FORM, BMHD, CMAP, BODY, ANHD and DLTA, as the cut test checks.
    return fixture::anim5(width, height, planes, palette,
                          {frame_planar(0), frame_planar(1), frame_planar(2)});
}

// Big-endian read of f[at] to f[at + 3] with no bounds check, so the caller keeps at + 4 within
// the file. For example, bytes 00 00 01 02 give 258.
std::uint32_t be32(const byte_vec& f, std::size_t at) {
    return std::uint32_t{f[at]} << 24 | std::uint32_t{f[at + 1]} << 16 |
           std::uint32_t{f[at + 2]} << 8 | f[at + 3];
}

// A copy of the first n bytes; n must not exceed f.size().
byte_vec cut(const byte_vec& f, std::size_t n) {
    return byte_vec(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n));
}

// Where each chunk of a well-formed file lies. A nested FORM's "data" is its
// form type; the chunks inside it follow as chunks of their own.
struct placed_chunk {
    std::string id;
    // Offsets into the file. start is the ID, data_begin is start + 8, and data_end is data_begin
    // plus the size field. next is where the following chunk begins, after any pad byte.
    std::size_t start, data_begin, data_end, next;
};

// Walks the chunks in file order and trusts every size field, so it only gives sound offsets for
// files the fixtures built intact.
std::vector<placed_chunk> chunks_of(const byte_vec& f) {
    std::vector<placed_chunk> out;
    // Starts at 12, past the outer FORM's ID, size and type, and stops when fewer than 8 bytes
    // remain for a header.
    for (std::size_t at = 12; at + 8 <= f.size();) {
        placed_chunk c{std::string(f.begin() + at, f.begin() + at + 4), at, at + 8, 0, 0};
        // A nested FORM is given a size of 4, so the walk steps over its type alone and then into
        // the chunks it holds, not over the whole FORM.
        const std::size_t size = c.id == "FORM" ? 4 : be32(f, at + 4);
        c.data_end = c.data_begin + size;
        // Odd sizes are padded to even. A CMAP of 12 bytes at 40 gives data 48 to 60 and next 60;
        // a DLTA of 65 bytes gains one pad byte. A FORM's type is 4 bytes, so it never pads.
        c.next = c.data_end + (c.id == "FORM" ? 0 : size % 2);
        out.push_back(c);
        at = c.next;
    }
    return out;
}

// Each BODY and each DLTA yields one frame file, numbered in file order.
bool completes_frame(const placed_chunk& c) {
    return c.id == "BODY" || c.id == "DLTA";
}

std::string frame_name(const std::string& stem, int n) {
    // frame_name("anim", 2) is "anim2.bmp", the name the conversion gives that frame of anim.iff.
    return stem + std::to_string(n) + ".bmp";
}

struct expectation {
    int status;
    // A text the report must hold; check() requires it to be followed by a newline.
    std::string line;
    std::vector<std::string> same; // frames equal to those of the undamaged file
    std::string partial;           // a frame written from data cut short, or ""
};

// What the rules give for the first n bytes of a well-formed file: input that
// ends where a chunk header should start (or where only a pad byte is
// missing) is a normal end once a frame is out; anything else is reported as
// an early end; a BODY or DLTA cut short still completes its frame.
expectation after_cut(const byte_vec& f, const std::string& stem, std::size_t n) {
    // Fewer than 12 bytes leave no whole FORM header, whatever those bytes are.
    if (n < 12) return {1, "Input ended early: file header cut short", {}, ""};
    expectation e{0, "", {}, ""};
    int frame = 0;
    for (const placed_chunk& c : chunks_of(f)) {
        // The input ends at this chunk's start, or in the pad byte before it. Everything earlier
        // was whole, so this is a normal end.
        if (n <= c.start) break;
        // The cut falls inside the 8-byte ID and size, so the chunk cannot be named by its
        // content.
        if (n < c.data_begin) {
            e.status = 1;
            e.line = "Input ended early: chunk header cut short";
            break;
        }
        // The cut falls inside the data. For a chunk of 12 bytes whose data starts at 48, n = 50
        // gives "CMAP holds 2 of 12 bytes". The frame the cut chunk would have completed goes in
        // partial, not in same.
        if (n < c.data_end) {
            e.status = 1;
            if (c.id == "FORM") {
                e.line = "Input ended early: FORM type cut short";
            } else {
                e.line = "Input ended early: ";
                e.line.append(c.id).append(" holds ").append(std::to_string(n - c.data_begin));
                e.line.append(" of ").append(std::to_string(c.data_end - c.data_begin));
                e.line.append(" bytes");
            }
            if (completes_frame(c)) e.partial = frame_name(stem, frame);
            break;
        }
        // The chunk is wholly present, so any frame it completes must match the intact file's byte
        // for byte.
        if (completes_frame(c)) e.same.push_back(frame_name(stem, frame++));
    }
    // Writing nothing is a failure even at a clean boundary, such as n = 12 or a cut right after
    // CMAP. A cut line found earlier is kept over the generic one.
    if (e.same.empty() && e.partial.empty()) {
        e.status = 1;
        if (e.line.empty()) e.line = "Input ended early: no frame found";
    }
    // No fault was found and a frame is out, so the report ends with the success line.
    if (e.line.empty()) e.line = "Finished IFF conversion!";
    return e;
}

// Compares one conversion of a cut file with what after_cut predicts; intact holds the frames of
// the whole file by name.
void check(const fixture::captured& got, const expectation& want, const fixture::captured& intact) {
    EXPECT_EQ(got.status, want.status);
    // The newline anchors the end of the line, so the expected text must end where the report's
    // line ends.
    EXPECT_THAT(got.report, HasSubstr(want.line + "\n"));
    std::set<std::string> names(want.same.begin(), want.same.end());
    if (!want.partial.empty()) names.insert(want.partial);
    std::set<std::string> written;
    for (const auto& [name, data] : got.files) written.insert(name);
    // The set comparison catches missing and extra files alike, including a file for a frame that
    // was never started.
    EXPECT_EQ(written, names);
    for (const auto& name : want.same) {
        // The count guard keeps at() from throwing when the set check above has already failed
        // over a missing file.
        if (got.files.count(name)) {
            EXPECT_TRUE(got.files.at(name) == intact.files.at(name)) << name << " differs";
        }
    }
    // A partial frame is built from cut data, so only its size is compared; the table test shows
    // that size follows from width and height alone.
    if (!want.partial.empty() && got.files.count(want.partial)) {
        EXPECT_EQ(got.files.at(want.partial).size(), intact.files.at(want.partial).size());
    }
}

TEST(Malformed, CutAtEveryByteOfAPictureAndAnAnimation) {
    for (const auto& [stem, file] :
         {std::pair{std::string{"pic"}, picture()}, std::pair{std::string{"anim"}, animation()}}) {
        // Converting the whole file once gives the reference frames every cut is compared with. It
        // must succeed, or the comparisons below would have nothing to match.
        const auto intact = fixture::convert_in_memory(file, stem + ".iff");
        ASSERT_EQ(intact.status, 0);
        // Every chunk kind occurs, so the cuts fall inside each of them.
        std::set<std::string> kinds;
        for (const auto& c : chunks_of(file)) kinds.insert(c.id);
        // The picture has no nested FORM and no deltas, so its set lacks FORM, ANHD and DLTA.
        EXPECT_EQ(kinds, (stem == "pic" ? std::set<std::string>{"BMHD", "CMAP", "BODY"}
                                        : std::set<std::string>{"FORM", "BMHD", "CMAP", "BODY",
                                                                "ANHD", "DLTA"}));
        // Every length from 0 to one byte short of the whole, so each header byte, size byte and
        // data byte is a cut point in turn.
        for (std::size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(stem + " cut to " + std::to_string(n) + " bytes");
            // The input name sets the stem of the frame files, which after_cut and check expect as
            // pic0.bmp, anim1.bmp and so on.
            check(fixture::convert_in_memory(cut(file, n), stem + ".iff"), after_cut(file, stem, n),
                  intact);
        }
    }
}

// A picture's chunks with one of them replaced.
byte_vec picture_with(const std::string& id, const byte_vec& replacement) {
    // The part whose first four bytes equal id is swapped for replacement. An id that matches none
    // leaves all three parts as built.
    std::vector<byte_vec> parts{fixture::bmhd(width, height, planes), fixture::cmap(palette),
                                fixture::body(fixture::byterun1(frame_planar(0)))};
    for (auto& p : parts)
        if (std::string(p.begin(), p.begin() + 4) == id) p = replacement;
    return fixture::form("ILBM", parts);
}

// The animation's FORMs, frame 0 first, with `frame` replaced by `chunks`.
byte_vec animation_with(std::size_t frame, const std::vector<byte_vec>& chunks) {
    // The intact animation is rebuilt rather than edited, so the outer FORM's size is recomputed
    // for a replacement of any length.
    const byte_vec intact = animation();
    std::vector<byte_vec> forms;
    std::vector<std::size_t> starts;
    for (const auto& c : chunks_of(intact))
        if (c.id == "FORM") starts.push_back(c.start);
    starts.push_back(intact.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        forms.emplace_back(intact.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                           intact.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    // at() throws std::out_of_range for a frame the animation does not have.
    forms.at(frame) = fixture::form("ILBM", chunks);
    byte_vec out{'F', 'O', 'R', 'M'};
    byte_vec inner{'A', 'N', 'I', 'M'};
    for (const auto& f : forms) fixture::append(inner, f);
    // The outer size covers the ANIM type and every frame FORM that follows it.
    fixture::put_be32(out, static_cast<std::uint32_t>(inner.size()));
    fixture::append(out, inner);
    return out;
}

// f is taken by value, so the caller's bytes stay as they were. at + 4 must lie within f. Writing
// 0x80000000 puts 80 00 00 00.
byte_vec with_be32(byte_vec f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    return f;
}

// A method-5 delta of the animation's geometry: the plane table, then lists.
byte_vec delta_with(std::uint32_t plane0_offset, const byte_vec& lists) {
    // 16 big-endian offsets of 4 bytes each, with only entry 0, plane 0's, set. The zero-offset
    // cases show that zero entries change nothing. The lists follow at offset 64, so an offset of
    // 64 points at their first byte, or at the very end when there are none.
    byte_vec d(64, 0);
    d = with_be32(d, 0, plane0_offset);
    fixture::append(d, lists);
    return d;
}

struct file_case {
    const char* name;
    byte_vec file;
    int status;
    // A text the report must hold. Several cases span lines so that the order of report lines is
    // checked too.
    std::string line;
    // Every frame file written, and the frame of the undamaged files it must
    // equal ("" when it is written from damaged data and only its size counts).
    std::map<std::string, std::string> frames;
    // Passed to the conversion as its buffer limit. The default, 2147483647, is the figure the
    // "exceed 2147483647 bytes" cases report.
    std::int64_t max_buffer_bytes = 0x7FFFFFFF;
};

TEST(Malformed, DamagedFilesTable) {
    const byte_vec pic = picture(), anim = animation();
    const auto anim_chunks = chunks_of(anim);
    // Returns the skip-th chunk with that ID, counting from 0, in the intact animation. The
    // post-decrement tests skip before lowering it, and a missing chunk throws.
    auto nth = [&](const std::string& id, std::size_t skip) {
        for (const auto& c : anim_chunks)
            if (c.id == id && skip-- == 0) return c;
        throw std::logic_error("no such chunk");
    };
    // Nested FORM 1 is frame 1's. The first ANHD follows frame 0's picture, since the case that
    // damages it still expects anim0.bmp. DLTA 1 is the last delta, frame 2's.
    const placed_chunk frame1_form = nth("FORM", 1), frame1_anhd = nth("ANHD", 0),
                       last_dlta = nth("DLTA", 1);
    const byte_vec planar = frame_planar(0);
    // 1000 bytes hold 333 whole colours with one byte over, the count the report gives. The first
    // four colours are the palette and the rest 0x77, so pixels using registers 0 to 3 still give
    // the intact frame.
    byte_vec big_cmap_data(1000, 0x77);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        big_cmap_data[3 * i] = palette[i].r;
        big_cmap_data[3 * i + 1] = palette[i].g;
        big_cmap_data[3 * i + 2] = palette[i].b;
    }
    // Maps each file written to the intact frame it must equal.
    const std::map<std::string, std::string> all3{
        {"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim1.bmp"}, {"anim2.bmp", "anim2.bmp"}};
    const std::map<std::string, std::string> pic0{{"pic0.bmp", "pic0.bmp"}};
    // Frame 1 with a delta of its own. It applies to frame 0 (two back), so a
    // delta that changes nothing shows frame 0; frame 2 is as before.
    auto frame1_delta = [&](const byte_vec& d, int method = 5) {
        // Frame 1's FORM holds only ANHD and DLTA; method defaults to 5.
        return animation_with(1, {fixture::anhd(method), fixture::dlta(d)});
    };
    // A table of 16 entries with the given ones set, then the bytes.
    auto table = [](std::initializer_list<std::pair<std::size_t, std::uint32_t>> set,
                    const byte_vec& rest) {
        byte_vec d(64, 0);
        for (auto [entry, value] : set) d = with_be32(d, 4 * entry, value);
        fixture::append(d, rest);
        return d;
    };
    // The animation cut inside the plane lists of its last delta, which
    // changes plane 1 only.
    const std::size_t last_kept = 66;
    const byte_vec last_dlta_cut = cut(anim, last_dlta.data_begin + last_kept);
    // Frame 2 with a delta of odd size that changes nothing, ending the file.
    const byte_vec odd_end = animation_with(2, {fixture::anhd(5), fixture::dlta(byte_vec(65, 0))});
    const std::map<std::string, std::string> frame1_unchanged{
        {"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim0.bmp"}, {"anim2.bmp", "anim2.bmp"}};
    // With 16 pixels a row, each plane row is 2 bytes, and a column of the delta covers 4 rows in
    // each of 2 planes: 8 bytes. The case writes rows + 1 = 9 bytes down a column.
    const auto rows = static_cast<std::uint8_t>(2 * height); // a column runs through both planes
    // The picture as vertical runs (compression 2), whole and damaged.
    const byte_vec vdats = fixture::vdat_body(planar, width, height, planes);
    // The offset where the second VDAT begins: 8 header bytes, plus the first VDAT's size, plus
    // its pad. A size of 21 gives 8 + 21 + 1 = 30. Keeping only those bytes leaves plane 1 without
    // a VDAT.
    const std::size_t first_vdat_end = 8 + be32(vdats, 4) + be32(vdats, 4) % 2;
    auto vdat_picture = [&](const byte_vec& body) {
        // The fifth bmhd argument is the compression, 2 for vertical runs.
        return fixture::form("ILBM", {fixture::bmhd(width, height, planes, 0, 2),
                                      fixture::cmap(palette), fixture::body(body)});
    };
    // Overwrites bytes from at onward in a copy. At 4 lies the first VDAT's size; at 8 the start
    // of its data, where the cases put the 16-bit command count, such as 1 or 0x7FFF.
    auto vdats_with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        byte_vec b = vdats;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Frame 1 as a delta of method d or e; the table has an entry per plane.
    auto frame1_offsets = [&](int method, const byte_vec& d, std::uint32_t bits = 0) {
        return animation_with(1, {fixture::anhd(method, 1, 0, bits), fixture::dlta(d)});
    };
    // A CIMG is built as a FORM and then relabelled FOR4 in place. Its TBHD holds 32 zero bytes,
    // which the case expects to be reported as having no RGB channels.
    byte_vec maya_file = fixture::form("CIMG", {fixture::chunk("TBHD", byte_vec(32, 0))});
    std::copy_n("FOR4", 4, maya_file.begin());
    // The other picture families: a Maya picture of 2 x 2 RGB from its TBHD
    // fields and tiles, a CD-i CLUT8 picture of 4 x 2 and an RGFX one.
    auto maya = [](const byte_vec& tbhd, std::vector<byte_vec> tiles) {
        // Each tile becomes an RGBA chunk inside a FOR4 TBMP, which follows the TBHD inside a FOR4
        // CIMG.
        for (auto& t : tiles) t = fixture::chunk4("RGBA", t);
        return fixture::for4("CIMG", {fixture::chunk4("TBHD", tbhd), fixture::for4("TBMP", tiles)});
    };
    auto maya_tbhd = [](int tiles, int width = 2, int height = 2, int bytes = 0) {
        // width and height default to the 2 x 2 picture and bytes to 0. tiles is the count TBHD
        // declares; the tile-count case sets it to 2 against one tile.
        return fixture::tbhd_data(width, height, 1, bytes, tiles, 1);
    };
    auto tile = [](std::initializer_list<std::uint8_t> corners, const byte_vec& data) {
        // As the cases use them, the 8 corner bytes are four big-endian 16-bit values: one corner,
        // then the opposite one, both inclusive. 0,0 to 1,1 is the whole 2 x 2 picture and takes
        // 12 raw bytes; 0,0 to 2,1 would take 18.
        byte_vec t(corners);
        fixture::append(t, data);
        return t;
    };
    // 2 x 2 pixels of 3 bytes each: the unpacked data of one whole tile.
    const byte_vec raw_2x2(12, 0x40);
    const std::vector<fixture::rgba16> maya_pixels(40 * 30, {0x1234, 0x5678, 0x9ABC, 0xFFFF});
    // A whole 40 x 30 Maya file to cut short; removing its last 100 bytes is expected to land
    // inside a tile's pixels.
    const byte_vec maya_whole =
        fixture::maya_file(40, 30, maya_pixels, {false, false, false, 64, true});
    fixture::cdi_picture cdi;
    // A 4 x 2 picture of 4 colours; model 4 is the coding the case comments call CLUT8.
    cdi.width = 4, cdi.height = 2, cdi.model = 4;
    cdi.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Eight values, one per pixel of the 4 x 2 picture, at 8 bits; each is a register among the
    // four PLTE loads.
    cdi.idat = fixture::cdi_clut_rows({0, 1, 2, 3, 3, 2, 1, 0}, 4, 2, 8);
    auto cdi_with = [&](auto change) {
        // A copy, so every case starts from the same base picture and none sees another's edits.
        fixture::cdi_picture p = cdi;
        change(p);
        return fixture::cdi_file(p);
    };
    // Raw IMAG files for cases whose chunks cdi_file would not produce, such as a missing IDAT or
    // an ID of control bytes.
    auto imag = [](const std::vector<byte_vec>& chunks) { return fixture::form("IMAG", chunks); };
    fixture::rgfx_picture rgfx;
    rgfx.width = 4, rgfx.height = 2;
    // 24 bytes is 4 x 2 pixels at 3 bytes each. The case that shortens it to 20 leaves the second
    // row incomplete.
    rgfx.body = byte_vec(24, 0x33);
    auto rgfx_with = [&](auto change) {
        fixture::rgfx_picture p = rgfx;
        change(p);
        return fixture::rgfx_file(p);
    };
    // An RGFX file whose packed RBOD is replaced: the unpacked length, then `stream`.
    auto packed_rgfx = [&](std::uint32_t length, const byte_vec& stream) {
        fixture::rgfx_picture p = rgfx;
        p.compression = 2;
        byte_vec rbod;
        fixture::put_be32(rbod, length);
        fixture::append(rbod, stream);
        byte_vec f = fixture::rgfx_file(p);
        const auto at = static_cast<std::size_t>(
            std::search(f.begin(), f.end(), std::begin("RBOD"), std::begin("RBOD") + 4) -
            f.begin());
        f.resize(at);
        fixture::append(f, fixture::chunk("RBOD", rbod));
        return with_be32(f, 4, static_cast<std::uint32_t>(f.size() - 8));
    };
    // The intact 24-byte body, packed; the cases announce 24 as its unpacked length.
    const byte_vec packed_picture = fixture::zlib_pack(rgfx.body);
    // 25 bytes: packed and announced as 24, it unpacks to one byte more.
    byte_vec packed_more = rgfx.body;
    packed_more.push_back(0x33);
    byte_vec packed_damaged = packed_picture;
    // The same stream with one byte inverted.
    packed_damaged[3] ^= 0xFF;
    const byte_vec rgfx_whole = fixture::rgfx_file(rgfx);

    // Sizes are written as unsigned words and reported as signed 32-bit values. So 0xFFFFFFF0 is
    // -16, 0x80000000 is -2147483648 and 0x80000001 is -2147483647. An empty frame map means no
    // file may be written.
    std::vector<file_case> cases{
        // Sizes.
        {"negative chunk size",
         picture_with("CMAP", fixture::chunk_sized("CMAP", 0x80000000, {})),
         1,
         "Malformed chunk: CMAP has size -2147483648",
         {}},
        {"negative size after a frame",
         with_be32(anim, frame1_anhd.start + 4, 0xFFFFFFF0),
         1,
         "Malformed chunk: ANHD has size -16",
         {{"anim0.bmp", "anim0.bmp"}}},
        {"nested FORM of negative size",
         with_be32(anim, frame1_form.start + 4, 0xFFFFFFFF),
         1,
         "Malformed chunk: FORM has size -1",
         {{"anim0.bmp", "anim0.bmp"}}},
        {"huge CMAP size",
         picture_with("CMAP", fixture::chunk_sized("CMAP", 0x7FFFFFFF, {})),
         1,
         "Input ended early: CMAP holds",
         {}},
        // The data of a BODY or DLTA ends where the input ends: here all of it is there.
        {"huge BODY size, BODY at the end",
         with_be32(pic, chunks_of(pic).back().start + 4, 0x7FFFFFF0), 1,
         "Input ended early: BODY holds", pic0},
        {"huge DLTA size, DLTA at the end", with_be32(anim, last_dlta.start + 4, 0x7FFFFFF0), 1,
         "Input ended early: DLTA holds", all3},
        // A BODY or DLTA whose size has its top bit set holds the rest of the
        // input: it is decoded, and the walk ends there.
        {"BODY size with its top bit set",
         with_be32(pic, chunks_of(pic).back().start + 4, 0xFFFFFFF0), 1,
         "Loading BODY\n--> Size  :  -16\nMalformed chunk: BODY has size -16\n", pic0},
        {"DLTA size with its top bit set, DLTA at the end",
         with_be32(anim, last_dlta.start + 4, 0x80000000), 1,
         "Delta Chunk  -2147483648\nMalformed chunk: DLTA has size -2147483648\n", all3},
        {"DLTA size with its top bit set, frames after it",
         with_be32(anim, nth("DLTA", 0).start + 4, 0x80000001),
         1,
         "Malformed chunk: DLTA has size -2147483647\nSaving as  anim1.bmp ...\nFinished IFF "
         "conversion!",
         {{"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim1.bmp"}}},
        {"huge outer FORM size", with_be32(pic, 4, 0x7FFFFFFF), 0, "Finished IFF conversion!",
         pic0},
        {"nested FORM larger than the file",
         with_be32(anim, frame1_form.start + 4, 0x7FFFFFF0),
         0,
         "Finished IFF conversion!",
         {{"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim1.bmp"}}},
        {"zero-sized chunks between the others",
         fixture::form("ILBM", {fixture::chunk("ABCD", {}), fixture::bmhd(width, height, planes),
                                fixture::chunk("XYZ ", {}), fixture::cmap(palette),
                                fixture::chunk("CAMG", {}), fixture::chunk("ANHD", {}),
                                fixture::body(fixture::byterun1(planar))}),
         0, "Finished IFF conversion!", pic0},
        {"only zero bytes",
         byte_vec(4096, 0),
         1,
         "No picture found: not an IFF file (it begins with 00 00 00 00)",
         {}},
        // Whole files of forms that are not pictures Celflip reads.
        {"a sound file",
         fixture::form("8SVX", {fixture::chunk("VHDR", byte_vec(20, 0)),
                                fixture::chunk("BODY", byte_vec(100, 0x40))}),
         1,
         "No picture found: FORM 8SVX is not a picture form Celflip reads",
         {}},
        {"a Maya depth map (no RGB channels)",
         maya_file,
         1,
         "--> unsupported: Maya picture without RGB channels (a depth map or alpha alone)\n",
         {}},
        {"an ILBM without chunks",
         fixture::form("ILBM", {}),
         1,
         "Input ended early: no frame found",
         {}},
        {"a pad byte missing at the very end",
         cut(odd_end, odd_end.size() - 1),
         0,
         "Finished IFF conversion!",
         {{"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim1.bmp"}, {"anim2.bmp", "anim0.bmp"}}},
        // Geometry.
        {"BODY before BMHD",
         fixture::form("ILBM", {fixture::body(planar), fixture::bmhd(width, height, planes)}),
         1,
         "Malformed file: BODY without a usable BMHD, frame 0 not written",
         {}},
        {"DLTA before BMHD, then a whole picture",
         fixture::form(
             "ANIM",
             {fixture::form("ILBM", {fixture::anhd(5), fixture::dlta(byte_vec(64, 0))}),
              fixture::form("ILBM", {fixture::bmhd(width, height, planes), fixture::cmap(palette),
                                     fixture::body(fixture::byterun1(planar))})}),
         1,
         "Malformed file: DLTA without a usable BMHD, frame 0 not written",
         {{"anim1.bmp", "anim0.bmp"}}},
        {"zero width and height",
         fixture::form("ILBM", {fixture::bmhd(0, 0, planes), fixture::body({})}),
         0,
         "--> Dimensions  :  0  x  0  x  2",
         {{"pic0.bmp", ""}}},
        {"largest dimensions are refused",
         fixture::form("ILBM", {fixture::bmhd(65535, 65535, 8), fixture::body(planar)}),
         1,
         "Unsupported picture size: a buffer would exceed 2147483647 bytes",
         {}},
        {"pixel array at the buffer limit", pic, 0, "Finished IFF conversion!", pic0,
         celflip::bmp_stride(width) * height},
        {"pixel array one byte over the buffer limit",
         pic,
         1,
         "Unsupported picture size: a buffer would exceed 191 bytes",
         {},
         celflip::bmp_stride(width) * height - 1},
        {"a refused BMHD, then a usable one",
         fixture::form("ILBM",
                       {fixture::bmhd(65535, 65535, 8), fixture::bmhd(width, height, planes),
                        fixture::cmap(palette), fixture::body(fixture::byterun1(planar))}),
         1, "Unsupported picture size", pic0},
        {"0 planes",
         fixture::form("ILBM", {fixture::bmhd(width, height, 0), fixture::body({})}),
         0,
         "--> Pic Bytes  :  0",
         {{"pic0.bmp", ""}}},
        {"255 planes",
         fixture::form("ILBM", {fixture::bmhd(width, height, 255, 0, 0),
                                fixture::body(byte_vec(4080, 0xFF))}),
         0,
         "--> Pic Bytes  :  2040",
         {{"pic0.bmp", ""}}},
        // Colour maps.
        {"CMAP of 0 bytes",
         picture_with("CMAP", fixture::chunk("CMAP", {})),
         0,
         "--> Colours  :  0",
         {{"pic0.bmp", ""}}},
        {"CMAP of 1000 bytes", picture_with("CMAP", fixture::chunk("CMAP", big_cmap_data)), 0,
         "--> Colours  :  333", pic0},
        // Damaged deltas: one line after the chunk's own, status 1, and the
        // frame written with what could be applied (here nothing).
        {"DLTA under 64 bytes", frame1_delta(byte_vec(63, 0xFF)), 1,
         "Delta Chunk  63\n--> malformed: DLTA shorter than its plane table\nSaving as",
         frame1_unchanged},
        {"DLTA plane pointer past the end", frame1_delta(delta_with(0xFFFFFFFF, {})), 1,
         "Delta Chunk  64\n--> malformed: DLTA plane 0 points past the data\n", frame1_unchanged},
        {"DLTA plane pointer at the end", frame1_delta(delta_with(64, {})), 1,
         "--> malformed: DLTA plane 0 points past the data\n", frame1_unchanged},
        {"DLTA op count past the end", frame1_delta(delta_with(64, {255, 0x81})), 1,
         "--> malformed: DLTA plane 0 runs past the data\n", frame1_unchanged},
        {"DLTA uniq op past the end", frame1_delta(delta_with(64, {1, 0x85, 1, 2})), 1,
         "--> malformed: DLTA plane 0 runs past the data\n", frame1_unchanged},
        {"DLTA same op past the last plane",
         frame1_delta(delta_with(64, {1, 0, static_cast<std::uint8_t>(rows + 1), 0xFF})), 1,
         "--> malformed: DLTA plane 0 writes past the picture\n", frame1_unchanged},
        {"DLTA skips past the plane, then writes",
         frame1_delta(delta_with(64, {3, 127, 127, 0x81, 0xFF})), 1,
         "--> malformed: DLTA plane 0 writes past the picture\n", frame1_unchanged},
        {"method 7 DLTA, op list past the end", frame1_delta(table({{0, 0x1000}, {8, 64}}, {}), 7),
         1, "--> malformed: DLTA plane 0 points past the data\n", frame1_unchanged},
        {"method 7 DLTA, an item cut short",
         frame1_delta(table({{1, 64}, {9, 66}}, {0x01, 0x81, 0xAB}), 7), 1,
         "--> malformed: DLTA plane 1 runs past the data\n", frame1_unchanged},
        {"method l DLTA, a data word missing",
         frame1_delta(table({{0, 35}, {8, 32}}, {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}), 108), 1,
         "--> malformed: DLTA plane 0 runs past the data\n", frame1_unchanged},
        {"method d DLTA, values cut short",
         frame1_offsets(100, {0,    0,    0,    8,    0, 0, 0, 0, 0, 0, 0, 1,
                              0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 1, 2, 3, 4}),
         1, "--> malformed: DLTA plane 0 runs past the data\n", frame1_unchanged},
        {"method e DLTA, the second plane's list past the data",
         frame1_offsets(101, {0, 0, 0, 0, 0, 0, 0, 9, 0}), 1,
         "--> malformed: DLTA plane 1 points past the data\n", frame1_unchanged},
        {"method d DLTA with the interlace bit",
         frame1_offsets(100,
                        fixture::delta_offset_lists(frame_planar(0), frame_planar(2), width, height,
                                                    planes, true, false),
                        0x40),
         1, "Unsupported delta method 100 with the interlace bit\n", frame1_unchanged},
        {"method J DLTA without its end type",
         frame1_delta({0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 74), 1,
         "--> malformed: DLTA runs past the data\n", frame1_unchanged},
        // Cut short by the end of the input, the lists run out early.
        {"DLTA cut inside its lists",
         last_dlta_cut,
         1,
         "Input ended early: DLTA holds " + std::to_string(last_kept) + " of " +
             std::to_string(last_dlta.data_end - last_dlta.data_begin) +
             " bytes\n--> input ended early: DLTA plane 1 runs past the data\n",
         {{"anim0.bmp", "anim0.bmp"}, {"anim1.bmp", "anim1.bmp"}, {"anim2.bmp", ""}}},
        // Deltas that change nothing are no damage.
        {"method 5 DLTA of zero offsets", frame1_delta(byte_vec(64, 0)), 0,
         "Finished IFF conversion!", frame1_unchanged},
        {"method 7 DLTA of zero offsets", frame1_delta(byte_vec(64, 0), 7), 0,
         "Finished IFF conversion!", frame1_unchanged},
        {"method J DLTA of the end type alone", frame1_delta({0x00, 0x00}, 74), 0,
         "Finished IFF conversion!", frame1_unchanged},
        // Vertical runs (compression 2): damage is reported after the BODY's
        // lines, and the frame written with what could be read.
        {"VDAT body", vdat_picture(vdats), 0, "--> Vertical runs (VDAT): 2 planes\n", pic0},
        {"VDAT of the second plane missing",
         vdat_picture(
             byte_vec(vdats.begin(), vdats.begin() + static_cast<std::ptrdiff_t>(first_vdat_end))),
         1,
         "--> malformed: BODY plane 1 has no VDAT\n",
         {{"pic0.bmp", ""}}},
        {"VDAT past the BODY",
         vdat_picture(vdats_with(4, {0, 0, 0x10, 0})),
         1,
         "--> malformed: BODY plane 0 VDAT runs past the BODY\n",
         {{"pic0.bmp", ""}}},
        {"VDAT command count below 2",
         vdat_picture(vdats_with(8, {0, 1})),
         1,
         "--> malformed: BODY plane 0 VDAT command count below 2\n",
         {{"pic0.bmp", ""}}},
        {"VDAT commands past the VDAT",
         vdat_picture(vdats_with(8, {0x7F, 0xFF})),
         1,
         "--> malformed: BODY plane 0 VDAT commands run past the VDAT\n",
         {{"pic0.bmp", ""}}},
        {"VDAT commands past its data",
         vdat_picture(fixture::vdat(byte_vec{0x00}, byte_vec{0, 100})),
         1,
         "--> malformed: BODY plane 0 commands run past the data\n",
         {{"pic0.bmp", ""}}},
        // Sizes never filled in: the BODY's data is the rest of the input.
        {"BODY and FORM of size 0", fixture::sizes_never_filled(pic), 1,
         "Loading BODY\n--> Size  :  0\n--> malformed: BODY size 0; decoded the " +
             std::to_string(chunks_of(pic).back().data_end - chunks_of(pic).back().data_begin) +
             " bytes after it\nDecompressing Body!\n",
         pic0},
        // The other picture families.
        {"Maya tile outside the picture",
         maya(maya_tbhd(1), {tile({0, 0, 0, 0, 0, 2, 0, 1}, byte_vec(18, 0))}),
         1,
         "--> malformed: RGBA tile outside the picture\n",
         {}},
        {"Maya tile corners inverted",
         maya(maya_tbhd(1), {tile({0, 1, 0, 0, 0, 0, 0, 1}, raw_2x2)}),
         1,
         "--> malformed: RGBA tile corners inverted\n",
         {}},
        {"Maya tile count other than TBHD's",
         maya(maya_tbhd(2), {tile({0, 0, 0, 0, 0, 1, 0, 1}, raw_2x2)}),
         1,
         "--> malformed: RGBA tile count differs from TBHD\n",
         {}},
        {"Maya run past its plane",
         maya(maya_tbhd(1), {tile({0, 0, 0, 0, 0, 1, 0, 1}, {0x84, 0x10})}),
         1,
         "--> malformed: RGBA tile run goes past its plane\n",
         {}},
        {"Maya packed tile that ends inside a plane",
         maya(maya_tbhd(1), {tile({0, 0, 0, 0, 0, 1, 0, 1}, {0x83, 0x10, 0x83, 0x20})}),
         1,
         "--> malformed: RGBA tile ends inside a plane\n",
         {{"pic0.bmp", ""}}},
        {"Maya file cut inside a tile",
         cut(maya_whole, maya_whole.size() - 100),
         1,
         "--> input ended early: RGBA tile ends inside its pixels\n",
         {{"pic0.bmp", ""}}},
        {"Maya TBHD of 20 bytes",
         fixture::for4("CIMG", {fixture::chunk4("TBHD", byte_vec(20, 0))}),
         1,
         "--> malformed: TBHD is neither 24 nor 32 bytes\n",
         {}},
        {"Maya 16 bits a channel written as 2",
         maya(maya_tbhd(0, 2, 2, 2), {}),
         1,
         "--> malformed: TBHD bytes a channel is neither 0 nor 1\n",
         {}},
        {"Maya negative width",
         maya(maya_tbhd(0, -2, 2), {}),
         1,
         "--> malformed: TBHD width or height not positive\n",
         {}},
        {"largest Maya picture is refused",
         maya(maya_tbhd(0, 65535, 65535), {}),
         1,
         "Unsupported picture size: a buffer would exceed 2147483647 bytes\n",
         {}},
        {"Maya picture without TBHD",
         fixture::for4("CIMG", {fixture::for4("TBMP", {})}),
         1,
         "--> malformed: CIMG without TBHD\n",
         {}},
        {"CD-i PLTE count larger than its colours",
         imag({fixture::chunk("IHDR", fixture::ihdr_data(cdi)),
               fixture::chunk("PLTE", byte_vec{0, 0, 0, 200, 1, 2, 3}),
               fixture::chunk("IDAT", cdi.idat)}),
         1,
         "--> malformed: PLTE holds fewer colours than its count\n",
         {}},
        {"CD-i PLTE past register 255",
         cdi_with([](auto& p) { p.palette_offset = 254; }),
         1,
         "--> malformed: PLTE colours reach past register 255\n",
         {}},
        {"CD-i pixel of a colour PLTE does not load",
         cdi_with([](auto& p) { p.idat[5] = 9; }),
         1,
         "--> malformed: pixel of a colour PLTE does not load\n",
         {}},
        {"CD-i IDAT short",
         cdi_with([](auto& p) { p.idat.resize(6); }),
         1,
         "--> malformed: IDAT holds fewer rows than the picture\n",
         {{"pic0.bmp", ""}}},
        {"CD-i RL7 that ends inside a line",
         cdi_with(
             [](auto& p) {
                 // Model 8, with IDAT bytes of its own in place of the CLUT8 rows, for the case
                 // that expects a run-length line to end early.
                 p.model = 8;
                 p.idat = {0x81, 0, 2, 0x83};
             }),
         1,
         "--> malformed: IDAT ends inside a run-length line\n",
         {{"pic0.bmp", ""}}},
        {"CD-i file cut inside its IDAT",
         cut(fixture::cdi_file(cdi), fixture::cdi_file(cdi).size() - 5),
         1,
         "--> input ended early: IDAT holds fewer rows than the picture\n",
         {{"pic0.bmp", ""}}},
        {"CD-i IHDR of 12 bytes",
         imag({fixture::chunk("IHDR", byte_vec(12, 1)), fixture::chunk("IDAT", cdi.idat)}),
         1,
         "--> malformed: IHDR shorter than 14 bytes\n",
         {}},
        {"CD-i CLUT8 of depth 4",
         cdi_with([](auto& p) { p.depth = 4; }),
         1,
         "--> malformed: IHDR depth does not fit the coding\n",
         {}},
        {"CD-i without IDAT",
         imag({fixture::chunk("IHDR", fixture::ihdr_data(cdi))}),
         1,
         "--> malformed: IMAG without IDAT\n",
         {}},
        {"CD-i CLUT picture without PLTE",
         cdi_with([](auto& p) { p.palette.clear(); }),
         1,
         "--> malformed: CD-i palette coding without PLTE\n",
         {}},
        {"a chunk ID of control bytes inside an IMAG",
         imag({fixture::chunk("IHDR", fixture::ihdr_data(cdi)), fixture::chunk("\x01\x02"
                                                                               "AB",
                                                                               {})}),
         1,
         "--> malformed: a chunk ID that is not four printable characters\n",
         {}},
        {"RGFX RGHD of 48 bytes",
         fixture::form("RGFX", {fixture::chunk("RGHD", byte_vec(48, 0))}),
         1,
         "--> malformed: RGHD shorter than 52 bytes\n",
         {}},
        {"RGFX negative height",
         rgfx_with([](auto& p) { p.height = -2; }),
         1,
         "--> malformed: RGHD width or height not positive\n",
         {}},
        {"RGFX picture over the buffer limit",
         rgfx_with([](auto& p) { p.width = p.height = 30000; }),
         1,
         "Unsupported picture size: a buffer would exceed 2147483647 bytes\n",
         {}},
        {"RGFX RBOD short",
         rgfx_with([](auto& p) { p.body.resize(20); }),
         1,
         "--> malformed: RBOD holds fewer rows than the picture\n",
         {{"pic0.bmp", ""}}},
        {"RGFX file cut inside its RBOD",
         cut(rgfx_whole, rgfx_whole.size() - 4),
         1,
         "--> input ended early: RBOD holds fewer rows than the picture\n",
         {{"pic0.bmp", ""}}},
        // A palette file: a colour map and no picture.
        {"CMAP without a BODY",
         fixture::form("ILBM", {fixture::cmap(palette)}),
         1,
         "No picture found: a colour map of 4 colours, no BODY\nFinished IFF conversion!",
         {}},
    };
    // Packed RGFX bodies, where the build unpacks them; else each is refused.
    if (celflip::inflate_available()) {
        // Each packed case announces a length and then a stream. The first announces 0xFFFFFFFF,
        // not the 24 bytes the 4 x 2 picture needs, which is the refusal that case expects.
        cases.insert(cases.end(), {{"RGFX packed length of 4 GiB",
                                    packed_rgfx(0xFFFFFFFF, packed_picture),
                                    1,
                                    "--> malformed: RBOD unpacked length is not the picture's\n",
                                    {}},
                                   {"RGFX packed stream cut short",
                                    packed_rgfx(24, cut(packed_picture, packed_picture.size() - 6)),
                                    1,
                                    "--> malformed: zlib data ends before its stream\n",
                                    {{"pic0.bmp", ""}}},
                                   {"RGFX packed stream longer than announced",
                                    packed_rgfx(24, fixture::zlib_pack(packed_more)),
                                    1,
                                    "--> malformed: zlib data unpacks to more than announced\n",
                                    {}},
                                   {"RGFX packed stream damaged",
                                    packed_rgfx(24, packed_damaged),
                                    1,
                                    "--> malformed: zlib data damaged\n",
                                    {}},
                                   {"RGFX packed body",
                                    packed_rgfx(24, packed_picture),
                                    0,
                                    "--> Unpacked bytes  :  24\n",
                                    {{"pic0.bmp", ""}}}});
    } else {
        // Without inflate, the same packed file is refused as unsupported and no frame is written.
        cases.push_back({"RGFX packed body in a build without zlib",
                         packed_rgfx(24, packed_picture),
                         1,
                         "--> unsupported: zlib packing (this build has no zlib)\n",
                         {}});
    }
    // The undamaged frames: anim0..2 from the animation, pic0 from the picture.
    auto intact = fixture::convert_in_memory(anim, "anim.iff");
    // Both references are converted under the names the cases use, so their frames are anim0.bmp
    // to anim2.bmp and pic0.bmp.
    const auto pic_intact = fixture::convert_in_memory(pic, "pic.iff");
    // Every case compares against these references, so both must convert with status 0.
    ASSERT_EQ(intact.status, 0);
    ASSERT_EQ(pic_intact.status, 0);
    // One map serves both references. The stems differ, so no name collides, and
    // intact.at(same_as) finds frames of either kind.
    intact.files.insert(pic_intact.files.begin(), pic_intact.files.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes 8 to 11 hold the outer form type. An ANIM is named anim.iff so its frames come out
        // as anim*.bmp; anything else is named pic.iff.
        const bool is_anim = std::string(c.file.begin() + 8, c.file.begin() + 12) == "ANIM";
        const auto got = fixture::convert_in_memory(c.file, is_anim ? "anim.iff" : "pic.iff",
                                                    c.max_buffer_bytes);
        EXPECT_EQ(got.status, c.status);
        EXPECT_THAT(got.report, HasSubstr(c.line));
        std::map<std::string, std::string> written;
        for (const auto& [name, data] : got.files) {
            // Each written file maps to the frame it should equal, or to "(not expected)". One
            // comparison with c.frames then catches extra and missing files alike.
            written[name] = c.frames.count(name) ? c.frames.at(name) : "(not expected)";
            // Every file written is a whole BMP of its picture.
            ASSERT_GE(data.size(), 54u);
            // Width and height come from the little-endian header fields at 18 and 22, the low 16
            // bits of each. The file must be exactly the 54-byte header plus stride times height,
            // so a 0 x 0 frame is 54 bytes.
            const std::int64_t w = data[18] | data[19] << 8, h = data[22] | data[23] << 8;
            EXPECT_EQ(static_cast<std::int64_t>(data.size()), 54 + celflip::bmp_stride(w) * h);
        }
        EXPECT_EQ(written, c.frames);
        for (const auto& [name, same_as] : c.frames)
            if (!same_as.empty() && got.files.count(name)) {
                EXPECT_TRUE(got.files.at(name) == intact.files.at(same_as))
                    << name << " is not " << same_as;
            }
    }
}

} // namespace
