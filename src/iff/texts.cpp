// Finds the text chunks of a file.
#include "iff/texts.h"

#include <algorithm>

#include "iff/chunk.h"
#include "iff/chunk_ids.h"
#include "iff/group.h"

namespace celflip {

std::vector<text_chunk> find_text_chunks(bytes input) {
    std::vector<text_chunk> found;
    // The padding is chosen once, from the outermost ID at offset 0, and applied to every chunk,
    // nested ones included.
    const std::size_t alignment = alignment_of(fourcc_at(input, 0));
    std::size_t at = outer_header_bytes;
    while (has_bytes(input, at, chunk_header_bytes)) {
        const fourcc id = fourcc_at(input, at);
        const std::int32_t size = as_signed32(be32_at(input, at + 4));
        at += chunk_header_bytes;
        // A size with its top bit set cannot be stepped over, so it ends the scan.
        if (size < 0) break;
        const std::size_t left = input.size() - at;
        if (is_group_chunk(id)) { // its chunks follow its type
            // Only the form type is skipped, so the next pass reads the group's first child as if
            // it stood at the outer level.
            at += std::min(form_type_bytes, left);
            continue;
        }
        const auto length = static_cast<std::size_t>(size);
        if (same_id(id, id_name) || same_id(id, id_auth) || same_id(id, id_copyright) ||
            same_id(id, id_anno))
            found.push_back({id, input.subspan(at, std::min(length, left))});
        // A chunk that reaches the input's end is the last one read, which also keeps `at` from
        // passing the input's size.
        if (length >= left) break;
        at += (length + alignment - 1) / alignment * alignment;
    }
    return found;
}

} // namespace celflip
