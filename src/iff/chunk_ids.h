#pragma once
// Chunk IDs and form types, compared byte for byte.
#include "core/fourcc.h"

namespace celflip {

inline constexpr fourcc id_form{{'F', 'O', 'R', 'M'}};
// The other IFF group chunks, and Maya's FORM with 4- and 8-byte alignment.
inline constexpr fourcc id_list{{'L', 'I', 'S', 'T'}};
inline constexpr fourcc id_cat{{'C', 'A', 'T', ' '}};
inline constexpr fourcc id_for4{{'F', 'O', 'R', '4'}};
inline constexpr fourcc id_for8{{'F', 'O', 'R', '8'}};
inline constexpr fourcc id_cat4{{'C', 'A', 'T', '4'}};
inline constexpr fourcc id_lis4{{'L', 'I', 'S', '4'}};
inline constexpr fourcc id_bmhd{{'B', 'M', 'H', 'D'}};
inline constexpr fourcc id_cmap{{'C', 'M', 'A', 'P'}};
inline constexpr fourcc id_cmyk{{'C', 'M', 'Y', 'K'}};
inline constexpr fourcc id_camg{{'C', 'A', 'M', 'G'}};
inline constexpr fourcc id_anhd{{'A', 'N', 'H', 'D'}};
inline constexpr fourcc id_dlta{{'D', 'L', 'T', 'A'}};
inline constexpr fourcc id_body{{'B', 'O', 'D', 'Y'}};
// The sub-chunks of a BODY of BMHD compression 2, one a plane.
inline constexpr fourcc id_vdat{{'V', 'D', 'A', 'T'}};

// Text chunks: the picture's name, author, copyright and a note.
inline constexpr fourcc id_name{{'N', 'A', 'M', 'E'}};
inline constexpr fourcc id_auth{{'A', 'U', 'T', 'H'}};
inline constexpr fourcc id_copyright{{'(', 'c', ')', ' '}};
inline constexpr fourcc id_anno{{'A', 'N', 'N', 'O'}};

inline constexpr fourcc type_anim{{'A', 'N', 'I', 'M'}};
inline constexpr fourcc type_ilbm{{'I', 'L', 'B', 'M'}};

// Forms and chunks of the ILBM variants (decode/line_palettes.h, rgbn.h,
// deep.h, acbm.h, pbm.h).
inline constexpr fourcc id_sham{{'S', 'H', 'A', 'M'}};
inline constexpr fourcc id_ctbl{{'C', 'T', 'B', 'L'}};
inline constexpr fourcc id_pchg{{'P', 'C', 'H', 'G'}};
inline constexpr fourcc id_abit{{'A', 'B', 'I', 'T'}};
inline constexpr fourcc id_dgbl{{'D', 'G', 'B', 'L'}};
inline constexpr fourcc id_dpel{{'D', 'P', 'E', 'L'}};
inline constexpr fourcc id_dloc{{'D', 'L', 'O', 'C'}};
inline constexpr fourcc id_dbod{{'D', 'B', 'O', 'D'}};
inline constexpr fourcc id_dchg{{'D', 'C', 'H', 'G'}};
inline constexpr fourcc id_tvdc{{'T', 'V', 'D', 'C'}};

// Colour ranges (decode/colour_ranges.h): Deluxe Paint's, Graphicraft's and
// DPaint IV's.
inline constexpr fourcc id_crng{{'C', 'R', 'N', 'G'}};
inline constexpr fourcc id_ccrt{{'C', 'C', 'R', 'T'}};
inline constexpr fourcc id_drng{{'D', 'R', 'N', 'G'}};

inline constexpr fourcc type_pbm{{'P', 'B', 'M', ' '}};
inline constexpr fourcc type_acbm{{'A', 'C', 'B', 'M'}};
inline constexpr fourcc type_rgbn{{'R', 'G', 'B', 'N'}};
inline constexpr fourcc type_rgb8{{'R', 'G', 'B', '8'}};
inline constexpr fourcc type_deep{{'D', 'E', 'E', 'P'}};

// The other IFF picture families (decode/maya.h, cdi.h, rgfx.h): Maya's
// rendered pictures (FOR4 CIMG, its tiles in a FOR4 TBMP), Philips CD-i
// pictures (FORM IMAG) and RGFX, the graphics-card Amiga form (FORM RGFX).
inline constexpr fourcc type_cimg{{'C', 'I', 'M', 'G'}};
inline constexpr fourcc id_tbhd{{'T', 'B', 'H', 'D'}};
inline constexpr fourcc id_rgba{{'R', 'G', 'B', 'A'}};
inline constexpr fourcc id_zbuf{{'Z', 'B', 'U', 'F'}};
inline constexpr fourcc type_imag{{'I', 'M', 'A', 'G'}};
inline constexpr fourcc id_ihdr{{'I', 'H', 'D', 'R'}};
inline constexpr fourcc id_ipar{{'I', 'P', 'A', 'R'}};
inline constexpr fourcc id_plte{{'P', 'L', 'T', 'E'}};
inline constexpr fourcc id_idat{{'I', 'D', 'A', 'T'}};
inline constexpr fourcc id_yuvs{{'Y', 'U', 'V', 'S'}};
inline constexpr fourcc type_rgfx{{'R', 'G', 'F', 'X'}};
inline constexpr fourcc id_rghd{{'R', 'G', 'H', 'D'}};
inline constexpr fourcc id_rscm{{'R', 'S', 'C', 'M'}};
inline constexpr fourcc id_rdip{{'R', 'D', 'I', 'P'}};
inline constexpr fourcc id_rcol{{'R', 'C', 'O', 'L'}};
inline constexpr fourcc id_rflg{{'R', 'F', 'L', 'G'}};
inline constexpr fourcc id_rbod{{'R', 'B', 'O', 'D'}};

} // namespace celflip
