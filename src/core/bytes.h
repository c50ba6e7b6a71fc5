#pragma once
// The one place where input bytes are read. Every read is bounds-checked and
// yields zero past the end of the data, so a decoder never reads outside the
// span it was handed. Integers in IFF data are big-endian.
#include <cstddef>
#include <cstdint>
#include <span>

namespace celflip {

using bytes = std::span<const std::uint8_t>;
using mutable_bytes = std::span<std::uint8_t>;

inline std::uint8_t u8_at(bytes data, std::size_t at) {
    return at < data.size() ? data[at] : 0;
}

inline std::uint16_t be16_at(bytes data, std::size_t at) {
    return static_cast<std::uint16_t>((u8_at(data, at) << 8) | u8_at(data, at + 1));
}

inline std::uint32_t be32_at(bytes data, std::size_t at) {
    return (std::uint32_t{u8_at(data, at)} << 24) | (std::uint32_t{u8_at(data, at + 1)} << 16) |
           (std::uint32_t{u8_at(data, at + 2)} << 8) | std::uint32_t{u8_at(data, at + 3)};
}

// Two's-complement reading of a 32-bit field, without relying on
// implementation-defined conversions.
inline std::int32_t as_signed32(std::uint32_t v) {
    return v < 0x80000000u ? static_cast<std::int32_t>(v)
                           : static_cast<std::int32_t>(v - 0x80000000u) - 0x7FFFFFFF - 1;
}

// Two's-complement reading of a 16-bit field.
inline std::int32_t as_signed16(std::uint16_t v) {
    return v < 0x8000u ? std::int32_t{v} : std::int32_t{v} - 0x10000;
}

// True when the n bytes from `at` on all lie inside the data.
inline bool has_bytes(bytes data, std::size_t at, std::size_t n) {
    return at <= data.size() && n <= data.size() - at;
}

} // namespace celflip
