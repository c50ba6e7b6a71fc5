#pragma once
// What this build of the library and program can do, for the tests of what
// a build without libpng or zlib leaves out.
#include <gtest/gtest.h>

#include "cli/convert_png.h"
#include "decode/inflate.h"

// Skips the test in a build without the PNG writer (CELFLIP_PNG off).
#define CELFLIP_SKIP_WITHOUT_PNG()                                                                 \
    if (!celflip::png_available()) GTEST_SKIP() << "this build has no PNG writer"
