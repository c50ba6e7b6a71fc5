#pragma once
// Small files of every form Celflip reads, with the file type the desktop
// gives each (desktop/celflip.xml), and files that must give no thumbnail:
// for the thumbnailer's tests and the check of the installed file types.
#include <string>
#include <vector>

#include "support/iff_writer.h"

namespace fixture {

struct desktop_sample {
    std::string name;      // a file name with the form's usual extension
    std::string mime_type; // the type the shared MIME database gives it
    byte_vec data;
};

// ILBM (palette with a 5:11 pixel aspect, HAM6, a mask plane, a
// transparent colour), a CAT of ILBMs, PBM (also named .pbm, as netpbm
// files are), ACBM, RGBN, RGB8, DEEP, an ANIM whose later frames differ from
// the first, Maya RGBA, CD-i CLUT7 and RGFX: each a few thousand bytes.
std::vector<desktop_sample> one_of_each_form();

// Files with no picture to draw: a picture far past any buffer limit, one
// cut inside its header, random bytes, an IFF file cut to random sizes, an
// empty file, a sound and a palette file.
std::vector<desktop_sample> files_without_a_picture();

} // namespace fixture
