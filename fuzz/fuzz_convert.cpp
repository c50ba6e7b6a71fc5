// The whole conversion of one in-memory file: chunk walk, handlers, decoders,
// renderer and BMP header, or PNG and APNG encoders, with the frame files
// checked and dropped instead of written. The output format is the input's
// size modulo 3 (BMP, PNG, APNG), so that the real files seed all three and
// every mutation of a length tries another. The buffer limit is lower than
// the program's so that refused pictures are reached without the fuzzer's
// memory limit getting in the way.
#include <cstdlib>

#include "cli/convert_file.h"
#include "core/image.h"
#include "output/bmp.h"
#include "output/png_chunks.h"

namespace {

constexpr std::int64_t harness_buffer_limit = std::int64_t{16} << 20;

std::uint32_t le32(celflip::bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// A PNG file must be whole: the signature, then chunks from IHDR to IEND
// that end where the file does.
void check_png(celflip::bytes file) {
    const auto chunks = celflip::png_chunks(file);
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.back().type != "IEND")
        std::abort();
    if (chunks.back().whole.data() + chunks.back().whole.size() != file.data() + file.size())
        std::abort();
}

// Every frame file handed out must be a whole BMP: its header's file size and
// geometry agree with the bytes that follow (a zero width or height makes a
// valid, empty picture).
bool check_frame(void*, std::string_view name, celflip::bytes file) {
    if (name.ends_with(".png")) {
        check_png(file);
        return true;
    }
    if (file.size() < celflip::bmp_header_bytes) std::abort();
    const std::int64_t width = static_cast<std::int32_t>(le32(file, 18));
    const std::int64_t height = static_cast<std::int32_t>(le32(file, 22));
    if (width < 0 || height < 0) std::abort(); // BMHD sizes are unsigned 16-bit
    if (le32(file, 2) != file.size()) std::abort();
    if (static_cast<std::int64_t>(file.size()) !=
        static_cast<std::int64_t>(celflip::bmp_header_bytes) + celflip::bmp_stride(width) * height)
        std::abort();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    celflip::convert_options options;
    options.sink = {check_frame, nullptr};
    options.max_buffer_bytes = harness_buffer_limit;
    constexpr celflip::output_format formats[] = {
        celflip::output_format::bmp, celflip::output_format::png, celflip::output_format::apng};
    options.format = formats[size % 3];
    celflip::report out;
    const int status = celflip::convert_bytes({data, size}, "fuzz.iff", options, out);
    if (status != celflip::exit_ok && status != celflip::exit_failed) std::abort();
    return 0;
}
