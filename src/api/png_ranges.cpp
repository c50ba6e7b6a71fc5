/*
 * Adds GrafX2's crNg chunk, built from the picture's colour ranges, to the palette chunks of frame
 * 0 of a CELFLIP_INDEXED8 frame whose form type is not ANIM.
 */
#include "api/png_ranges.h"

#include "api/decoder.h"
#include "convert/colour_ranges.h"
#include "decode/grafx2_ranges.h"
#include "iff/chunk_ids.h"

namespace celflip {

void add_range_chunk(const celflip_decoder* decoder, const celflip_frame& frame,
                     png_metadata& metadata) {
    if (!decoder || frame.format != CELFLIP_INDEXED8 || frame.number != 0) return;
    const run_state& state = decoder->conversion.state;
    if (same_id(state.description.form_type, type_anim)) return;
    std::vector<std::uint8_t> records = grafx2_ranges_chunk(picture_ranges(state));
    // When there are no ranges GrafX2 can keep, there are no records and so no chunk.
    if (records.empty()) return;
    metadata.palette_chunks.push_back({{'c', 'r', 'N', 'g'}, std::move(records)});
}

} // namespace celflip
