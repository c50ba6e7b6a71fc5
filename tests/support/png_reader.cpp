/*
 * Reads back PNG files three ways. read_png decodes a PNG held in memory with libpng: it records
 * the header, palette size, tRNS, pHYs and text and fills 8-bit RGBA pixels, arming libpng's error
 * jump before read_all does the decoding. pngcheck_errors runs pngcheck, and ffmpeg_rgba_frames
 * decodes every frame of several inputs in one ffmpeg run into PAM files that read_pam loads.
 * ffprobe_frame_times lists the frame times.
 */
#include "support/png_reader.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <png.h>
#include <sstream>

#include "support/run_program.h"

namespace fixture {
namespace fs = std::filesystem;
namespace {

struct memory_input {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

// This is libpng's read callback; asking for more bytes than remain calls png_error, which jumps
// back to read_png's setjmp and does not return.
void read_from_memory(png_structp png, png_bytep out, std::size_t n) {
    auto* in = static_cast<memory_input*>(png_get_io_ptr(png));
    if (n > in->data.size() - in->at) png_error(png, "file ended early");
    std::memcpy(out, in->data.data() + in->at, n);
    in->at += n;
}

// Error and warning handler that prints nothing; png_error still jumps to the setjmp.
void quiet(png_structp, png_const_charp) {}

// Reads everything into `f`; libpng jumps back to the caller's setjmp on an
// error, so nothing here needs destroying.
void read_all(png_structp png, png_infop info, png_file& f, std::vector<png_bytep>& rows) {
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    f.bit_depth = depth;
    f.colour_type = colour;
    png_colorp palette = nullptr;
    int entries = 0;
    // The header facts are taken before the transforms below change what libpng reports.
    if (png_get_PLTE(png, info, &palette, &entries)) f.palette_entries = entries;
    f.has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palettes and low depths expand to 8 bits and tRNS to alpha, 16 bits drop to 8, and an opaque
    // 0xFF filler is added when there is no alpha, so RGB and palette pictures come out at 4 bytes
    // a pixel.
    png_set_expand(png);
    png_set_strip_16(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    f.rgba.resize(std::size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = f.rgba.data() + std::size_t{y} * width * 4;
    png_read_image(png, rows.data());
    // png_read_end also collects chunks that follow the image data, so text and pHYs written after
    // IDAT are seen.
    png_read_end(png, info);
    png_uint_32 x_ppu = 0, y_ppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x_ppu, &y_ppu, &unit)) {
        f.has_phys = true;
        f.phys_x = x_ppu;
        f.phys_y = y_ppu;
        f.phys_unit = unit;
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    for (int i = 0; i < count; ++i)
        f.texts.emplace_back(text[i].key, std::string(text[i].text, text[i].text_length));
    f.ok = true;
}

} // namespace

png_file read_png(std::span<const std::uint8_t> file) {
    png_file f;
    std::vector<png_bytep> rows;
    memory_input in{file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, quiet);
    if (!png) return f;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error returns here: the structs are destroyed and ok is false, though
    // fields set before the error keep their values.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        f.ok = false;
        return f;
    }
    png_set_read_fn(png, &in, read_from_memory);
    read_all(png, info, f, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return f;
}

// Uses at(), so a pixel beyond the buffer throws std::out_of_range; with width 3, (1, 2) reads
// from byte (2*3+1)*4 = 28.
rgba rgba_at(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels.at(at), pixels.at(at + 1), pixels.at(at + 2), pixels.at(at + 3)};
}

bool have_pngcheck() {
    // pngcheck has no option that succeeds without a file: look for it.
    const char* path = std::getenv("PATH");
    // PATH is split on ':', and empty entries are skipped, not taken as the current directory.
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && fs::exists(fs::path(dir) / "pngcheck")) return true;
    return false;
}

std::string pngcheck_errors(const std::vector<fs::path>& files) {
    std::vector<std::string> args{"-q"};
    for (const auto& f : files) args.push_back(f.string());
    const auto r = run_program("pngcheck", args);
    if (r.exited && r.status == 0) return {};
    return r.out.empty() ? "pngcheck failed to run" : r.out;
}

namespace {

// A PAM file of ffmpeg's (TUPLTYPE RGB_ALPHA).
rgba_frame read_pam(const fs::path& p) {
    rgba_frame f;
    std::ifstream in(p, std::ios::binary);
    int depth = 0;
    // Header words are read up to ENDHDR, and get() skips the one byte after it. A depth other
    // than 4 gives an empty frame, and a short file leaves the missing pixels zero.
    for (std::string word; in >> word && word != "ENDHDR";) {
        if (word == "WIDTH") in >> f.width;
        if (word == "HEIGHT") in >> f.height;
        if (word == "DEPTH") in >> depth;
    }
    in.get();
    if (depth != 4) return {};
    f.pixels.resize(static_cast<std::size_t>(f.width) * f.height * 4);
    in.read(reinterpret_cast<char*>(f.pixels.data()),
            static_cast<std::streamsize>(f.pixels.size()));
    return f;
}

} // namespace

std::vector<std::vector<rgba_frame>> ffmpeg_rgba_frames(const std::vector<fs::path>& inputs,
                                                        const fs::path& work) {
    std::vector<std::string> args{"-v", "error", "-y"};
    for (const auto& input : inputs) args.insert(args.end(), {"-i", input.string()});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const fs::path folder = work / std::to_string(i);
        fs::create_directories(folder);
        // Each input's video goes to its own folder as f1.pam, f2.pam and so on; passthrough keeps
        // ffmpeg from duplicating or dropping frames to fit a rate.
        args.insert(args.end(), {"-map", std::to_string(i) + ":v", "-fps_mode", "passthrough",
                                 "-pix_fmt", "rgba", (folder / "f%d.pam").string()});
    }
    std::vector<std::vector<rgba_frame>> out(inputs.size());
    if (inputs.empty()) return out;
    const auto r = run_program("ffmpeg", args, {.output = child_output::discard, .quiet = true});
    if (!r.exited || r.status != 0) return out;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (int n = 1;; ++n) {
            const fs::path p = work / std::to_string(i) / ("f" + std::to_string(n) + ".pam");
            if (!fs::exists(p)) break;
            out[i].push_back(read_pam(p));
        }
    return out;
}

std::vector<double> ffprobe_frame_times(const fs::path& input) {
    const auto r = run_program("ffprobe",
                               {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                "frame=pts_time", "-of", "csv=p=0", input.string()},
                               {.quiet = true});
    std::vector<double> out;
    std::istringstream lines(r.out);
    // csv=p=0 prints one pts_time per line; a failed run leaves the output, and so the list,
    // empty.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(std::strtod(line.c_str(), nullptr));
    return out;
}

} // namespace fixture
