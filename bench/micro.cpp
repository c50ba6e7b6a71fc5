// Micro-benchmarks of the hot stages: the ByteRun1 body decoder, the method-5
// delta decoder and the renderer in every display mode.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/image.h"
#include "decode/body.h"
#include "decode/delta.h"
#include "render/cydraw.h"
#include "scenes.h"

namespace {

constexpr int full_hd_width = 1920, full_hd_height = 1080;

void set_rate(benchmark::State& state, const char* name, double per_iteration) {
    state.counters[name] = benchmark::Counter(
        per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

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

void body_byterun1(benchmark::State& state) {
    const scene::picture p = picture_for(static_cast<int>(state.range(0)));
    const fixture::byte_vec packed = fixture::byterun1(p.planar);
    std::vector<std::uint8_t> dest(p.planar.size());
    for (auto _ : state) {
        celflip::decode_body(packed, dest, celflip::compression_byterun1);
        benchmark::DoNotOptimize(dest.data());
    }
    state.SetLabel(mode_names[state.range(0)]);
    set_rate(state, "input_bytes_per_second", static_cast<double>(packed.size()));
    set_rate(state, "output_bytes_per_second", static_cast<double>(dest.size()));
}
BENCHMARK(body_byterun1)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void delta_byte_vertical(benchmark::State& state) {
    constexpr int width = 640, height = 480, planes = 8, frames = 40;
    const scene::animation a = scene::moving_objects(width, height, planes, frames, 5);
    std::vector<fixture::byte_vec> deltas;
    std::size_t delta_bytes = 0;
    for (int n = 2; n < frames; ++n) {
        deltas.push_back(fixture::delta5(a.frames[n - 2], a.frames[n], width, height, planes));
        delta_bytes += deltas.back().size();
    }
    std::vector<std::uint8_t> buffer = a.frames[0];
    const celflip::planar_geometry g{width, height, planes};
    for (auto _ : state) {
        for (const auto& d : deltas) celflip::decode_delta_byte_vertical(d, false, buffer, g);
        benchmark::DoNotOptimize(buffer.data());
    }
    set_rate(state, "input_bytes_per_second", static_cast<double>(delta_bytes));
    set_rate(state, "pixels_per_second", static_cast<double>(width) * height * deltas.size());
}
BENCHMARK(delta_byte_vertical)->Unit(benchmark::kMillisecond);

void render(benchmark::State& state) {
    const scene::picture p = picture_for(static_cast<int>(state.range(0)));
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
    std::vector<std::uint8_t> pixels(
        static_cast<std::size_t>(celflip::bmp_stride(p.width) * p.height));
    for (auto _ : state) {
        celflip::cydraw(p.planar, pixels, p.width, p.height, p.planes, image);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel(mode_names[state.range(0)]);
    set_rate(state, "pixels_per_second", static_cast<double>(p.width) * p.height);
}
BENCHMARK(render)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Animation frames redrawn from what changed since the frame before: the
// 640x480x8 scene of the animation input, frame after frame.
void render_changes(benchmark::State& state) {
    constexpr int width = 640, height = 480, planes = 8, frames = 40;
    const scene::animation a = scene::moving_objects(width, height, planes, frames, 5);
    celflip::image_state image;
    for (std::size_t i = 0; i < a.palette.size() && i < image.palette.size(); ++i)
        image.palette[i] = {a.palette[i].r, a.palette[i].g, a.palette[i].b};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(celflip::bmp_stride(width) * height));
    std::vector<std::uint8_t> shown = a.frames[0];
    celflip::cydraw(shown, pixels, width, height, planes, image);
    for (auto _ : state) {
        for (int f = 1; f < frames; ++f)
            celflip::cydraw_changes(a.frames[static_cast<std::size_t>(f)], shown, pixels, width,
                                    height, planes, image);
        celflip::cydraw_changes(a.frames[0], shown, pixels, width, height, planes, image);
        benchmark::DoNotOptimize(pixels.data());
    }
    set_rate(state, "pixels_per_second", static_cast<double>(width) * height * frames);
}
BENCHMARK(render_changes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
