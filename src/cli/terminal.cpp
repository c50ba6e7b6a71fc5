/*
 * Checks UTF-8 strictly and makes text fit for a terminal. utf8_sequence decodes one sequence,
 * refusing overlong forms, surrogates and code points above U+10FFFF. terminal_safe copies
 * printable sequences and writes every other byte as \xNN. utf8_length_at and valid_utf8 give the
 * same check to the JSON record's name escaping.
 */
#include "cli/terminal.h"

#include <cstdint>

namespace celflip {
namespace {

constexpr std::uint8_t first_printable = 0x20, delete_char = 0x7F;
constexpr char32_t last_c1_control = 0x9F;

// The length of the valid UTF-8 sequence at `at` and its code point; 0
// when the bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t& code) {
    // Reads without a bounds check. Callers pass at < size, and the length check below guards the
    // continuation bytes.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    char32_t low; // the smallest code point of that length
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // Leads 0xC0 and 0xC1 could only give overlong forms, and 0xF5 and up exceed U+10FFFF. A lone
    // continuation byte (0x80 to 0xBF) as lead also returns 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 gives 0xD800, a surrogate.
    // F4 90 80 80 gives 0x110000. Each returns 0.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

std::string terminal_safe(std::string_view line) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(line, i, code);
        // C0 controls, DEL and the C1 range 0x80 to 0x9F count as control characters. An invalid
        // sequence has length 0 and is escaped whatever its partial code.
        const bool control =
            code < first_printable || (code >= delete_char && code <= last_c1_control);
        if (length > 0 && !control) {
            out.append(line.substr(i, length));
            i += length;
            continue;
        }
        // Only one byte is consumed, so a two-byte control like C2 85 gives "\xC2", then the lone
        // 0x85 fails to decode and gives "\x85".
        const auto b = static_cast<std::uint8_t>(line[i++]);
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
    char32_t code = 0;
    return utf8_sequence(text, at, code);
}

// An empty string is valid. The first byte that starts no valid sequence makes it false.
bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, i, code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

} // namespace celflip
