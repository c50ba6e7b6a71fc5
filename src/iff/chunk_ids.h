#pragma once
// Chunk IDs and form types, compared byte for byte.
#include <cstring>

#include "main/report.h"

namespace celflip {

inline constexpr fourcc id_form{{'F', 'O', 'R', 'M'}};
inline constexpr fourcc id_bmhd{{'B', 'M', 'H', 'D'}};
inline constexpr fourcc id_cmap{{'C', 'M', 'A', 'P'}};
inline constexpr fourcc id_camg{{'C', 'A', 'M', 'G'}};
inline constexpr fourcc id_anhd{{'A', 'N', 'H', 'D'}};
inline constexpr fourcc id_dlta{{'D', 'L', 'T', 'A'}};
inline constexpr fourcc id_body{{'B', 'O', 'D', 'Y'}};

inline constexpr fourcc type_anim{{'A', 'N', 'I', 'M'}};
inline constexpr fourcc type_ilbm{{'I', 'L', 'B', 'M'}};

inline bool same_id(const fourcc& a, const fourcc& b) {
    return std::memcmp(a.c, b.c, 4) == 0;
}

} // namespace celflip
