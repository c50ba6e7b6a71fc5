// PNG files through libpng. libpng reports errors by longjmp back to the
// setjmp of run_libpng, so everything that needs destroying is made before
// that function is called, and it, the functions it calls and the ones
// libpng calls back hold only plain values.
#include "output/png.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <stdexcept>
#include <zlib.h>

namespace celflip {
namespace {

// PNG's PLTE holds at most 256 entries, so a longer palette is refused as png_bad_palette.
constexpr std::int32_t max_palette_entries = 256;
// A picture of at most this many bytes of rows is encoded both ways, and the
// smaller kept; a larger one is judged on two bands of a sixteenth of its
// rows each.
constexpr std::size_t tried_whole_bytes = std::size_t{1} << 20;
// least_band_rows keeps a band at 2 rows or more when a sixteenth of the height is less than that.
constexpr std::int32_t sample_bands = 2, sample_fraction = 16, least_band_rows = 2;
// The largest IDAT chunk: fewer chunks than libpng's 8 KiB, each costing 12
// bytes.
constexpr std::size_t idat_bytes = std::size_t{1} << 16;
// Bytes of a PNG file besides its image data: signature, IHDR, PLTE, tRNS, IEND.
constexpr std::size_t png_signature_room = 1024;

// Shared with on_write and on_error through libpng's io and error pointers; out_of_memory is read
// after a failed run to choose the fault.
struct session {
    std::vector<std::uint8_t>* out;
    bool out_of_memory;
};

// noexcept because it runs inside a libpng callback, where a throw must not cross the C code; a
// failed insert reports false and on_write turns that into png_error.
bool append(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size) noexcept {
    try {
        out.insert(out.end(), data, data + size);
        return true;
    } catch (...) {
        return false;
    }
}

// Whether libpng's message is about memory ("Out of memory", "zlib ... mem error").
bool about_memory(png_const_charp message) {
    // Looks anywhere for m or M followed by a lowercase "em", so "Out of memory", "mem error" and
    // the png_out_of_memory text raised by on_write all match.
    for (png_const_charp c = message; *c; ++c)
        if ((c[0] == 'm' || c[0] == 'M') && std::strncmp(c + 1, "em", 2) == 0) return true;
    return false;
}

// Never returns: png_longjmp goes back to the setjmp in run_libpng.
[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* s = static_cast<session*>(png_get_error_ptr(png));
    if (message && about_memory(message)) s->out_of_memory = true;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, std::size_t size) {
    auto* s = static_cast<session*>(png_get_io_ptr(png));
    // Raising png_out_of_memory hands "out of memory" to on_error, which marks the session, so a
    // vector that cannot grow ends as out_of_memory_status.
    if (!append(*s->out, data, size)) png_error(png, png_out_of_memory);
}

std::size_t pixel_bytes_of(const frame_image& image) {
    return bytes_a_pixel(image.format);
}

// Why the frame cannot be encoded, or null.
const char* problem_with(const frame_image& image) {
    if (image.width <= 0 || image.height <= 0 || !image.first_row) return png_empty_picture;
    if (image.format == pixel_format::indexes) {
        const std::size_t entries = image.palette.size() / 3;
        // The palette must be whole RGB triples, 1 to 256 of them: 768 bytes pass as 256 entries,
        // 771 fail as 257, and 770 fail as no multiple of 3.
        if (entries == 0 || entries > max_palette_entries || image.palette.size() % 3 != 0)
            return png_bad_palette;
    }
    return nullptr;
}

// Everything from the header to the end, between setjmp and longjmp. The
// image data comes compressed (png_rows.h); libpng writes the chunks.
void write_file(png_structp png, png_infop info, session& s, const frame_image& image, int depth,
                const std::vector<std::uint8_t>& image_data, const png_color* palette,
                const png_byte* alpha, const png_uint_32 pixels_per_unit_x,
                const png_uint_32 pixels_per_unit_y, png_textp texts, int text_count,
                png_unknown_chunkp extras, int extra_count) {
    // Every byte libpng writes goes through on_write, which appends to s.out.
    png_set_write_fn(png, &s, on_write, nullptr);
    const png_colour colour = png_colour_of(image);
    const bool indexed = colour == png_colour::indexed;
    const auto entries = static_cast<std::int32_t>(image.palette.size() / 3);
    const int colour_type = indexed                      ? PNG_COLOR_TYPE_PALETTE
                            : colour == png_colour::rgba ? PNG_COLOR_TYPE_RGB_ALPHA
                                                         : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_set_PLTE(png, info, palette, entries);
        // tRNS gets the entries up to and including the transparent one: index 5 gives 6 alpha
        // values, entries 0 to 4 opaque and entry 5 zero.
        if (image.transparent_index >= 0 && image.transparent_index < entries)
            png_set_tRNS(png, info, alpha, image.transparent_index + 1, nullptr);
    }
    // pHYs only when both terms are set; one alone writes nothing.
    if (pixels_per_unit_x != 0 && pixels_per_unit_y != 0)
        png_set_pHYs(png, info, pixels_per_unit_x, pixels_per_unit_y, PNG_RESOLUTION_UNKNOWN);
    if (text_count > 0) png_set_text(png, info, texts, text_count);
    // The palette chunks are placed after PLTE, so a picture of another colour type leaves them
    // out.
    if (indexed && extra_count > 0) png_set_unknown_chunks(png, info, extras, extra_count);
    png_write_info(png, info);
    static constexpr png_byte idat[] = "IDAT", iend[] = "IEND";
    // The stream, already compressed, is cut into IDAT chunks of at most 64 KiB: 200,000 bytes
    // become chunks of 65,536, 65,536, 65,536 and 3,392.
    for (std::size_t at = 0; at < image_data.size(); at += idat_bytes)
        png_write_chunk(png, idat, image_data.data() + at,
                        std::min(idat_bytes, image_data.size() - at));
    png_write_chunk(png, iend, nullptr, 0);
}

// What libpng is given, made beforehand.
struct prepared {
    // Only pointers and plain values, so it can be built before the setjmp with nothing to destroy
    // after a longjmp.
    const frame_image* image;
    int depth;
    const std::vector<std::uint8_t>* image_data;
    const png_color* palette;
    const png_byte* alpha;
    png_uint_32 pixels_per_unit_x, pixels_per_unit_y;
    png_textp texts;
    int text_count;
    png_memory* memory; // null: the C library's
    png_unknown_chunkp extras;
    int extra_count;
};

png_voidp allocate_for(png_structp png, png_alloc_size_t size) {
    return static_cast<png_memory*>(png_get_mem_ptr(png))->allocate(size);
}

void release_for(png_structp png, png_voidp block) {
    static_cast<png_memory*>(png_get_mem_ptr(png))->release(block);
}

// The one function with a setjmp. False when libpng failed (s.out_of_memory
// says whether memory ran out).
bool run_libpng(session& s, const prepared& p) {
    png_structp png =
        p.memory ? png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning,
                                             p.memory, allocate_for, release_for)
                 : png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
    // Failing to create either struct counts as running out of memory.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        s.out_of_memory = true;
        return false;
    }
    // setjmp returns nonzero only after on_error's longjmp; the structs are destroyed here, and
    // the caller cuts off whatever on_write had already appended.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    write_file(png, info, s, *p.image, p.depth, *p.image_data, p.palette, p.alpha,
               p.pixels_per_unit_x, p.pixels_per_unit_y, p.texts, p.text_count, p.extras,
               p.extra_count);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::size_t row_bytes_of(const frame_image& image) {
    return static_cast<std::size_t>(image.width) * pixel_bytes_of(image);
}

// Builds libpng's arrays from the frame and metadata and compresses the rows first, then lets
// libpng write the headers, the chunks and the stream; exceptions from the vectors here propagate
// to encode_png.
write_status encode_with_libpng(const frame_image& image, const png_metadata& metadata,
                                const png_encoding& encoding, std::vector<std::uint8_t>& out,
                                png_memory* memory) {
    if (const char* problem = problem_with(image)) return {write_fault::bad_picture, problem};
    // Room for a file of a quarter of the rows' bytes, so that the first
    // pieces do not move the ones before them again and again.
    out.reserve(out.size() + row_bytes_of(image) * static_cast<std::size_t>(image.height) / 4 +
                png_signature_room);
    std::vector<png_color> palette(image.palette.size() / 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {image.palette[3 * i], image.palette[3 * i + 1], image.palette[3 * i + 2]};
    // An alpha for every entry, 0xFF except the transparent one; write_file passes only the first
    // transparent_index + 1 of them.
    std::vector<png_byte> alpha(palette.size(), 0xFF); // tRNS: all opaque but one
    if (image.transparent_index >= 0 &&
        static_cast<std::size_t>(image.transparent_index) < alpha.size())
        alpha[static_cast<std::size_t>(image.transparent_index)] = 0;
    std::vector<png_text> texts(metadata.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = png_text{};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // key and text point into metadata's strings, which live until this function returns.
        texts[i].key = const_cast<char*>(metadata.texts[i].keyword.c_str());
        texts[i].text = const_cast<char*>(metadata.texts[i].text.data());
        texts[i].text_length = metadata.texts[i].text.size();
    }
    std::vector<png_unknown_chunk> extras(metadata.palette_chunks.size());
    for (std::size_t i = 0; i < extras.size(); ++i) {
        const png_extra_chunk& c = metadata.palette_chunks[i];
        extras[i] = png_unknown_chunk{};
        std::copy(c.type.begin(), c.type.end(), extras[i].name);
        extras[i].data = const_cast<png_byte*>(c.data.data());
        extras[i].size = c.data.size();
        // PNG_HAVE_PLTE places each chunk after PLTE and before the image data.
        extras[i].location = PNG_HAVE_PLTE;
    }
    const auto entries = static_cast<std::int32_t>(palette.size());
    // Indexes are packed into the fewest bits the palette allows unless byte_indexes asks for 8: a
    // 16-entry palette gives depth 4, a 17-entry one 8.
    const int depth = image.format == pixel_format::indexes && !encoding.byte_indexes
                          ? png_index_depth(entries)
                          : 8;
    png_memory local;
    // Without a png_memory, a local one serves this call only; with one, its compressor and
    // image_data buffer carry over from the last frame.
    png_memory& kept = memory ? *memory : local;
    kept.image_data.clear();
    // The rows are compressed before libpng runs, so a compression fault returns with out the same
    // size as before.
    if (const write_status s = kept.rows.compress(image, depth, encoding.method, kept.image_data);
        !s.ok())
        return s;
    // Recorded so that a failed libpng run can cut out the partial file it appended.
    const std::size_t size_before = out.size();
    session s{&out, false};
    const prepared p{&image,
                     depth,
                     &kept.image_data,
                     palette.data(),
                     alpha.data(),
                     metadata.pixels_per_unit_x,
                     metadata.pixels_per_unit_y,
                     texts.data(),
                     static_cast<int>(texts.size()),
                     memory,
                     extras.data(),
                     static_cast<int>(extras.size())};
    if (!run_libpng(s, p)) {
        out.resize(size_before);
        // The session flag tells memory faults apart from any other libpng error.
        return s.out_of_memory ? out_of_memory_status
                               : write_status{write_fault::encoder, png_libpng_failed};
    }
    return write_ok;
}

// The method that makes the smaller file of the whole picture or its sample.
png_method judge(const frame_image& image, png_memory* memory, bool byte_indexes) {
    std::vector<frame_image> parts;
    // Rows of up to 1 MiB in all are tried whole; rows of 2,560 bytes over 512 rows make 1,310,720
    // bytes, so that picture is sampled instead.
    if (row_bytes_of(image) * static_cast<std::size_t>(image.height) <= tried_whole_bytes) {
        parts.push_back(image);
    } else {
        const std::int32_t rows = std::max(least_band_rows, image.height / sample_fraction);
        for (std::int32_t b = 1; b <= sample_bands; ++b) {
            frame_image band = image;
            // Each band starts a third or two thirds of the way down, clamped to fit: height 480
            // gives 30-row bands at rows 160 and 320, height 20 gives 2-row bands at rows 6 and
            // 13.
            const std::int32_t top =
                std::min(image.height - rows, static_cast<std::int32_t>(std::int64_t{image.height} *
                                                                        b / (sample_bands + 1)));
            band.first_row = image.first_row + static_cast<std::ptrdiff_t>(top) * image.stride;
            band.height = std::min(rows, image.height);
            parts.push_back(band);
        }
    }
    // The trials carry no metadata, so the summed sizes compare image data and framing alone.
    std::size_t deflated = 0, runs = 0;
    std::vector<std::uint8_t> trial;
    for (const frame_image& part : parts) {
        trial.clear();
        // Any failed trial falls back to deflate instead of reporting a fault.
        if (!encode_png(part, {}, {png_method::deflate, byte_indexes}, trial, memory).ok())
            return png_method::deflate;
        deflated += trial.size();
        trial.clear();
        if (!encode_png(part, {}, {png_method::runs, byte_indexes}, trial, memory).ok())
            return png_method::deflate;
        runs += trial.size();
    }
    return runs <= deflated ? png_method::runs : png_method::deflate;
}

write_status encode_smaller(const frame_image& image, const png_metadata& metadata,
                            std::vector<std::uint8_t>& out, png_method& used, png_memory* memory,
                            bool byte_indexes) {
    if (row_bytes_of(image) * static_cast<std::size_t>(image.height) > tried_whole_bytes) {
        used = judge(image, memory, byte_indexes);
        return encode_png(image, metadata, {used, byte_indexes}, out, memory);
    }
    const std::size_t size_before = out.size();
    // A small picture is encoded both ways, runs straight into out and deflate into a side vector,
    // so it is encoded twice instead of judge's two trials plus a final encoding.
    write_status status =
        encode_png(image, metadata, {png_method::runs, byte_indexes}, out, memory);
    if (!status.ok()) return status;
    std::vector<std::uint8_t> deflated;
    status = encode_png(image, metadata, {png_method::deflate, byte_indexes}, deflated, memory);
    if (!status.ok()) {
        out.resize(size_before);
        return status;
    }
    used = png_method::runs;
    // Deflate replaces the runs file only when strictly smaller, so a tie keeps runs, as judge
    // decides.
    if (deflated.size() < out.size() - size_before) {
        out.resize(size_before);
        out.insert(out.end(), deflated.begin(), deflated.end());
        used = png_method::deflate;
    }
    return write_ok;
}

} // namespace

// Each block starts with its size, one alignment unit before what is handed out.
png_memory::~png_memory() {
    for (std::size_t i = 0; i < kept_count_; ++i) std::free(kept_[i]);
}

void* png_memory::allocate(std::size_t size) noexcept {
    // Each block begins with its requested size, in a header one max-alignment unit long, so the
    // pointer handed out keeps malloc's alignment.
    constexpr std::size_t header = alignof(std::max_align_t);
    for (std::size_t i = 0; i < kept_count_; ++i) {
        std::size_t kept_size = 0;
        std::memcpy(&kept_size, kept_[i], sizeof kept_size);
        // Only a kept block of exactly the requested size is reused; any other size goes to
        // malloc.
        if (kept_size != size) continue;
        void* block = kept_[i];
        // The last kept block moves into the gap, since the order of kept blocks does not matter.
        kept_[i] = kept_[--kept_count_];
        return static_cast<std::uint8_t*>(block) + header;
    }
    // Refuses a size that would overflow size_t once the header is added.
    if (size > static_cast<std::size_t>(-1) - header) return nullptr;
    void* block = std::malloc(header + size);
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return static_cast<std::uint8_t*>(block) + header;
}

void png_memory::release(void* p) noexcept {
    if (!p) return;
    // Steps back over the header to the address malloc returned.
    void* block = static_cast<std::uint8_t*>(p) - alignof(std::max_align_t);
    // Up to 32 blocks are kept for reuse; any more go back to the C library.
    if (kept_count_ < kept_blocks)
        kept_[kept_count_++] = block;
    else
        std::free(block);
}

int png_index_depth(std::int32_t entries) {
    // The smallest depth holding the indexes: up to 2 entries take 1 bit, up to 4 take 2, 5 to 16
    // take 4, more take 8.
    return entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
}

png_colour png_colour_of(const frame_image& image) {
    if (image.format == pixel_format::indexes) return png_colour::indexed;
    return image.format == pixel_format::rgba && image.has_alpha ? png_colour::rgba
                                                                 : png_colour::rgb;
}

png_method choose_png_method(const frame_image& image) {
    // A frame that cannot be encoded gets deflate without any trial.
    if (problem_with(image)) return png_method::deflate;
    // judge runs without a png_memory and with packed indexes; running out of memory during the
    // trials also ends in deflate.
    try {
        return judge(image, nullptr, false);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return png_method::deflate;
}

write_status encode_png(const frame_image& image, const png_metadata& metadata,
                        const png_encoding& encoding, std::vector<std::uint8_t>& out,
                        png_memory* memory) {
    // Whatever was appended before an exception is cut off, so on every fault out is as it was.
    const std::size_t size_before = out.size();
    try {
        return encode_with_libpng(image, metadata, encoding, out, memory);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out.resize(size_before);
    return out_of_memory_status;
}

write_status encode_smallest_png(const frame_image& image, const png_metadata& metadata,
                                 std::vector<std::uint8_t>& out, png_method& used,
                                 png_memory* memory, bool byte_indexes) {
    // Checked before any trial, so a frame that cannot be encoded costs no encoding work.
    if (const char* problem = problem_with(image)) return {write_fault::bad_picture, problem};
    const std::size_t size_before = out.size();
    try {
        return encode_smaller(image, metadata, out, used, memory, byte_indexes);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out.resize(size_before);
    return out_of_memory_status;
}

} // namespace celflip
