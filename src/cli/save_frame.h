#pragma once
// Frame files: a BMP header and the frame's pixel array, written under a
// temporary name in the same folder and renamed into place when complete, so
// that a file of the same name is only ever replaced by a whole frame.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/report.h"

namespace celflip {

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

// Writes one frame file of the BMP pixel array `pixels`. Returns false, after
// reporting why, when the file could not be created or written in full.
bool save_bmp(bmp_writer_state& state, std::int32_t width, std::int32_t height, bytes pixels,
              const std::string& name, const bmp_sink& sink, report& out);

} // namespace celflip
