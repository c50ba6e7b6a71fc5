// File URIs as GIO writes them: "file://" and an empty host (or localhost),
// then the path with every byte outside the URI's unreserved set as %XX.
// A "?" or "#" that is not escaped ends the path, as in any URI.
#include "thumbnail/input_path.h"

#include <algorithm>
#include <cctype>

namespace celflip::thumbnail {
namespace {

// A case-insensitive prefix test, so "FILE:" and "File:" both count as the scheme. The size check
// keeps std::equal inside text.
bool starts_without_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nothing for a "%" without two following characters, for a non-hex digit, or for "%00",
// because a path cannot hold a NUL byte. Any other escape is kept as its byte: "/a%20b" gives "/a
// b".
std::optional<std::string> decoded(std::string_view escaped) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            out += escaped[i];
            continue;
        }
        const bool whole = i + 2 < escaped.size();
        const int high = whole ? hex_value(escaped[i + 1]) : -1;
        const int low = whole ? hex_value(escaped[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace

std::optional<std::string> local_path(std::string_view argument) {
    constexpr std::string_view scheme = "file:", no_host = "", local_host = "localhost";
    if (!starts_without_case(argument, scheme))
        return argument.empty() ? std::nullopt : std::optional<std::string>(argument);
    std::string_view rest = argument.substr(scheme.size());
    // find gives npos for a missing character, so the min keeps the whole rest when there is
    // neither "?" nor "#". Otherwise it cuts at the first of them.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (host != no_host &&
            !(host.size() == local_host.size() && starts_without_case(host, local_host)))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Only absolute paths pass: "file:/tmp/x" gives "/tmp/x", while "file:tmp/x" gives nothing.
    if (!rest.starts_with('/')) return std::nullopt;
    return decoded(rest);
}

} // namespace celflip::thumbnail
