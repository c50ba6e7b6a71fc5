#pragma once
// How a frame of the C API is written as PNG: its pixels as the output
// stage's frame record (a CELFLIP_INDEXED8 frame as palette indexes, its
// transparent colour in tRNS; an RGBA one with alpha as RGBA; any other as
// RGB), the pixel aspect as pHYs and the file's text chunks as tEXt.
#include <cstddef>

#include "celflip/celflip.h"
#include "core/pixels.h"
#include "output/png.h"

namespace celflip {

// The frame's pixels, pointing into its pixels and palette. A frame whose
// fields do not describe readable pixels (a null pointer, rows that do not
// fit `size`, a palette of no or more than 256 entries) gives an empty image.
frame_image image_of(const celflip_frame& frame);

// pHYs from the frame's aspect and tEXt from the text chunks: NAME becomes
// Title, AUTH Author, "(c) " Copyright and ANNO Comment, each with the bytes
// that are not Latin-1 text (control characters but the line feed) dropped;
// a chunk with nothing left writes nothing.
png_metadata png_metadata_of(const celflip_frame& frame, const celflip_text* texts,
                             std::size_t text_count);

} // namespace celflip
