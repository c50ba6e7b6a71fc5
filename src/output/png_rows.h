#pragma once
// The image data of a PNG file: the picture's rows in PNG's byte layout, each
// behind the byte of its filter, compressed into one zlib stream (the
// contents of the IDAT chunks).
//
// libpng would do the same row by row, but its filters run a byte at a time
// and its zlib stream is set up afresh for every file; here the filters are
// loops the compiler vectorises and the stream is kept from one picture to
// the next, which matters for the thousands of small frames of an animation.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace celflip {

struct frame_image;
struct write_status;
enum class png_method;

// A zlib stream and row buffers kept from one picture to the next; one
// thread at a time.
class png_row_compressor {
  public:
    png_row_compressor();
    ~png_row_compressor();
    png_row_compressor(const png_row_compressor&) = delete;
    png_row_compressor& operator=(const png_row_compressor&) = delete;

    // Appends the zlib stream of the frame's rows, stored at `depth` bits a
    // palette index (1, 2, 4 or 8; ignored for colours), to `out`. On a
    // fault `out` may hold part of a stream.
    write_status compress(const frame_image& image, int depth, png_method method,
                          std::vector<std::uint8_t>& out);

  private:
    struct state;
    std::unique_ptr<state> state_;
};

} // namespace celflip
