#pragma once
// How a frame of the C API is written as PNG: a CELFLIP_INDEXED8 frame as a
// palette-indexed picture (its transparent colour in tRNS), any other as RGB,
// or as RGBA when it has transparency and comes in CELFLIP_RGBA32; the BMHD
// pixel aspect as pHYs and the file's text chunks as tEXt.
#include <cstddef>

#include "celflip/celflip.h"
#include "output/png.h"

namespace celflip {

// The picture of the frame, pointing into its pixels and palette.
png_picture png_picture_of(const celflip_frame& frame);

// pHYs from the frame's aspect and tEXt from the text chunks: NAME becomes
// Title, AUTH Author, "(c) " Copyright and ANNO Comment, each with the bytes
// that are not Latin-1 text (control characters but the line feed) dropped;
// a chunk with nothing left writes nothing.
png_metadata png_metadata_of(const celflip_frame& frame, const celflip_text* texts,
                             std::size_t text_count);

} // namespace celflip
