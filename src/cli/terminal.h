#pragma once
// Report lines on a terminal. A line may hold any byte of the input (a chunk
// ID, a form type): on a terminal, control characters would be obeyed (a
// hostile file could hide text or clear the screen), so there every byte
// that is not printable text is shown as \xNN. Piped or redirected output is
// left as it is.
#include <string>
#include <string_view>

namespace celflip {

// The line with control characters (C0, DEL and the C1 controls U+0080 to
// U+009F) and bytes that are not valid UTF-8 written as \xNN; printable
// ASCII and other valid UTF-8 are kept.
std::string terminal_safe(std::string_view line);

// Whether `text` is valid UTF-8.
bool valid_utf8(std::string_view text);

// The length of the valid UTF-8 sequence at `at`: 1 to 4, or 0 when the
// bytes there are not one (overlong forms and surrogates included).
std::size_t utf8_length_at(std::string_view text, std::size_t at);

} // namespace celflip
