// CD-i IMAG: IHDR and PLTE (iff/formats.h), and the palette codings of IDAT.
//
// CLUT8, CLUT7  one byte a pixel (CLUT7 uses its low 7 bits, as the CD-i
//               video chip does)
// CLUT4         two pixels a byte, high nibble first
//   rows top-down, each padded to a multiple of 4 bytes; the padding bytes
//   may hold anything and are never decoded.
// RL7           each line coded on its own, no padding: a byte below 0x80 is
//               one pixel of that colour; a byte with the top bit set is a
//               run of the colour in its low 7 bits, its length in the next
//               byte (0: to the end of the line), cut at the end of the line.
#include "decode/cdi.h"

#include <algorithm>
#include <cstddef>

#include "core/geometry.h"
#include "iff/formats.h"

namespace celflip {
namespace {

// Rows of the CLUT codings are padded to a multiple of this many bytes: a CLUT4 row 10 pixels wide
// takes 5 bytes and is stored in 8.
constexpr std::uint64_t row_alignment = 4;
// In RL7 the top bit marks a run, and the low 7 bits give the colour whether or not it is set;
// CLUT7 bytes are masked the same way.
constexpr std::uint8_t run_bit = 0x80, colour_mask = 0x7F, clut7_mask = 0x7F;
constexpr std::uint8_t nibble_mask = 0x0F;
// PLTE may load registers 0 to 255 only: offset + count must not exceed this.
constexpr std::int32_t registers = 256;

// The depth each supported model is stored with.
int supported_depth(int model) {
    // Gives 0 for every model this code cannot decode, which read_ihdr turns into "unknown"; a
    // nonzero result is also the only depth IHDR may state for that model.
    switch (model) {
    case cdi_model_dyuv:
    case cdi_model_clut8:
    case cdi_model_clut7:
    case cdi_model_rl7:
        return 8;
    case cdi_model_clut4:
        return 4;
    default:
        return 0;
    }
}

// A colour is accepted only inside the registers PLTE loaded, [first, first + count): with offset
// 16 and count 16, index 5 is refused.
decode_status check_colour(const cdi_palette& palette, std::uint32_t index) {
    return palette.holds(index) ? decode_ok : malformed("pixel of a colour PLTE does not load");
}

// Lines have no padding, so `at` runs on from one line to the next, and each line ends exactly
// when x reaches the width.
decode_status decode_rl7(bytes idat, const cdi_palette& palette, const pixel_target& indexes) {
    const auto width = static_cast<std::uint64_t>(indexes.width);
    std::size_t at = 0;
    for (std::int32_t y = 0; y < indexes.height; ++y) {
        std::uint64_t x = 0;
        std::uint8_t* row = indexes.row(y);
        while (x < width) {
            if (!has_bytes(idat, at, 1)) return ended_early("IDAT ends inside a run-length line");
            const std::uint8_t b = u8_at(idat, at++);
            const std::uint8_t colour = b & colour_mask;
            // The colour is checked before the run length is read, so a colour PLTE did not load
            // is named even when the data then ends.
            if (const decode_status s = check_colour(palette, colour); !s.ok()) return s;
            std::uint64_t n = 1;
            if ((b & run_bit) != 0) {
                if (!has_bytes(idat, at, 1))
                    return ended_early("IDAT ends inside a run-length line");
                const std::uint8_t length = u8_at(idat, at++);
                // With width 10 and x at 3, the bytes 0x85 0x00 fill pixels 3 to 9 with colour 5,
                // and 0x85 0x14 also fills 7 pixels, the 20 being cut to what is left.
                n = length == 0 ? width - x : std::min<std::uint64_t>(length, width - x);
            }
            for (std::uint64_t i = 0; i < n; ++i) row[x++] = colour;
        }
    }
    return decode_ok;
}

} // namespace

const char* cdi_model_name(int model) {
    switch (model) {
    case cdi_model_rgb888:
        return "RGB888";
    case cdi_model_rgb555:
        return "RGB555";
    case cdi_model_dyuv:
        return "DYUV";
    case cdi_model_clut8:
        return "CLUT8";
    case cdi_model_clut7:
        return "CLUT7";
    case cdi_model_clut4:
        return "CLUT4";
    case cdi_model_clut3:
        return "CLUT3";
    case cdi_model_rl7:
        return "RL7";
    case cdi_model_rl3:
        return "RL3";
    case cdi_model_palette_only:
        return "palette only";
    default:
        return "unknown";
    }
}

decode_status read_ihdr(bytes data, std::uint32_t size, cdi_header& header) {
    // The header is cleared, then every field is read before any check, so a refused IHDR still
    // holds its values and none left from an earlier call.
    header = {};
    if (data.size() < size) return ended_early("IHDR");
    if (size < ihdr_bytes) return malformed("IHDR shorter than 14 bytes");
    cdi_header& h = header;
    h.width = be16_at(data, ihdr_at_width);
    h.line_size = be16_at(data, ihdr_at_line_size);
    h.height = be16_at(data, ihdr_at_height);
    h.model = be16_at(data, ihdr_at_model);
    h.depth = be16_at(data, ihdr_at_depth);
    h.yuv_each_line = u8_at(data, ihdr_at_yuv_kind) == cdi_yuv_each_line;
    h.y = u8_at(data, ihdr_at_y);
    h.u = u8_at(data, ihdr_at_u);
    h.v = u8_at(data, ihdr_at_v);
    // Models known to be out of reach get their own reason before the check for unknown models.
    switch (h.model) {
    case cdi_model_rgb888:
    case cdi_model_rgb555:
        return unsupported("CD-i RGB coding (no sample to check its layout)");
    case cdi_model_clut3:
    case cdi_model_rl3:
        return unsupported("CD-i 3-bit coding (CLUT3 or RL3)");
    case cdi_model_palette_only:
        return unsupported("CD-i palette-only file, no picture");
    default:
        break;
    }
    if (supported_depth(h.model) == 0) return unsupported("CD-i coding model unknown");
    if (h.depth != supported_depth(h.model)) return malformed("IHDR depth does not fit the coding");
    if (h.width == 0 || h.height == 0) return malformed("IHDR width or height is 0");
    return decode_ok;
}

// The colours are built in a local table and assigned at the end, so a refused PLTE leaves
// `palette` as it was.
decode_status read_plte(bytes data, std::uint32_t size, cdi_palette& palette) {
    if (data.size() < size) return ended_early("PLTE");
    if (size < plte_header_bytes) return malformed("PLTE shorter than its count");
    const std::uint32_t offset = be16_at(data, plte_at_offset);
    const std::uint32_t count = be16_at(data, plte_at_count);
    // The chunk needs a 4-byte header plus 3 bytes a colour: size 34 holds 10 colours, so a count
    // of 11 needs 37 and is refused.
    if (std::uint64_t{count} * 3 + plte_header_bytes > size)
        return malformed("PLTE holds fewer colours than its count");
    // Both fields are 16-bit, so the sum cannot overflow: offset 250 with count 10 reaches 260 and
    // is refused.
    if (offset + count > static_cast<std::uint32_t>(registers))
        return malformed("PLTE colours reach past register 255");
    cdi_palette p;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::size_t at = plte_header_bytes + 3 * std::size_t{k};
        p.colours[offset + k] = {u8_at(data, at), u8_at(data, at + 1), u8_at(data, at + 2)};
    }
    p.first = static_cast<std::int32_t>(offset);
    p.count = static_cast<std::int32_t>(count);
    p.loaded = true;
    palette = p;
    return decode_ok;
}

// `needs` counts the last row without its padding, and `rows - 1` relies on a height of at least
// 1, which read_ihdr demands. With width 10 in CLUT4, row is 5 and the computed stride is 8.
std::uint64_t cdi_stride(const cdi_header& h, std::uint64_t data_bytes) {
    if (h.model == cdi_model_rl7) return 0;
    const std::uint64_t row =
        (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.depth) + 7) / 8;
    const std::uint64_t computed = (row + row_alignment - 1) / row_alignment * row_alignment;
    const auto rows = static_cast<std::uint64_t>(h.height);
    const auto needs = [&](std::uint64_t stride) { return (rows - 1) * stride + row; };
    // IHDR's line size wins only when the data is too short for the computed stride, yet long
    // enough for the line size.
    if (data_bytes < needs(computed) && h.line_size >= row && data_bytes >= needs(h.line_size))
        return h.line_size;
    return computed;
}

decode_status decode_cdi_indexes(bytes idat, const cdi_header& h, const cdi_palette& palette,
                                 const pixel_target& indexes) {
    // The layout is checked before anything else, so a wrong target is left untouched.
    if (indexes.format != pixel_format::indexes) return malformed("frame not laid out as indexes");
    if (h.model == cdi_model_rl7) return decode_rl7(idat, palette, indexes);
    const std::uint64_t stride = cdi_stride(h, idat.size());
    const auto width = static_cast<std::size_t>(indexes.width);
    for (std::int32_t y = 0; y < indexes.height; ++y) {
        const std::uint64_t row_at = static_cast<std::uint64_t>(y) * stride;
        // Only the row's pixel bytes must be present, not its padding: CLUT4 width 5 needs 3
        // bytes, 8-bit codings need width bytes.
        const std::size_t row_bytes = h.model == cdi_model_clut4 ? (width + 1) / 2 : width;
        // row_at is compared with the size first, so only offsets inside the data reach the
        // narrowing cast.
        if (row_at > idat.size() || !has_bytes(idat, static_cast<std::size_t>(row_at), row_bytes))
            return ended_early("IDAT holds fewer rows than the picture");
        const bytes row = idat.subspan(static_cast<std::size_t>(row_at), row_bytes);
        std::uint8_t* out = indexes.row(y);
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t v = 0;
            if (h.model == cdi_model_clut4)
                v = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & nibble_mask;
            else
                v = h.model == cdi_model_clut7 ? row[x] & clut7_mask : row[x];
            // A bad colour stops the decode with the earlier rows, and this row's earlier pixels,
            // already written.
            if (const decode_status s = check_colour(palette, v); !s.ok()) return s;
            out[x] = v;
        }
    }
    return decode_ok;
}

} // namespace celflip
