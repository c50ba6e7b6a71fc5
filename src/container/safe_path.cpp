// Output paths from names inside containers. Amiga names may hold any byte
// but '/' and ':', zip and LhA names anything at all; the result is a
// relative path, the same for the same input on every host, that can be
// created under an output folder on Linux, macOS and Windows and never leads
// out of it:
//  - '/' separates folders (and ':' too, for a whole chain of containers);
//  - each name is read as UTF-8 where it is valid and as Latin-1 bytes where
//    it is not, and written in UTF-8;
//  - control characters (U+0000 to U+001F, U+007F to U+009F) and \ : * ? " < > |
//    become '_', and so do dots and spaces at the end of a name (Windows drops
//    them), which turns "." and ".." into "_" and "__";
//  - an empty name becomes "_" (so a path never starts with '/');
//  - a name that Windows keeps for a device (CON, PRN, AUX, NUL, COM1 to COM9,
//    LPT1 to LPT9, in any case, with or without an extension) gets a leading '_';
//  - a name longer than 200 bytes is cut to at most 191 and ends in '~' and
//    8 hex digits of a hash of the whole name, and a path longer than 1024
//    bytes keeps its last name under one folder named the same way after the
//    folders, so that different long names stay apart.
// Two names that differ only in case, or in the characters replaced, give
// paths that may clash on a host: that is for the caller to settle.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "container/latin1.h"
#include "container/walk.h"

namespace celflip {

std::size_t utf8_sequence_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

namespace {

constexpr std::size_t max_name_bytes = 200;
constexpr std::size_t cut_name_bytes = 191;
constexpr std::size_t max_path_bytes = 1024;

std::uint32_t fnv1a(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string hash_suffix(std::string_view s) {
    char text[10];
    std::snprintf(text, sizeof text, "~%08x", static_cast<unsigned>(fnv1a(s)));
    return text;
}

bool is_device_name(std::string_view name) {
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (const char c : stem)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
           upper[3] >= '1' && upper[3] <= '9';
}

std::string safe_name(std::string_view raw) {
    std::string name;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = utf8_sequence_length(raw.substr(at));
        std::string ch;
        if (n == 0)
            append_latin1(ch, raw.substr(at, 1));
        else
            ch = raw.substr(at, n);
        at += n == 0 ? 1 : n;
        const auto c0 = static_cast<unsigned char>(ch[0]);
        const bool control =
            c0 < 0x20 || c0 == 0x7F || (c0 == 0xC2 && static_cast<unsigned char>(ch[1]) < 0xA0);
        if (control || (ch.size() == 1 &&
                        std::string_view("\\:*?\"<>|").find(ch[0]) != std::string_view::npos))
            ch.assign(1, '_');
        name += ch;
    }
    for (std::size_t i = name.size(); i-- > 0 && (name[i] == '.' || name[i] == ' ');) name[i] = '_';
    if (name.empty()) name.assign(1, '_');
    if (is_device_name(name)) name.insert(name.begin(), '_');
    if (name.size() > max_name_bytes) {
        std::size_t cut = cut_name_bytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + hash_suffix(raw);
    }
    return name;
}

} // namespace

std::string safe_relative_path(std::string_view path, bool colon_separates) {
    std::string out;
    std::size_t last_start = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && !(colon_separates && path[i] == ':')) continue;
        if (!out.empty()) out += '/';
        last_start = out.size();
        out += safe_name(path.substr(start, i - start));
        start = i + 1;
    }
    if (out.size() > max_path_bytes)
        out = hash_suffix(out.substr(0, last_start)) + "/" + out.substr(last_start);
    return out;
}

} // namespace celflip
