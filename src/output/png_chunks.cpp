/*
 * Writes and reads PNG chunks. png_crc runs the reflected CRC-32 through a table built at compile
 * time. append_png_chunk writes the length, the type, the data and the CRC over the bytes it just
 * appended from the type on. png_chunks walks the file after the signature and returns views into
 * `file`, which must outlive them.
 */
#include "output/png_chunks.h"

#include <array>
#include <cstring>

namespace celflip {
namespace {

constexpr std::uint32_t crc_polynomial = 0xEDB88320; // reflected form
constexpr std::size_t type_bytes = 4;

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Eight shifts, one per bit of n, xoring in the polynomial whenever the bit shifted out is
        // 1.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? crc_polynomial ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto crc_table = make_crc_table();

} // namespace

std::uint32_t png_crc(std::uint32_t crc, bytes data) {
    // Inverting on entry and exit lets a returned CRC be passed back in, so png_crc(png_crc(0, a),
    // b) equals the CRC of a followed by b.
    std::uint32_t c = crc ^ 0xFFFFFFFFu;
    for (const std::uint8_t b : data) c = crc_table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_be16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, bytes head,
                      bytes tail) {
    put_be32(out, static_cast<std::uint32_t>(head.size() + tail.size()));
    const std::size_t typed_from = out.size();
    // Only the first four characters of `type` are written, so it must hold at least four.
    out.insert(out.end(), type.begin(), type.begin() + type_bytes);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), tail.begin(), tail.end());
    put_be32(out, png_crc(0, bytes{out}.subspan(typed_from)));
}

std::vector<png_chunk> png_chunks(bytes file) {
    std::vector<png_chunk> out;
    if (file.size() < png_signature_bytes ||
        std::memcmp(file.data(), png_signature, png_signature_bytes) != 0)
        return out;
    std::size_t at = png_signature_bytes;
    while (has_bytes(file, at, png_chunk_overhead)) {
        const std::uint32_t length = be32_at(file, at);
        // A length that runs past the end stops the walk, which drops that chunk and every chunk
        // after it; CRCs are not checked.
        if (!has_bytes(file, at, png_chunk_overhead + std::size_t{length})) break;
        const auto type = reinterpret_cast<const char*>(file.data() + at + 4);
        out.push_back({std::string_view{type, type_bytes}, file.subspan(at + 8, length),
                       file.subspan(at, png_chunk_overhead + length)});
        at += png_chunk_overhead + length;
    }
    return out;
}

} // namespace celflip
