#pragma once
// The chunk layer of PNG files, for the chunks the project writes itself
// (the animation chunks of APNG) and for reading back the chunks libpng
// wrote: a chunk is a big-endian data length, a 4-byte type, the data, and a
// CRC-32 of type and data.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace celflip {

inline constexpr std::size_t png_signature_bytes = 8;
inline constexpr std::uint8_t png_signature[png_signature_bytes] = {0x89, 'P',  'N',  'G',
                                                                    0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::size_t png_chunk_overhead = 12; // length, type, CRC

// CRC-32 (ISO 3309, as zlib and PNG use it) of `data`, carried on from `crc`
// (0 to start).
std::uint32_t png_crc(std::uint32_t crc, bytes data);

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v);
void put_be16(std::vector<std::uint8_t>& out, std::uint16_t v);

// Appends a whole chunk of the given 4-character type, whose data is `head`
// followed by `tail`.
void append_png_chunk(std::vector<std::uint8_t>& out, std::string_view type, bytes head,
                      bytes tail = {});

// One chunk of a file: its type, its data, and all its bytes.
struct png_chunk {
    std::string_view type;
    bytes data;
    bytes whole;
};

// The chunks after the signature, in order, as far as they are whole. Empty
// when `file` does not start with the PNG signature.
std::vector<png_chunk> png_chunks(bytes file);

} // namespace celflip
