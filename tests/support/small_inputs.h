#pragma once
// Small pictures and animations for the tests of whole runs (collections,
// containers): 16x2, 2 planes, a 4-colour ramp.
#include <cstdint>

#include "support/iff_writer.h"

namespace fixture {

// Planar data of `width` x `height` pixels, 2 planes, every pixel `value`.
byte_vec small_planar(int width, int height, std::uint32_t value);
// A 16x2 ILBM whose pixels are all `value`.
byte_vec small_picture(std::uint32_t value);
// A 16x2 ANIM of `frames` frames (method 5), frame n all n % 4.
byte_vec small_animation(int frames);
// A 16x2 ANIM whose second frame's delta points past its data.
byte_vec damaged_small_animation();

} // namespace fixture
