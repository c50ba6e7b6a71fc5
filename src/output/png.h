#pragma once
// PNG files from frames in memory (core/pixels.h), through libpng:
// palette-indexed, RGB or RGBA, with tRNS for the palette entry that is
// transparent, pHYs for pixels that are not square, and tEXt chunks. The
// encoder is pure: pixels in, the bytes of a whole file out.
//
// A frame laid out as indexes becomes a palette-indexed PNG; an rgba frame
// with alpha an RGBA one; any other (bgr, rgb, rgba without alpha) an RGB one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/pixels.h"
#include "output/png_rows.h"

namespace celflip {

// What the writers of the output stage met. Each detail is a fixed text,
// compared by identity.
enum class write_fault {
    none,
    out_of_memory, // a buffer could not be had
    bad_picture,   // the frame's fields do not describe pixels that can be written
    encoder,       // libpng or zlib refused, for another reason
};

struct write_status {
    write_fault fault = write_fault::none;
    const char* detail = "";
    bool ok() const { return fault == write_fault::none; }
};

inline constexpr char png_out_of_memory[] = "out of memory";
inline constexpr char png_empty_picture[] = "empty picture";
inline constexpr char png_bad_palette[] = "palette of no or too many entries";
inline constexpr char png_libpng_failed[] = "libpng failed";
inline constexpr char png_zlib_failed[] = "zlib failed";

inline constexpr write_status write_ok{};
inline constexpr write_status out_of_memory_status{write_fault::out_of_memory, png_out_of_memory};

// The PNG colour type a frame is written as.
enum class png_colour { indexed, rgb, rgba };
png_colour png_colour_of(const frame_image& image);

// Bit depth of an indexed picture whose indexes stay below `entries`.
int png_index_depth(std::int32_t entries);

struct png_text_chunk {
    std::string keyword; // 1 to 79 Latin-1 characters
    std::string text;    // Latin-1, line feeds allowed, no other control characters
};

// A chunk of the picture's own, written as it is (GrafX2's crNg, which
// keeps a picture's colour ranges).
struct png_extra_chunk {
    std::array<char, 4> type{};
    std::vector<std::uint8_t> data;
};

struct png_metadata {
    // pHYs: pixels per unit along x and along y, the unit unknown (only their
    // ratio means anything); both 0 for no pHYs chunk.
    std::uint32_t pixels_per_unit_x = 0, pixels_per_unit_y = 0;
    std::vector<png_text_chunk> texts;
    // Written after PLTE, before the image data, and only in a
    // palette-indexed PNG: what they say is of palette registers.
    std::vector<png_extra_chunk> palette_chunks;
};

// How the rows are compressed. Amiga pictures drawn by hand (dithering,
// small repeated patterns) compress best unfiltered with zlib's usual level
// 6, as ffmpeg and libpng write them by default; pictures of long smooth
// runs and gradients (rendered, or mostly unchanged from row to row) compress
// far better, and several times faster, with a filter (Up for palette
// indexes, Paeth for colours) and zlib's run-length mode.
enum class png_method { deflate, runs };

// How a frame is encoded: the method, and whether palette indexes take a byte
// each even where fewer bits would hold them.
struct png_encoding {
    png_method method = png_method::deflate;
    bool byte_indexes = false;
};

// The method that makes the smaller file of the frame (runs when they tie):
// tried on the whole frame when its rows hold at most 1 MiB, else on two
// bands of its rows, each a sixteenth of its height, a third and two thirds
// of the way down.
png_method choose_png_method(const frame_image& image);

// Memory for libpng and zlib kept from one picture to the next. Encoding the
// frames of an animation allocates and frees blocks of the same sizes for
// every frame; handed back to the C library, they would go back to the
// system and be faulted in again, frame after frame. One per encoder, used by
// one thread at a time; it frees what it keeps when destroyed.
class png_memory {
  public:
    png_memory() = default;
    ~png_memory();
    png_memory(const png_memory&) = delete;
    png_memory& operator=(const png_memory&) = delete;

    void* allocate(std::size_t size) noexcept; // null when there is none
    void release(void* block) noexcept;

    // The zlib stream and its buffers, and the image data of the last picture.
    png_row_compressor rows;
    std::vector<std::uint8_t> image_data;

  private:
    static constexpr std::size_t kept_blocks = 32;
    void* kept_[kept_blocks] = {};
    std::size_t kept_count_ = 0;
};

// Appends the PNG file of the frame to `out`. On a fault nothing is
// appended: bad_picture for a frame without pixels or with a palette of no
// or more than 256 entries, out_of_memory, or encoder.
write_status encode_png(const frame_image& image, const png_metadata& metadata,
                        const png_encoding& encoding, std::vector<std::uint8_t>& out,
                        png_memory* memory = nullptr);

// The same with the method choose_png_method would choose, without encoding a
// small frame a third time; `used` tells which it was.
write_status encode_smallest_png(const frame_image& image, const png_metadata& metadata,
                                 std::vector<std::uint8_t>& out, png_method& used,
                                 png_memory* memory = nullptr, bool byte_indexes = false);

} // namespace celflip
