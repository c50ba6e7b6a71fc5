// The program's conversion through the library's C API: each frame it hands
// out in the BMP layout is written as a file, those after the first by a
// thread of their own while the next is decoded (cli/bmp_frames.h), and the
// decoder's report lines are passed on in order around the files' lines.
// PNG frames (convert_png.cpp) and APNG (convert_apng.cpp) go their own ways.
#include "cli/convert_file.h"

#include "celflip/celflip.h"
#include "cli/bmp_frames.h"
#include "cli/convert_cycle.h"
#include "cli/convert_png.h"
#include "cli/decoding.h"
#include "cli/output_names.h"
#include "cli/read_input.h"
#include "core/big_buffer.h"

namespace celflip {

int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out) {
    if (options.cycle) return convert_cycle(input, path, options, out);
    if (options.format == output_format::apng) return convert_to_apng(input, path, options, out);
    if (options.format == output_format::png) return convert_to_png(input, path, options, out);
    bmp_frame_writer writer(options.sink, options.bmp_writer_thread);
    celflip_decoder* decoder =
        open_decoding(input, options, CELFLIP_BGR24_BOTTOM_UP, bmp_frame_writer::hold, &writer);
    if (!decoder) {
        writer.finish(out);
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    const std::string base = output_base(path, options.output_dir, {});
    celflip_frame frame;
    celflip_status status;
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK)
        writer.put(frame, output_file_name(base, options.names, frame.number, ".bmp"), out);
    bool failed = !writer.finish(out);
    if (close_decoding(decoder, status, options, out)) failed = true;
    return failed ? exit_failed : exit_ok;
}

void say_unread(const read_outcome& read, std::string_view path, const convert_options& options,
                report& out) {
    if (read.result == read_result::too_long) {
        say(out, "Unsupported input: longer than", options.max_input_bytes, "bytes");
        return;
    }
    say(out, "Could not open the file...");
    report_append(out, unread_reason(read, path));
    report_end_line(out);
}

int convert_file(const std::string& path, const convert_options& options, report& out) {
    big_unset_vector data;
    const read_outcome read = read_path(path, options.max_input_bytes, data);
    if (read.result != read_result::ok) {
        say_unread(read, path, options, out);
        return exit_failed;
    }
    return convert_bytes(data, path, options, out);
}

} // namespace celflip
