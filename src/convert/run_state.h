#pragma once
// The state of one conversion run: everything the frame loop and the chunk
// handlers share. Nothing of it outlives the run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/bmp.h"
#include "decode/deep.h"
#include "decode/line_palettes.h"
#include "core/bytes.h"
#include "core/big_buffer.h"
#include "core/image.h"

namespace celflip {

struct driver_state {
    // Input, read whole, and the position of the next chunk header.
    bytes input;
    std::size_t position = 0;

    std::int32_t form_size = 0;
    std::int64_t form_position = 4; // bytes of the outer FORM accounted for by nested FORMs
    bool anim = false;
    std::int32_t frame_number = 0;
    int parity = 0;
    bool ehb = false;
    bool cmap_seen = false;
    int compression = 0;
    int masking = 0;
    std::int64_t planar_size = 0;

    // Delta decoding, from the latest ANHD.
    int delta_method = 5;
    std::uint32_t delta_bits = 0;
    int interleave = 0;

    // Type of the FORM whose chunks are being read (the outer one, or the
    // latest nested one).
    fourcc form_type{};
    std::uint32_t camg_mode = 0; // latest CAMG that was trusted

    // Per-line palette of the picture (SHAM, CTBL or PCHG), if it has one.
    line_palettes lines;
    int lines_rank = 0; // 0: none; a PCHG outranks a CTBL, which outranks a SHAM

    deep_state deep;                   // DEEP pictures
    std::vector<std::uint8_t> indexes; // PBM pictures: one palette index a pixel

    image_state image;
    bool geometry_ok = false;     // a BMHD has been accepted
    bool buffers_ready = false;   // the buffers of that BMHD exist (see buffers_for_picture)
    bool deep_pixels_due = false; // a DGBL was accepted; its pixel array comes with the DBOD
    big_vector front, back;
    frame_file frame; // header room + pixel_buffer

    // In an animation: the planar buffer and picture state whose rendering the
    // pixel buffer holds, so that the next frame only redraws what differs.
    // Empty when the pixel buffer holds no known rendering.
    big_vector shown;
    image_state shown_image;

    bmp_writer_state bmp;

    // Largest buffer a BMHD may ask for (planar buffer or pixel array).
    std::int64_t max_buffer_bytes = 0x7FFFFFFF;

    // Set by anything that makes the run end with exit status 1.
    bool failed = false;

    mutable_bytes planar_for_parity() {
        return parity == 0 ? mutable_bytes{front} : mutable_bytes{back};
    }
};

} // namespace celflip
