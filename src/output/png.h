#pragma once
// PNG files from pictures in memory, through libpng: palette-indexed, RGB or
// RGBA, with tRNS for palette entries that are transparent, pHYs for pixels
// that are not square, and tEXt chunks. The encoder is pure: pixels in, the
// bytes of a whole file out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "output/png_rows.h"

namespace celflip {

enum class png_colour { indexed, rgb, rgba };

// A picture to encode. Row y (0 = top) starts at first_row + y * stride (the
// stride may be negative, for rows stored bottom-up). An indexed picture has
// one palette index a byte; an RGB or RGBA one has `channels` bytes a pixel
// in red, green, blue order (blue, green, red with `bgr`), of which an RGB
// picture writes the first three.
struct png_picture {
    std::int32_t width = 0, height = 0;
    png_colour colour = png_colour::rgb;
    const std::uint8_t* first_row = nullptr;
    std::ptrdiff_t stride = 0;
    int channels = 3; // bytes a pixel of an RGB or RGBA picture: 3 or 4
    bool bgr = false;
    // Indexed: 3 bytes an entry (1 to 256 entries, as many as the indexes
    // reach), and the entry that is transparent (a tRNS chunk), -1 for none.
    bytes palette;
    std::int32_t transparent_index = -1;
    // Indexed: 8 bits a pixel even when fewer would hold the indexes.
    bool byte_indexes = false;
};

// Bit depth of an indexed picture whose indexes stay below `entries`.
int png_index_depth(std::int32_t entries);

struct png_text_chunk {
    std::string keyword; // 1 to 79 Latin-1 characters
    std::string text;    // Latin-1, line feeds allowed, no other control characters
};

struct png_metadata {
    // pHYs: pixels per unit along x and along y, the unit unknown (only their
    // ratio means anything); both 0 for no pHYs chunk.
    std::uint32_t pixels_per_unit_x = 0, pixels_per_unit_y = 0;
    std::vector<png_text_chunk> texts;
};

// How the rows are compressed. Amiga pictures drawn by hand (dithering,
// small repeated patterns) compress best unfiltered with zlib's usual level
// 6, as ffmpeg and libpng write them by default; pictures of long smooth
// runs and gradients (rendered, or mostly unchanged from row to row) compress
// far better, and several times faster, with a filter (Up for palette
// indexes, Paeth for colours) and zlib's run-length mode.
enum class png_method { deflate, runs };

// The method that makes the smaller file of the picture (runs when they tie):
// tried on the whole picture when its rows hold at most 1 MiB, else on two
// bands of its rows, each a sixteenth of its height, a third and two thirds
// of the way down.
png_method choose_png_method(const png_picture& image);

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

// What encode_png returns when memory ran out, whatever libpng's wording.
inline constexpr const char* png_out_of_memory = "out of memory";

// Appends the PNG file of the picture to `out`. Returns an empty string, or
// why nothing could be encoded (the picture's geometry or palette,
// png_out_of_memory, or libpng's message); `out` is left as it was then.
std::string encode_png(const png_picture& image, const png_metadata& metadata, png_method method,
                       std::vector<std::uint8_t>& out, png_memory* memory = nullptr);

// The same with the method choose_png_method would choose, without encoding a
// small picture a third time; `used` tells which it was.
std::string encode_smallest_png(const png_picture& image, const png_metadata& metadata,
                                std::vector<std::uint8_t>& out, png_method& used,
                                png_memory* memory = nullptr);

} // namespace celflip
