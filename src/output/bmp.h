#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/big_buffer.h"
#include "core/report.h"

namespace celflip {

inline constexpr std::size_t bmp_header_bytes = 54;

// Where finished frame files go. Without a `write` function they are written
// to disk; with one (tests, fuzzing) the whole file is handed to it instead,
// and a false result counts as a failed write.
struct bmp_sink {
    bool (*write)(void* context, std::string_view name, bytes file) = nullptr;
    void* context = nullptr;
};

struct bmp_writer_state {
    bool announced = false; // "Allocating file header! (Once)" printed
};

// A frame file in memory: 54 header bytes, then the pixel array.
struct frame_file {
    big_vector data;
    mutable_bytes pixels() { return mutable_bytes{data}.subspan(bmp_header_bytes); }
};

// Fills the 14-byte file header and the 40-byte info header of a 24-bit,
// bottom-up BMP of the given size.
void build_bmp_header(std::uint8_t* header, std::int32_t width, std::int32_t height);

// Writes one frame file. Returns false, after reporting why, when the file
// could not be created or written in full; an existing file of that name is
// only ever replaced by a complete one.
bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, frame_file& file,
              const std::string& name, const bmp_sink& sink, report& out);

} // namespace celflip
