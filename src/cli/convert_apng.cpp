// --format apng: every frame of the input in one PNG file, animated when
// there is more than one. The frames are pulled from the library as palette
// indexes where they have them and added to the animation as they come; the
// file is written once the last has come, before the closing line of the
// report. When a frame cannot join the animation as the first frame started
// it (another palette, or no palette), the input is decoded again from the
// start with every frame stored as RGBA, the report lines already printed
// being held back the second time.
#include <string>
#include <utility>
#include <vector>

#include "api/frame_png.h"
#include "api/png_ranges.h"
#include "celflip/celflip.h"
#include "cli/convert_png.h"
#include "cli/decoding.h"
#include "cli/output_names.h"
#include "output/apng.h"

namespace celflip {
namespace {

// The decoder's report lines on their way out: muted while frames the first
// pass reported are decoded again, and each held back until the next comes,
// so that the file is saved before the closing line.
struct line_gate {
    report* out = nullptr;
    bool muted = false;
    bool held = false;
    std::string line;

    void flush() {
        if (held) {
            report_append(*out, line);
            report_end_line(*out);
        }
        held = false;
    }
    static void take(void* context, const char* text, std::size_t length) {
        auto* gate = static_cast<line_gate*>(context);
        if (gate->muted) return;
        gate->flush();
        gate->line.assign(text, length);
        gate->held = true;
    }
};

struct pass_result {
    int status = exit_ok;
    std::int32_t restart_at = -1; // the frame that needs RGBA, -1 for none
};

// One pass: the animation being made, and what the report says of it.
struct apng_pass {
    apng_pass(const convert_options& options_, std::string name_, std::vector<celflip_text> texts_,
              apng_encoder::layout layout, line_gate& gate_, report& out_)
        : options(options_), name(std::move(name_)), texts(std::move(texts_)), animation(layout),
          gate(gate_), out(out_) {}

    const convert_options& options;
    std::string name;
    std::vector<celflip_text> texts;
    apng_encoder animation;
    line_gate& gate;
    report& out;
    std::vector<std::int32_t> numbers; // of the frames in the animation
    std::int32_t width = 0, height = 0;
    bool failed = false;
    const celflip_decoder* decoder = nullptr; // for the colour ranges of a still picture

    // Adds a frame; false when it cannot join the animation's layout. Frames
    // before `replayed_through` were reported by the first pass.
    bool add(const celflip_frame& frame, std::int32_t replayed_through) {
        write_status status;
        png_metadata metadata;
        if (numbers.empty()) {
            metadata = png_metadata_of(frame, texts.data(), texts.size());
            add_range_chunk(decoder, frame, metadata);
        }
        const apng_encoder::outcome added =
            animation.add(image_of(frame), metadata, frame.delay_jiffies, status);
        if (added == apng_encoder::outcome::other_layout) return false;
        if (added == apng_encoder::outcome::added) {
            if (numbers.empty()) {
                width = frame.width;
                height = frame.height;
            }
            numbers.push_back(frame.number);
            return true;
        }
        failed = true;
        if (frame.number < replayed_through) return true;
        std::string reason = "frame " + std::to_string(frame.number);
        if (added == apng_encoder::outcome::other_size)
            reason += " is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                      ", the animation " + std::to_string(width) + " x " + std::to_string(height);
        else
            reason.append(": ").append(status.detail);
        gate.flush();
        report_encode_error(name, reason, options.sink, out);
        return true;
    }

    // Writes the file, after the line about loop frames left out.
    void save() {
        if (numbers.empty()) return;
        if (animation.ends_with_loop_frames()) {
            const std::size_t n = numbers.size();
            say(out, "Loop frames", numbers[n - 2], "and", numbers[n - 1], "repeat frames",
                numbers[0], "and", std::to_string(numbers[1]) + ":", "left out");
        }
        bmp_writer_state writer;
        announce_file(writer, name, out);
        std::vector<std::uint8_t> file;
        const write_status status = animation.finish(
            options.zero_time_fps, true, file, make_fraction(options.speed.den, options.speed.num));
        if (!status.ok()) {
            report_encode_error(name, status.detail, options.sink, out);
            failed = true;
        } else if (!save_file(name, file, options.sink, out)) {
            failed = true;
        }
    }
};

// One decoding of the input into one file. `replayed_through`, from the
// second pass on, is the last frame whose lines are already out.
pass_result run_pass(bytes input, std::string_view path, const convert_options& options,
                     apng_encoder::layout layout, std::int32_t replayed_through, report& out) {
    line_gate gate;
    gate.out = &out;
    gate.muted = replayed_through >= 0;
    celflip_decoder* decoder =
        open_decoding(input, options, CELFLIP_INDEXED8, line_gate::take, &gate);
    if (!decoder) {
        gate.flush();
        say(out, no_memory_to_decode);
        return {exit_failed};
    }
    apng_pass pass(
        options,
        output_file_name(output_base(path, options.output_dir, {}), options.names, -1, ".png"),
        decoder_texts(decoder), layout, gate, out);
    pass.decoder = decoder;
    celflip_frame frame;
    celflip_status status;
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK) {
        if (!pass.add(frame, replayed_through)) {
            gate.flush();
            end_decoding(decoder, options);
            return {exit_ok, frame.number};
        }
        if (frame.number >= replayed_through) gate.muted = false;
    }
    gate.muted = false;
    if (status != CELFLIP_END) {
        gate.flush();
        say_stopped(status, options, out);
        pass.failed = true;
    }
    pass.save();
    gate.flush();
    if (celflip_worst_fault(decoder) != CELFLIP_OK) pass.failed = true;
    end_decoding(decoder, options);
    return {pass.failed ? exit_failed : exit_ok};
}

} // namespace

int convert_to_apng(bytes input, std::string_view path, const convert_options& options,
                    report& out) {
    const pass_result first =
        run_pass(input, path, options, apng_encoder::layout::as_first, -1, out);
    if (first.restart_at < 0) return first.status;
    return run_pass(input, path, options, apng_encoder::layout::rgba, first.restart_at, out).status;
}

} // namespace celflip
