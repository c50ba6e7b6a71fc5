/*
 * Builds IFF byte streams for test inputs. Big-endian integer writers feed the chunk and FORM
 * builders, and the ILBM helpers (BMHD, CMAP, CAMG, BODY) combine these into whole pictures. Pixel
 * values become interleaved planar rows, one row of each plane per picture row, and single pixels
 * can be read back out. BODY data may be ByteRun1-packed row by row. ANIM files are a first full
 * ILBM followed by frames that hold an ANHD and a DLTA made by delta5, the vertical byte-column
 * delta coding of ANIM op 5.
 */
#include "support/iff_writer.h"

#include <algorithm>

namespace fixture {

void put_be16(byte_vec& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The high half goes first, so 0x12345678 becomes 12 34 56 78.
void put_be32(byte_vec& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

void append(byte_vec& out, std::span<const std::uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
}

// The size field is written as given rather than measured, so tests can build chunks whose size
// disagrees with their data. An ID longer than 4 characters is cut to 4, and a shorter one is
// padded with spaces.
byte_vec chunk_sized(std::string_view id, std::uint32_t size_field,
                     std::span<const std::uint8_t> data) {
    byte_vec out(id.begin(), id.end());
    out.resize(4, ' ');
    put_be32(out, size_field);
    append(out, data);
    // Odd data gets one zero pad byte, which the size field does not count.
    if (data.size() % 2 == 1) out.push_back(0);
    return out;
}

byte_vec chunk(std::string_view id, std::span<const std::uint8_t> data) {
    return chunk_sized(id, static_cast<std::uint32_t>(data.size()), data);
}

// The FORM's size counts the type and every chunk as already built, pads included, but not the
// 8-byte FORM header.
byte_vec form(std::string_view type, const std::vector<byte_vec>& chunks) {
    byte_vec inner(type.begin(), type.end());
    inner.resize(4, ' ');
    for (const auto& c : chunks) append(inner, c);
    byte_vec out{'F', 'O', 'R', 'M'};
    put_be32(out, static_cast<std::uint32_t>(inner.size()));
    append(out, inner);
    return out;
}

// Fields in order: width, height, x and y origin, planes, masking, compression, a pad byte,
// transparent colour, x and y aspect, and page width and height, which are set to the picture's
// own size.
byte_vec bmhd(int width, int height, int planes, int masking, int compression) {
    byte_vec d;
    put_be16(d, static_cast<std::uint32_t>(width));
    put_be16(d, static_cast<std::uint32_t>(height));
    put_be32(d, 0); // x, y
    d.push_back(static_cast<std::uint8_t>(planes));
    d.push_back(static_cast<std::uint8_t>(masking));
    d.push_back(static_cast<std::uint8_t>(compression));
    d.push_back(0);
    put_be16(d, 0);  // transparent colour
    d.push_back(10); // aspect
    d.push_back(11);
    put_be16(d, static_cast<std::uint32_t>(width));
    put_be16(d, static_cast<std::uint32_t>(height));
    return chunk("BMHD", d);
}

// Each colour takes three bytes, so an odd number of colours gives odd data and a pad byte.
byte_vec cmap(const std::vector<colour>& colours) {
    byte_vec d;
    for (const auto& c : colours) {
        d.push_back(c.r);
        d.push_back(c.g);
        d.push_back(c.b);
    }
    return chunk("CMAP", d);
}

byte_vec camg(std::uint32_t mode) {
    byte_vec d;
    put_be32(d, mode);
    return chunk("CAMG", d);
}

// A 40-byte ANHD that is zero everywhere except the operation at byte 0, the big-endian relative
// time at bytes 14 to 17, the interleave at byte 18 and the big-endian bits word at bytes 20 to
// 23.
byte_vec anhd(int operation, std::uint32_t reltime, int interleave, std::uint32_t bits) {
    byte_vec d(40, 0);
    d[0] = static_cast<std::uint8_t>(operation);
    d[14] = static_cast<std::uint8_t>(reltime >> 24);
    d[15] = static_cast<std::uint8_t>(reltime >> 16);
    d[16] = static_cast<std::uint8_t>(reltime >> 8);
    d[17] = static_cast<std::uint8_t>(reltime);
    d[18] = static_cast<std::uint8_t>(interleave);
    d[20] = static_cast<std::uint8_t>(bits >> 24);
    d[21] = static_cast<std::uint8_t>(bits >> 16);
    d[22] = static_cast<std::uint8_t>(bits >> 8);
    d[23] = static_cast<std::uint8_t>(bits);
    return chunk("ANHD", d);
}

byte_vec body(std::span<const std::uint8_t> data) {
    return chunk("BODY", data);
}
byte_vec dlta(std::span<const std::uint8_t> data) {
    return chunk("DLTA", data);
}

// Bytes in one plane row, rounded up to an even count: widths 0 to 8 give 1 and then 2, width 16
// gives 2, and width 17 gives 3 and then 4.
int row_bytes(int width) {
    int k = width <= 8 ? 1 : (width + 7) / 8;
    return k % 2 == 0 ? k : k + 1;
}

// Samples `at` once per pixel into a row-major table indexed y × width + x, which is the layout
// planar_from_values reads.
std::vector<std::uint32_t> values(int width, int height,
                                  const std::function<std::uint32_t(int, int)>& at) {
    std::vector<std::uint32_t> v(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v[static_cast<std::size_t>(y) * width + x] = at(x, y);
    return v;
}

// Each picture row holds plane 0's row, then plane 1's, and so on. Bit p of a pixel's value goes
// to plane p, with the leftmost pixel in a byte's top bit, and planes past 32 stay zero. For
// example, with width 10 and value 5 at x = 9, rb is 2, and the value's bits 0 and 2 set 0x40 in
// byte 1 of planes 0 and 2.
byte_vec planar_from_values(int width, int height, int planes,
                            const std::vector<std::uint32_t>& values) {
    const int rb = row_bytes(width);
    byte_vec out(static_cast<std::size_t>(rb) * height * planes, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = values[static_cast<std::size_t>(y) * width + x];
            for (int p = 0; p < planes && p < 32; ++p)
                if ((v >> p) & 1u)
                    out[(static_cast<std::size_t>(y) * planes + p) * rb + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    return out;
}

// Gathers up to eight planes starting at `first` into one value, plane first + k giving bit k;
// planes past the count add nothing.
int planar_byte(std::span<const std::uint8_t> planar, int width, int planes, int first, int x,
                int y) {
    const int rb = row_bytes(width);
    int v = 0;
    for (int k = 0; k < 8 && first + k < planes; ++k) {
        const std::uint8_t b =
            planar[static_cast<std::size_t>((y * planes + first + k) * rb + x / 8)];
        v |= ((b >> (7 - x % 8)) & 1) << k;
    }
    return v;
}

// Joins the groups of eight planes, shifting the group that starts at plane 8 left by 8 and so on,
// so it undoes planar_from_values for up to 32 planes.
std::uint32_t planar_value(std::span<const std::uint8_t> planar, int width, int planes, int x,
                           int y) {
    std::uint32_t v = 0;
    for (int first = 0; first < planes && first < 32; first += 8)
        v |= static_cast<std::uint32_t>(planar_byte(planar, width, planes, first, x, y)) << first;
    return v;
}

// A run of 3 to 128 equal bytes becomes the control byte 257 − n followed by the byte, so a run of
// 3 gives 254 and a run of 128 gives 129. Other bytes go into literals with control n − 1 for 1 to
// 128 bytes. Two equal bytes stay in a literal, since a two-byte run saves nothing.
byte_vec byterun1(std::span<const std::uint8_t> data) {
    byte_vec out;
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && data[i + run] == data[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<std::uint8_t>(257 - run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literal: up to the next run of three.
        std::size_t start = i, len = 0;
        // The byte at i did not start a run of three, so a literal takes at least one byte. The
        // literal stops just before three equal bytes, so that the next pass codes them as a run.
        while (i < n && len < 128) {
            if (i + 2 < n && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
            ++i;
            ++len;
        }
        out.push_back(static_cast<std::uint8_t>(len - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + len));
    }
    return out;
}

byte_vec byterun1_rows(std::span<const std::uint8_t> data, std::size_t row_length) {
    // A row length of 0 packs the data as one stream. Otherwise each row is packed on its own, so
    // no run crosses a row end, and a short last piece is packed as it is.
    if (row_length == 0) return byterun1(data);
    byte_vec out;
    for (std::size_t at = 0; at < data.size(); at += row_length)
        append(out, byterun1(data.subspan(at, std::min(row_length, data.size() - at))));
    return out;
}

namespace {

// Ops of one byte column: the column's bytes from top to bottom, before and after.
void encode_column(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                   byte_vec& out) {
    // An op is a skip (1 to 127 unchanged rows), a same run (0, count, byte) or a copy (0x80 | n,
    // then n bytes). Unchanged rows at the column's foot are left unwritten.
    byte_vec ops;
    int count = 0;
    const std::size_t n = after.size();
    std::size_t y = 0;
    auto push_op = [&](std::initializer_list<std::uint8_t> bytes) {
        ops.insert(ops.end(), bytes);
        ++count;
    };
    // After 250 ops, op choosing stops and the rest of the column is written below in literal
    // copies of up to 127 bytes.
    while (y < n && count < 250) {
        if (before[y] == after[y]) { // skip unchanged rows
            std::size_t run = 0;
            while (y + run < n && before[y + run] == after[y + run] && run < 127) ++run;
            if (y + run >= n) break; // nothing more changes in this column
            push_op({static_cast<std::uint8_t>(run)});
            y += run;
            continue;
        }
        std::size_t same = 1;
        while (y + same < n && after[y + same] == after[y] && same < 255) ++same;
        // Four or more equal new bytes become a same op, even if some of those rows did not
        // change.
        if (same >= 4) {
            push_op({0, static_cast<std::uint8_t>(same), after[y]});
            y += same;
            continue;
        }
        std::size_t len = 0;
        // A copy stops at the first unchanged row or where four equal bytes begin, which the next
        // pass codes as a same op. For example, with the new bytes 1 2 7 7 7 7 all changed, the
        // copy takes 1 2 and a same op then takes the four 7s.
        while (y + len < n && len < 127 && before[y + len] != after[y + len]) {
            std::size_t rep = 1;
            while (y + len + rep < n && after[y + len + rep] == after[y + len] && rep < 4) ++rep;
            if (rep >= 4) break;
            ++len;
        }
        if (len == 0) len = 1;
        ops.push_back(static_cast<std::uint8_t>(0x80 | len));
        ops.insert(ops.end(), after.begin() + static_cast<std::ptrdiff_t>(y),
                   after.begin() + static_cast<std::ptrdiff_t>(y + len));
        ++count;
        y += len;
    }
    if (y < n) { // op budget spent: write the rest of the column literally
        while (y < n) {
            std::size_t len = std::min<std::size_t>(127, n - y);
            ops.push_back(static_cast<std::uint8_t>(0x80 | len));
            ops.insert(ops.end(), after.begin() + static_cast<std::ptrdiff_t>(y),
                       after.begin() + static_cast<std::ptrdiff_t>(y + len));
            ++count;
            y += len;
        }
    }
    // The count byte must come before the ops, which is why the ops are first gathered into their
    // own buffer.
    out.push_back(static_cast<std::uint8_t>(count));
    out.insert(out.end(), ops.begin(), ops.end());
}

} // namespace

// The output starts with a 64-byte header of sixteen big-endian offsets, one per plane, measured
// from the start of the DLTA data. A plane with no changed byte keeps offset 0 and gets no data.
// Each changed plane holds its byte columns from left to right, each coded by encode_column, and
// planes past 16 are not coded.
byte_vec delta5(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                int width, int height, int planes) {
    const int rb = row_bytes(width);
    byte_vec out(64, 0);
    for (int p = 0; p < planes && p < 16; ++p) {
        bool changed = false;
        // The inner break leaves only the column loop; the row loop's condition then ends the
        // search.
        for (int y = 0; y < height && !changed; ++y)
            for (int c = 0; c < rb; ++c) {
                std::size_t at = (static_cast<std::size_t>(y) * planes + p) * rb + c;
                if (before[at] != after[at]) {
                    changed = true;
                    break;
                }
            }
        if (!changed) continue;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        out[4 * p] = static_cast<std::uint8_t>(offset >> 24);
        out[4 * p + 1] = static_cast<std::uint8_t>(offset >> 16);
        out[4 * p + 2] = static_cast<std::uint8_t>(offset >> 8);
        out[4 * p + 3] = static_cast<std::uint8_t>(offset);
        for (int c = 0; c < rb; ++c) {
            std::vector<std::uint8_t> b(height), a(height);
            for (int y = 0; y < height; ++y) {
                std::size_t at = (static_cast<std::size_t>(y) * planes + p) * rb + c;
                b[y] = before[at];
                a[y] = after[at];
            }
            encode_column(b, a, out);
        }
    }
    return out;
}

byte_vec ilbm(int width, int height, int planes, const std::vector<colour>& palette,
              const byte_vec& planar, int compression, std::uint32_t camg_mode, bool with_camg) {
    std::vector<byte_vec> chunks{bmhd(width, height, planes, 0, compression), cmap(palette)};
    if (with_camg) chunks.push_back(camg(camg_mode));
    const auto row_length = static_cast<std::size_t>(row_bytes(width));
    // Compression 1 packs each plane row separately. Any other value stores the planar data
    // unpacked, while BMHD still records that value.
    chunks.push_back(body(compression == 1 ? byterun1_rows(planar, row_length) : planar));
    return form("ILBM", chunks);
}

byte_vec anim5(int width, int height, int planes, const std::vector<colour>& palette,
               const std::vector<byte_vec>& frames, std::uint32_t camg_mode, bool with_camg) {
    std::vector<byte_vec> forms;
    // The first frame is a full ByteRun1 ILBM; frames.at(0) throws when the list is empty.
    forms.push_back(ilbm(width, height, planes, palette, frames.at(0), 1, camg_mode, with_camg));
    for (std::size_t n = 1; n < frames.size(); ++n) {
        // Delta n is taken against frame n − 2, because double-buffered ANIM players draw each
        // delta into the buffer that still holds the frame before last. Frame 1 is taken against
        // frame 0, since both buffers start from the first picture.
        const byte_vec& base = n >= 2 ? frames[n - 2] : frames[0];
        byte_vec d = delta5(base, frames[n], width, height, planes);
        forms.push_back(form("ILBM", {anhd(5), dlta(d)}));
    }
    return form("ANIM", forms);
}

// Red rises from 0 to 255 over the entries, green falls from 255, and blue is half of red. For
// example, n = 3 gives (0,255,0), (127,128,63) and (255,0,127), while n = 1 gives (0,255,0).
std::vector<colour> ramp_palette(int n) {
    std::vector<colour> out;
    for (int i = 0; i < n; ++i) {
        auto v = static_cast<std::uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        out.push_back({v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
    }
    return out;
}

} // namespace fixture
