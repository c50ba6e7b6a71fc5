// Micro-benchmarks of the hot stages: the ByteRun1 body decoder, the method-5
// delta decoder, the renderer in every display mode and frame layout, and
// the animated PNG of a colour cycle. Each
// checks what it computes before it times it, so that a fast wrong stage
// cannot pass for a fast one.
#include <benchmark/benchmark.h>

#include <vector>

#include "cli/convert_file.h"
#include "core/image.h"
#include "core/pixels.h"
#include "decode/body.h"
#include "decode/delta.h"
#include "render/cydraw.h"
#include "scenes.h"
#include "support/cycle_writers.h"

namespace {

using celflip::pixel_format;

// Every picture of the body and render benchmarks is full HD, so their rates compare across
// display modes.
constexpr int full_hd_width = 1920, full_hd_height = 1080;

// The counter holds per_iteration times the iteration count, and kIsRate makes the library divide
// it by the time taken: e.g. 1,000 bytes an iteration over 500 iterations in 2 s reads as 250,000
// a second.
void set_rate(benchmark::State& state, const char* name, double per_iteration) {
    state.counters[name] = benchmark::Counter(
        per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Indexes match mode_names: 0 is 8-plane palette, 1 Extra-Half-Brite (6 planes), 2 HAM6, 3 HAM8,
// and 4 or above 24-plane true colour.
scene::picture picture_for(int mode) {
    switch (mode) {
    case 0:
        return scene::palette(full_hd_width, full_hd_height, 8);
    case 1:
        return scene::palette(full_hd_width, full_hd_height, 6, true);
    case 2:
        return scene::ham(full_hd_width, full_hd_height, 6);
    case 3:
        return scene::ham(full_hd_width, full_hd_height, 8);
    default:
        return scene::true_colour(full_hd_width, full_hd_height);
    }
}

const char* const mode_names[] = {"palette", "EHB", "HAM6", "HAM8", "true colour"};
// layouts and layout_names are parallel, indexed by the same benchmark argument.
const pixel_format layouts[] = {pixel_format::bgr, pixel_format::rgb, pixel_format::rgba,
                                pixel_format::indexes};
const char* const layout_names[] = {"bgr", "rgb", "rgba", "indexes"};

// Copies as many palette entries as both sides hold, then for Extra-Half-Brite fills entries 32-63
// with entries 0-31 halved, e.g. (200, 101, 7) becomes (100, 50, 3), as the reference and renderer
// expect.
celflip::image_state image_of(const scene::picture& p) {
    celflip::image_state image;
    image.width = p.width;
    image.height = p.height;
    image.planes = p.planes;
    image.ham = (p.camg & celflip::camg_hold_and_modify) != 0;
    for (std::size_t i = 0; i < p.palette.size() && i < image.palette.size(); ++i)
        image.palette[i] = {p.palette[i].r, p.palette[i].g, p.palette[i].b};
    if (p.camg & celflip::camg_extra_half_brite)
        for (std::size_t i = 0; i < 32; ++i)
            image.palette[32 + i] = {image.palette[i].r >> 1, image.palette[i].g >> 1,
                                     image.palette[i].b >> 1};
    return image;
}

// The value of pixel (x, y): bit p from plane p, read one bit at a time.
std::uint32_t value_at(const scene::picture& p, int x, int y) {
    // Each row stores its planes one after another, rb bytes each, so plane p of row y starts at
    // (y * planes + p) * rb; bit 7 is the leftmost pixel, e.g. x = 10 reads byte 1 shifted right
    // by 5. Planes stop at 32 as v has 32 bits.
    const int rb = fixture::row_bytes(p.width);
    std::uint32_t v = 0;
    for (int plane = 0; plane < p.planes && plane < 32; ++plane) {
        const std::uint8_t byte =
            p.planar[static_cast<std::size_t>((y * p.planes + plane) * rb + x / 8)];
        v |= static_cast<std::uint32_t>((byte >> (7 - x % 8)) & 1) << plane;
    }
    return v;
}

// The colours of a row, worked out pixel by pixel from the display rules: a
// reference the renderer's output is checked against.
std::vector<celflip::rgb> reference_row(const scene::picture& p, const celflip::image_state& image,
                                        int y) {
    std::vector<celflip::rgb> row;
    celflip::rgb held{};
    // HAM keeps the top two bits for control: 4 data bits in HAM6, 6 in HAM8.
    const int data_bits = p.planes - 2;
    for (int x = 0; x < p.width; ++x) {
        const std::uint32_t v = value_at(p, x, y);
        celflip::rgb c{};
        // 24 planes hold the colour itself: the low byte is red, then green, then blue.
        if (p.planes >= 24) {
            c = {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                 static_cast<int>((v >> 16) & 0xFF)};
        } else if (image.ham) {
            const std::uint32_t d = v & ((1u << data_bits) - 1);
            // Scales data to 0..255: 4 bits times 17 (15 → 255), 6 bits times 4 (63 → 252); e.g. d
            // = 10 in HAM6 gives 170.
            const int s = static_cast<int>(data_bits == 4 ? d * 17 : d * 4);
            // A modify pixel keeps the other two channels of the pixel before it; held starts
            // black on each row, as each call begins at x = 0.
            c = held;
            switch (v >> data_bits) {
            case 0:
                c = image.palette[d];
                break;
            case 1:
                c.b = s;
                break;
            case 2:
                c.r = s;
                break;
            default:
                c.g = s;
                break;
            }
            held = c;
        } else {
            // Extra-Half-Brite values 32-63 land on the halved entries image_of filled in.
            c = image.palette[v];
        }
        row.push_back(c);
    }
    return row;
}

// Whether the target holds the picture as the reference draws it.
bool drawn_right(const scene::picture& p, const celflip::image_state& image,
                 const celflip::pixel_target& t) {
    // Checks every 97th row (0, 97, ... 1067 of 1080) to keep the check short. bgr puts red at
    // offset 2, rgb and rgba at 0; rgba must carry alpha 255, and indexes holds the plane value
    // itself in one byte.
    const std::size_t n = celflip::bytes_a_pixel(t.format);
    const bool bgr = t.format == pixel_format::bgr;
    for (int y = 0; y < p.height; y += 97) {
        const auto want = reference_row(p, image, y);
        const std::uint8_t* row = t.row(y);
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = row + n * static_cast<std::size_t>(x);
            if (t.format == pixel_format::indexes) {
                if (px[0] != value_at(p, x, y)) return false;
                continue;
            }
            const auto& c = want[static_cast<std::size_t>(x)];
            if (px[bgr ? 2 : 0] != c.r || px[1] != c.g || px[bgr ? 0 : 2] != c.b) return false;
            if (t.format == pixel_format::rgba && px[3] != 0xFF) return false;
        }
    }
    return true;
}

// Packs the whole planar buffer once, decodes it once and compares it with the planes before any
// timing; the input rate counts packed bytes, the output rate planar bytes.
void body_byterun1(benchmark::State& state) {
    const scene::picture p = picture_for(static_cast<int>(state.range(0)));
    const fixture::byte_vec packed = fixture::byterun1(p.planar);
    std::vector<std::uint8_t> dest(p.planar.size());
    celflip::decode_body(packed, dest, celflip::compression_byterun1);
    if (dest != p.planar) return state.SkipWithError("the body decodes to other planes");
    for (auto _ : state) {
        celflip::decode_body(packed, dest, celflip::compression_byterun1);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetLabel(mode_names[state.range(0)]);
    set_rate(state, "input_bytes_per_second", static_cast<double>(packed.size()));
    set_rate(state, "output_bytes_per_second", static_cast<double>(dest.size()));
}
// Runs on the 8-plane palette, HAM8 and true colour pictures.
BENCHMARK(body_byterun1)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// Builds 38 deltas for frames 2-39, each against the frame two before, as anim_file does.
void delta_byte_vertical(benchmark::State& state) {
    constexpr int width = 640, height = 480, planes = 8, frames = 40;
    const scene::animation a = scene::moving_objects(width, height, planes, frames, 5);
    std::vector<fixture::byte_vec> deltas;
    std::size_t delta_bytes = 0;
    for (int n = 2; n < frames; ++n) {
        deltas.push_back(fixture::delta5(a.frames[n - 2], a.frames[n], width, height, planes));
        delta_bytes += deltas.back().size();
    }
    const celflip::planar_geometry g{width, height, planes};
    // The even frames, each made from the one two before.
    std::vector<std::uint8_t> buffer = a.frames[0];
    // Applying the even-indexed deltas from frame 0 walks through frames 2, 4, ... 38, so the
    // buffer must end as frames[38].
    for (std::size_t d = 0; d < deltas.size(); d += 2)
        celflip::decode_delta_byte_vertical(deltas[d], false, buffer, g);
    if (buffer != a.frames[frames - 2]) return state.SkipWithError("the deltas make other frames");
    for (auto _ : state) {
        // Each timed pass decodes all 38 deltas in turn into the one buffer; the rate counts one
        // full frame of pixels per delta, 640 x 480 x 38.
        for (const auto& d : deltas) celflip::decode_delta_byte_vertical(d, false, buffer, g);
        benchmark::DoNotOptimize(buffer.data());
    }
    set_rate(state, "input_bytes_per_second", static_cast<double>(delta_bytes));
    set_rate(state, "pixels_per_second", static_cast<double>(width) * height * deltas.size());
}
BENCHMARK(delta_byte_vertical)->Unit(benchmark::kMillisecond);

// Every display mode in every layout the renderer draws (indexes only for
// the palette pictures).
void render(benchmark::State& state) {
    const scene::picture p = picture_for(static_cast<int>(state.range(0)));
    const pixel_format layout = layouts[state.range(1)];
    const celflip::image_state image = image_of(p);
    // The geometry sizes the pixel buffer for the layout, and the target writes into that buffer.
    const auto g = celflip::make_geometry(p.width, p.height, p.planes);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(celflip::frame_bytes(layout, *g)));
    const celflip::pixel_target target = celflip::make_target(pixels, layout, *g);
    // One draw is checked against the reference before timing, so a wrong renderer skips rather
    // than reports a speed.
    if (!celflip::cydraw(p.planar, *g, image, {}, target) || !drawn_right(p, image, target))
        return state.SkipWithError("the picture is drawn wrong");
    for (auto _ : state) {
        celflip::cydraw(p.planar, *g, image, {}, target);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(std::string(mode_names[state.range(0)]) + " " + layout_names[state.range(1)]);
    set_rate(state, "pixels_per_second", static_cast<double>(p.width) * p.height);
}
// Five modes in bgr, rgb and rgba make 15 runs, and palette and EHB in indexes add 2: HAM and true
// colour pixels have no single index.
BENCHMARK(render)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond);

// Animation frames redrawn from what changed since the frame before: the
// 640x480x8 scene of the animation input, frame after frame.
void render_changes(benchmark::State& state) {
    constexpr int width = 640, height = 480, planes = 8, frames = 40;
    const scene::animation a = scene::moving_objects(width, height, planes, frames, 5);
    const pixel_format layout = layouts[state.range(0)];
    celflip::image_state image;
    for (std::size_t i = 0; i < a.palette.size() && i < image.palette.size(); ++i)
        image.palette[i] = {a.palette[i].r, a.palette[i].g, a.palette[i].b};
    const auto g = celflip::make_geometry(width, height, planes);
    const auto size = static_cast<std::size_t>(celflip::frame_bytes(layout, *g));
    std::vector<std::uint8_t> pixels(size), fresh(size);
    const celflip::pixel_target target = celflip::make_target(pixels, layout, *g);
    // shown starts as frame 0 and is passed to every cydraw_changes call along with the frame to
    // draw.
    std::vector<std::uint8_t> shown = a.frames[0];
    celflip::cydraw(shown, *g, image, {}, target);
    const auto all_frames = [&] {
        for (int f = 1; f < frames; ++f)
            celflip::cydraw_changes(a.frames[static_cast<std::size_t>(f)], shown, *g, image, {},
                                    target);
    };
    all_frames();
    // A full draw of the last frame into a separate buffer must equal what drawing the changes
    // frame after frame left behind.
    celflip::cydraw(a.frames[frames - 1], *g, image, {}, celflip::make_target(fresh, layout, *g));
    if (pixels != fresh) return state.SkipWithError("redrawing the changes draws another frame");
    for (auto _ : state) {
        // Going back to frame 0 first makes every iteration start where the check began and draw
        // 40 frames, the count the rate uses.
        celflip::cydraw_changes(a.frames[0], shown, *g, image, {}, target);
        all_frames();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(layout_names[state.range(0)]);
    set_rate(state, "pixels_per_second", static_cast<double>(width) * height * frames);
}
// All four layouts run here, indexes included, since the animation is all palette.
BENCHMARK(render_changes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// --cycle --format apng of a 320x256 picture of 32 colours whose two ranges
// (3-7 at rate 2560, 20-31 at 5120, as Amiga-ball.iff's) loop in 60 frames
// of 4/75 s, 3.2 s in all, their registers all over the picture: every frame
// is nearly the whole picture. The target: well under the second of
// playback, so made faster than played many times over (playback_x).
void cycle_apng(benchmark::State& state) {
    // The picture's two CRNG ranges loop together in 60 frames, which the report line below checks
    // once before timing.
    const scene::picture p = scene::palette(320, 256, 5);
    const fixture::byte_vec file =
        scene::ilbm_file(p, {fixture::chunk("CRNG", fixture::crng_data(2560, 1, 3, 7)),
                             fixture::chunk("CRNG", fixture::crng_data(5120, 1, 20, 31))});
    celflip::convert_options options;
    options.format = celflip::output_format::apng;
    options.cycle = true;
    std::size_t written = 0;
    // The sink writes the size of each file handed to it into written, so after a conversion it
    // holds the size of the last one.
    options.sink = {[](void* context, std::string_view, celflip::bytes f) {
                        *static_cast<std::size_t*>(context) = f.size();
                        return true;
                    },
                    &written};
    celflip::report out;
    celflip::convert_bytes(file, "bench.iff", options, out);
    if (out.text.find("Colour cycling: 2 ranges, 60 frames (3.2 s)") == std::string::npos)
        return state.SkipWithError("the picture does not loop in 60 frames");
    for (auto _ : state) {
        // Each pass gets a report of its own, so the one checked above is not added to.
        celflip::report quiet;
        celflip::convert_bytes(file, "bench.iff", options, quiet);
        benchmark::DoNotOptimize(written);
    }
    set_rate(state, "frames_per_second", 60);
    // 3.2 s of playback per iteration divided by the time taken: e.g. 20 ms a conversion reads as
    // 160 times faster than playing.
    set_rate(state, "playback_x", 3.2);
    // A plain counter, not a rate: the size of the last file the sink received.
    state.counters["apng_bytes"] = static_cast<double>(written);
}
BENCHMARK(cycle_apng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
