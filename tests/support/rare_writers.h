#pragma once
// Fixture writers for the rarer ways real files store a picture: the BODY of
// BMHD compression 2 (vertical runs of words in VDAT sub-chunks, as Atari ST
// paint programs wrote it), and files whose writer never filled in the sizes.
#include <span>

#include "support/iff_writer.h"

namespace fixture {

// Which commands the VDAT encoder uses for its runs.
enum class vdat_commands {
    single,  // only -1..-128 (words) and 2..127 (repeats), runs split to fit
    counted, // only 0 (words) and 1 (repeats), each with a 16-bit count
    mixed,   // single commands where they reach, counted ones beyond
};

struct vdat_options {
    vdat_commands commands = vdat_commands::mixed;
    // Every VDAT of even size: an odd command list gets one more command,
    // never reached since the plane is full by then (ffmpeg reads the VDATs
    // one after another without their sizes, so a pad byte puts it out of
    // step). Otherwise an odd VDAT is padded as any chunk.
    bool even = false;
};

// BODY data of compression 2 from an interleaved planar buffer: one VDAT a
// plane in plane order, then, when `mask` is not empty, one for the mask rows
// (row_bytes(width) bytes a row). Each plane is coded down its columns of
// words as one stream. Throws std::length_error for a plane that needs more
// commands than a VDAT's count can hold.
byte_vec vdat_body(std::span<const std::uint8_t> planar, int width, int height, int planes,
                   std::span<const std::uint8_t> mask = {}, const vdat_options& options = {});

// One VDAT sub-chunk from its command bytes and data.
byte_vec vdat(std::span<const std::uint8_t> commands, std::span<const std::uint8_t> data);

// The file as a writer that never came back for the sizes leaves it: the
// outer FORM's size and that of the BODY, its last chunk, are 0, and the
// BODY's pad byte is gone. Throws std::invalid_argument when the last chunk
// of `form` is not a BODY.
byte_vec sizes_never_filled(const byte_vec& form);

} // namespace fixture
