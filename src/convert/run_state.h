#pragma once
// The state of one conversion, in the parts that change together: where the
// walk stands, what the header chunks said of the picture, the latest ANHD,
// the frame buffers and the worst fault met. Nothing of it outlives the
// conversion, and nothing of it is global.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/description.h"
#include "core/big_buffer.h"
#include "core/bytes.h"
#include "core/fourcc.h"
#include "core/geometry.h"
#include "core/image.h"
#include "core/pixels.h"
#include "core/status.h"
#include "decode/colour_ranges.h"
#include "decode/deep.h"
#include "decode/line_palettes.h"
#include "render/indexes.h"

namespace celflip {

// Where the walk stands in the input.
struct walk_state {
    bytes input;
    std::size_t position = 0; // of the next chunk header
    std::int32_t form_size = 0;
    std::int64_t form_position = 4; // bytes of the outer FORM accounted for by nested FORMs
    bool anim = false;
    // Type of the FORM whose chunks are being read (the outer one, or the
    // latest nested one).
    fourcc form_type{};
    std::int32_t frame_number = 0;
    int parity = 0; // frame_number % 2: which planar buffer the frame uses
    // Padding of the chunks in the outer group: 2, or 4 in a FOR4, CAT4 or LIS4.
    std::size_t alignment = 2;
    // Pictures of the other families (Maya, CD-i, RGFX) read so far; after
    // one, the walk goes on to the next group of the file.
    std::int32_t family_pictures = 0;
    // Nested FORM headers met, counted up to 2: while it is at most 1 the
    // walk is in the first picture's FORM (an ANIM's first frame).
    std::int32_t nested_forms = 0;
};

// How far the latest picture header has got.
enum class picture_stage {
    no_header,       // no BMHD or DGBL yet
    refused,         // the latest one asked for buffers over the limit
    accepted,        // a BMHD was accepted; its buffers come with the first picture data
    buffers_ready,   // the buffers of that BMHD exist, zero-filled or drawn
    deep_pixels_due, // a DGBL was accepted; its frame comes with the DBOD
    deep_ready,      // the frame of that DGBL exists
};

// The chunk a colour map came from: a CMAP, or a CMYK colour table.
enum class colour_map_source { none, cmap, cmyk };

// What the header chunks said of the picture.
struct picture_header {
    picture_stage stage = picture_stage::no_header;
    image_state image;         // sides and planes as the header says, HAM, palette
    picture_geometry geometry; // checked, once a header is accepted
    int compression = 0;
    int masking = 0;
    std::int32_t transparent_colour = 0;
    std::int32_t aspect_x = 0, aspect_y = 0;
    bool ehb = false;
    bool cmap_seen = false;                                  // a colour map was loaded
    colour_map_source cmap_source = colour_map_source::none; // from which chunk
    std::int64_t cmap_colours = 0;                           // of the latest one
    bool greys_said = false;     // "drawn in greys" was said for this picture
    std::uint32_t camg_mode = 0; // latest CAMG that was trusted
    bool camg_seen = false;
    // Per-line palette (SHAM, CTBL or PCHG), if any; a PCHG outranks a CTBL,
    // which outranks a SHAM (0: none).
    line_palettes lines;
    int lines_rank = 0;
    deep_state deep; // DEEP pictures

    // True once a BMHD has been accepted (its buffers may not exist yet).
    bool has_geometry() const {
        return stage == picture_stage::accepted || stage == picture_stage::buffers_ready;
    }
};

// The latest ANHD: how the next DLTA is decoded and how long its frame shows.
struct frame_header {
    int delta_method = 5;
    std::uint32_t delta_bits = 0;
    int interleave = 0;                // 0, 1 or 2
    bool junk_interleave_said = false; // a value past 2, read as 0, is said once
    std::int32_t jiffies = 0;          // relative time in 1/60 s
};

// What a frame's pixels are, as far as the layouts care: whether they can be
// handed out as palette indexes (drawn through one palette, without a mask
// plane), and whether any may be transparent.
struct frame_kind {
    bool indexable = false;
    const palette_table* palette = nullptr; // of an indexable frame
    std::int32_t palette_size = 0;          // the entries its indexes reach
    bool has_alpha = false;
    std::int32_t transparent_index = -1; // the palette entry drawn transparent
};

// The buffers of the picture: two planar buffers, used by frame parity so
// that a delta finds the picture two frames back in the buffer it applies
// to, and the frame, drawn in the layout the caller asked for.
struct frame_buffers {
    big_vector front, back;
    big_vector pixels; // the frame, laid out as `layout`
    pixel_format layout = pixel_format::bgr;
    picture_geometry geometry; // of the frame the pixels hold
    frame_kind kind;           // of that frame
    packed_palette palette{};  // the palette of a frame laid out as indexes
    big_vector mask;           // the mask rows of a masking-1 BODY
    // The indexes of a picture stored as one index a pixel (PBM, CD-i,
    // RGFX Chunky8) when the frame is drawn in colours from them.
    big_vector indexes;
    // In an animation: the planar buffer and picture state whose drawing the
    // pixels hold, so that the next frame only redraws what differs. Empty
    // when the pixels hold no known drawing.
    big_vector shown;
    image_state shown_image;
    image_state grey_image; // the picture state of a picture drawn in greys

    mutable_bytes current(int parity) { return parity == 0 ? front : back; }
    // The other planar buffer: the previous frame's.
    big_vector& previous(int parity) { return parity == 0 ? back : front; }
    // Frees everything, for a new picture header.
    void release() {
        front.clear();
        back.clear();
        pixels.clear();
        mask.clear();
        indexes.clear();
        shown.clear();
    }
};

// A fault as the report names it: its kind, the chunk it was met in and
// where that chunk's header starts in the input, the frame being made, and
// the report line that says it.
struct fault_entry {
    decode_fault kind = decode_fault::none;
    fourcc chunk{};
    std::uint64_t offset = 0;
    std::int32_t frame = 0;
    std::string text;
};

// Faults past this many are counted, but their lines are not kept: a hostile
// file can name a fault in every one of its chunks.
inline constexpr std::size_t max_fault_entries = 1000;

// The worst fault met so far, in the whole run and in the frame being made,
// and the line of each.
struct fault_record {
    decode_fault worst = decode_fault::none;
    decode_fault frame_worst = decode_fault::none;
    std::vector<fault_entry> entries;
    std::uint64_t entries_left_out = 0;
    // Where the walk stands: the chunk being read and the frame being made.
    fourcc chunk{};
    std::uint64_t chunk_offset = 0;
    std::int32_t frame = 0;

    // Counts a fault whose line is kept elsewhere.
    void note(decode_fault fault) {
        if (static_cast<int>(fault) > static_cast<int>(worst)) worst = fault;
        if (static_cast<int>(fault) > static_cast<int>(frame_worst)) frame_worst = fault;
    }
    // Counts a fault and keeps its line.
    void record(decode_fault fault, std::string text) {
        note(fault);
        if (entries.size() < max_fault_entries)
            entries.push_back({fault, chunk, chunk_offset, frame, std::move(text)});
        else
            ++entries_left_out;
    }
    // The chunk whose header starts at `offset` is being read.
    void at(const fourcc& id, std::uint64_t offset) {
        chunk = id;
        chunk_offset = offset;
    }
    bool any() const { return worst != decode_fault::none; }
};

struct run_state {
    walk_state walk;
    picture_header picture;
    frame_header anhd;
    frame_buffers buffers;
    fault_record faults;
    input_description description;
    // The colour ranges (CRNG, CCRT, DRNG) of the first picture's FORM, as
    // the walk met them (convert/colour_ranges.h).
    range_chunks ranges;
    // Largest buffer a picture header may ask for (planar buffer or pixel array).
    std::int64_t max_buffer_bytes = default_max_buffer_bytes;
    // Set from another thread to stop the conversion: the walk looks at it
    // before each chunk, the frame loop before each frame. Null: never.
    const std::atomic<bool>* stop_requested = nullptr;
    bool stop_asked() const {
        return stop_requested && stop_requested->load(std::memory_order_relaxed);
    }
    // The layout frames are drawn in (a frame that cannot be indexes, when
    // they are asked for, comes as rgb, or rgba when it has transparency).
    pixel_format requested = pixel_format::bgr;
};

} // namespace celflip
