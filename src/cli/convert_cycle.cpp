// --cycle: decodes the input through the library, plans its picture's
// cycle once the decoder has read it all, and writes the loop's frames (or
// the still picture). The decoder's report lines are held until the input
// is known to be one picture, so that an animation or a file of several
// pictures converts as without --cycle, with its own report only.
#include "cli/convert_cycle.h"

#include <cstring>

#include "cli/convert_file.h"
#include "cli/decoding.h"
#include "cli/frame_files.h"
#include "cli/output_names.h"

namespace celflip {
namespace {

// A frame handed out, kept past the decoder's next call.
struct kept_frame {
    // After keep(), the pointers in frame point into this struct's own vectors rather than the
    // decoder's buffers.
    celflip_frame frame{};
    std::vector<std::uint8_t> pixels, palette, mask;

    void keep(const celflip_frame& f) {
        frame = f;
        pixels.assign(f.pixels, f.pixels + f.size);
        frame.pixels = pixels.data();
        if (f.palette) {
            // The palette is copied as three bytes per entry; the mask as one byte per pixel,
            // widened to size_t before multiplying.
            palette.assign(f.palette, f.palette + 3 * static_cast<std::size_t>(f.palette_size));
            frame.palette = palette.data();
        }
        if (f.mask) {
            mask.assign(f.mask, f.mask + static_cast<std::size_t>(f.width) *
                                             static_cast<std::size_t>(f.height));
            frame.mask = mask.data();
        }
    }
};

// The decoder's line callback: context is the string that collects the lines until they are passed
// on or dropped.
void hold_line(void* context, const char* line, std::size_t length) {
    hold_report_line(*static_cast<std::string*>(context), line, length);
}

// Where the last of the held lines starts.
std::size_t last_line(const std::string& held) {
    // Held text ends with a newline, so the search starts before it: for "a\nb\n" (size 4),
    // rfind('\n', 2) finds 1 and 2 is returned, the start of "b\n". A single line gives 0, so all
    // of it counts as the closing line.
    if (held.size() < 2) return 0;
    const std::size_t end = held.rfind('\n', held.size() - 2);
    return end == std::string::npos ? 0 : end + 1;
}

bool is_animation(celflip_decoder* decoder) {
    // The description may be null, which counts as not an animation; only the first four bytes of
    // form_type are compared.
    const celflip_description* d = celflip_describe(decoder);
    return d && std::memcmp(d->form_type, "ANIM", 4) == 0;
}

void say_cycle(const celflip_cycle& cycle, report& out) {
    if (!cycle.moves) {
        say(out, "No colour cycling to play:", cycle.still_reason);
        return;
    }
    // end_num/end_den is the loop's length, shown in seconds beside the frame count.
    const fraction end = make_fraction(cycle.end_num, cycle.end_den);
    say(out, "Colour cycling:",
        std::to_string(cycle.moving_range_count) +
            (cycle.moving_range_count == 1 ? " range," : " ranges,"),
        std::to_string(cycle.frame_count) + " frames (" + seconds_text(end) + " s)");
    if (cycle.cut) say(out, cycle.cut_line);
}

// One writer state serves every file. A still picture is written once under index 0, already in
// BGR24 because convert_cycle opened the decoder in that format for BMP. A frame that fails to
// draw or save does not stop the others, but the result is false.
bool write_cycle_bmps(const cycle_files& files) {
    bmp_writer_state state;
    const convert_options& options = files.options;
    if (!files.moves()) {
        const celflip_frame& f = *files.still;
        return save_bmp(state, f.width, f.height, {f.pixels, f.size}, files.name(0, ".bmp"),
                        options.sink, files.out);
    }
    bool ok = true;
    for (std::size_t j = 0; j < files.cycle->frame_count; ++j) {
        const std::string name = files.name(static_cast<std::int32_t>(j), ".bmp");
        celflip_frame f;
        if (!files.draw(j, CELFLIP_BGR24_BOTTOM_UP, f, name)) {
            ok = false;
            continue;
        }
        if (!save_bmp(state, f.width, f.height, {f.pixels, f.size}, name, options.sink, files.out))
            ok = false;
    }
    return ok;
}

} // namespace

std::string cycle_files::name(std::int32_t j, const char* extension) const {
    return output_file_name(base, options.names, j, extension);
}

bool cycle_files::draw(std::size_t j, celflip_pixel_format format, celflip_frame& frame,
                       const std::string& name) const {
    // Each loop frame is drawn at its start time, start_num/start_den. Its number becomes j, its
    // place in the loop, and that number then names the output file.
    const celflip_cycle_frame& at = cycle->frames[j];
    const celflip_status status =
        celflip_cycle_frame_at(decoder, at.start_num, at.start_den, format, &frame);
    if (status != CELFLIP_OK) {
        report_encode_error(name, celflip_status_string(status), options.sink, out);
        return false;
    }
    frame.number = static_cast<std::int32_t>(j);
    return true;
}

int convert_cycle(bytes input, std::string_view path, const convert_options& options, report& out) {
    // plain is the fallback: the same options without cycle, for inputs that are not one picture.
    convert_options plain = options;
    plain.cycle = false;
    const celflip_pixel_format format =
        options.format == output_format::bmp ? CELFLIP_BGR24_BOTTOM_UP : CELFLIP_INDEXED8;
    std::string held; // the decoder's lines, until the input is known to be one picture
    celflip_decoder* decoder = open_decoding(input, options, format, hold_line, &held);
    if (!decoder) {
        pass_held_lines(held, out);
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    // An animation goes back to the plain conversion. The held lines are dropped, because
    // convert_bytes decodes again and prints its own report.
    if (is_animation(decoder)) {
        celflip_close(decoder);
        return convert_bytes(input, path, plain, out);
    }
    kept_frame still;
    int frames = 0;
    celflip_frame frame;
    celflip_status status;
    // The loop ends on the second frame with frames at 2, so it never reads further. frames stays
    // 0 when the first call fails.
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK && ++frames == 1)
        still.keep(frame);
    if (frames > 1) {
        celflip_close(decoder);
        return convert_bytes(input, path, plain, out);
    }
    // Everything but the closing line, which comes after the files.
    const std::size_t closing = last_line(held);
    pass_held_lines(std::string_view{held}.substr(0, closing), out);
    bool failed = false;
    if (status == CELFLIP_END && frames == 1) {
        celflip_cycle_options cycling;
        celflip_cycle_options_init(&cycling);
        cycling.clock_hz = options.cycle_clock;
        cycling.max_frames = options.cycle_frames;
        // speed is given to the library as unsigned numerator and denominator.
        cycling.speed_num = static_cast<std::uint32_t>(options.speed.num);
        cycling.speed_den = static_cast<std::uint32_t>(options.speed.den);
        const celflip_cycle* cycle = nullptr;
        const celflip_status planned = celflip_cycle_plan(decoder, &cycling, &cycle);
        if (planned != CELFLIP_OK) {
            say(out, "Could not convert the file:", celflip_status_string(planned));
            failed = true;
        } else {
            say_cycle(*cycle, out);
            const cycle_files files{options,      output_base(path, options.output_dir, {}),
                                    decoder,      cycle,
                                    &still.frame, decoder_texts(decoder),
                                    out};
            const bool written = options.format == output_format::bmp   ? write_cycle_bmps(files)
                                 : options.format == output_format::png ? write_cycle_pngs(files)
                                                                        : write_cycle_apng(files);
            if (!written) failed = true;
        }
    }
    // The closing line is printed last, after the files' lines, and a true result from
    // close_decoding marks the run failed.
    pass_held_lines(std::string_view{held}.substr(closing), out);
    if (close_decoding(decoder, status, options, out)) failed = true;
    return failed ? exit_failed : exit_ok;
}

} // namespace celflip
