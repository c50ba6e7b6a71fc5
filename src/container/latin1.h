#pragma once
// Amiga names are ISO-8859-1 bytes; the walk hands out names in UTF-8.
#include <string>
#include <string_view>

namespace celflip {

// Each byte as the Latin-1 character of that number, in UTF-8.
inline void append_latin1(std::string& out, std::string_view latin1) {
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

inline std::string latin1_to_utf8(std::string_view latin1) {
    std::string out;
    append_latin1(out, latin1);
    return out;
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it
// does not start with one (overlong forms, surrogates and values past
// U+10FFFF are not valid).
std::size_t utf8_sequence_length(std::string_view s);

} // namespace celflip
