#pragma once
// A four-byte chunk ID or form type, compared byte for byte and written as its
// four bytes.
#include <cstring>
#include <string_view>

namespace celflip {

struct fourcc {
    char c[4];
    std::string_view view() const { return {c, 4}; }
};

inline bool same_id(const fourcc& a, const fourcc& b) {
    return std::memcmp(a.c, b.c, 4) == 0;
}

} // namespace celflip
