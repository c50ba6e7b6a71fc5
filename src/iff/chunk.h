#pragma once
// IFF chunks. A file is a sequence of chunks, each an ID of four bytes, a
// big-endian 32-bit size and that many data bytes, plus a pad byte when the
// size is odd. A FORM's data starts with its form type, and further chunks
// follow inside it.
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/fourcc.h"

namespace celflip {

inline constexpr std::size_t chunk_header_bytes = 8;
inline constexpr std::size_t form_type_bytes = 4;
inline constexpr std::size_t outer_header_bytes = chunk_header_bytes + form_type_bytes;

// One chunk: its ID, its size as stored and the data present in the input,
// which is shorter than `size` when the input ends inside the chunk.
struct chunk {
    fourcc id{};
    std::int32_t size = 0;
    bytes data;
    // A size of 0 that the writer never filled in: the data runs to the end
    // of the input.
    bool size_never_filled = false;
    bool cut_short() const { return static_cast<std::int64_t>(data.size()) < size; }
    // A size with its top bit set.
    bool damaged_size() const { return size < 0; }
};

inline fourcc fourcc_at(bytes data, std::size_t at) {
    fourcc id{};
    for (std::size_t i = 0; i < 4; ++i) id.c[i] = static_cast<char>(u8_at(data, at + i));
    return id;
}

} // namespace celflip
