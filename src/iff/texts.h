#pragma once
// The text chunks of an IFF file: NAME, AUTH, "(c) " and ANNO, whose data is
// text (the picture's name, its author, its copyright, a note).
#include <vector>

#include "core/bytes.h"
#include "core/fourcc.h"

namespace celflip {

struct text_chunk {
    fourcc id;
    bytes data; // as far as the input holds it
};

// Every text chunk of the file, in file order, walking the chunks of nested
// FORMs (and FOR4s) as if they stood at the outer level; in a FOR4, CAT4 or
// LIS4 file chunks are padded to a multiple of 4. The work is one step a chunk.
std::vector<text_chunk> find_text_chunks(bytes input);

} // namespace celflip
