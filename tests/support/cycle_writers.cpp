/*
 * Builds the data bytes of CRNG, CCRT and DRNG colour-range chunks field by field in big-endian
 * order. It also assembles whole ILBM or PBM pictures that carry such chunks between their header
 * chunks and the BODY. numbered_colours supplies a palette whose registers can be told apart in
 * the output.
 */
#include "support/cycle_writers.h"

#include "support/variant_writer.h"

namespace fixture {

byte_vec crng_data(std::uint16_t rate, std::uint16_t flags, int low, int high, std::uint16_t pad) {
    byte_vec out;
    // Eight bytes: the pad word first, then rate and flags, then the low and high registers as one
    // byte each.
    put_be16(out, pad);
    put_be16(out, rate);
    put_be16(out, flags);
    out.push_back(static_cast<std::uint8_t>(low));
    out.push_back(static_cast<std::uint8_t>(high));
    return out;
}

byte_vec ccrt_data(int direction, int start, int end, std::int32_t seconds,
                   std::int32_t microseconds) {
    byte_vec out;
    // Fourteen bytes: the direction word, start and end bytes, two 32-bit time fields and a
    // closing zero word.
    put_be16(out, static_cast<std::uint16_t>(direction));
    out.push_back(static_cast<std::uint8_t>(start));
    out.push_back(static_cast<std::uint8_t>(end));
    put_be32(out, static_cast<std::uint32_t>(seconds));
    put_be32(out, static_cast<std::uint32_t>(microseconds));
    put_be16(out, 0);
    return out;
}

byte_vec drng_data(int min, int max, std::uint16_t rate, std::uint16_t flags,
                   const std::vector<drng_colour>& colours,
                   const std::vector<drng_index>& indexes) {
    byte_vec out{static_cast<std::uint8_t>(min), static_cast<std::uint8_t>(max)};
    put_be16(out, rate);
    put_be16(out, flags);
    // The counts are single bytes, so only their low eight bits are kept.
    out.push_back(static_cast<std::uint8_t>(colours.size()));
    out.push_back(static_cast<std::uint8_t>(indexes.size()));
    // Each colour record is four bytes (cell, red, green, blue), and each index record after them
    // is two bytes (cell, register).
    for (const drng_colour& d : colours)
        append(out, byte_vec{static_cast<std::uint8_t>(d.cell), d.c.r, d.c.g, d.c.b});
    for (const drng_index& d : indexes)
        append(out, byte_vec{static_cast<std::uint8_t>(d.cell), static_cast<std::uint8_t>(d.reg)});
    return out;
}

byte_vec ranged_picture_file(const ranged_picture& p) {
    // The BMHD always asks for compression 1, and both BODY forms below are packed to match.
    std::vector<byte_vec> chunks{bmhd(p.width, p.height, p.planes, p.masking, 1), cmap(p.palette)};
    if (p.camg != 0) chunks.push_back(camg(p.camg));
    // The caller's chunks go after CAMG and before the BODY, in their given order.
    chunks.insert(chunks.end(), p.chunks.begin(), p.chunks.end());
    if (p.pbm) {
        // PBM stores one byte a pixel, so each value keeps only its low eight bits.
        const std::vector<std::uint8_t> indexes(p.values.begin(), p.values.end());
        chunks.push_back(chunk("BODY", pbm_body(indexes, p.width, p.height, 1)));
        return form("PBM ", chunks);
    }
    const byte_vec planar = planar_from_values(p.width, p.height, p.planes, p.values);
    // Packed one row_bytes(width)-wide row at a time.
    chunks.push_back(body(byterun1_rows(planar, static_cast<std::size_t>(row_bytes(p.width)))));
    return form("ILBM", chunks);
}

std::vector<colour> numbered_colours(int n) {
    std::vector<colour> out;
    // Register 3 is (3, 252, 9). Blue wraps modulo 256 from register 86 on, but red alone stays
    // distinct up to 256 registers.
    for (int r = 0; r < n; ++r)
        out.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(255 - r),
                       static_cast<std::uint8_t>(3 * r)});
    return out;
}

} // namespace fixture
