// The C API's colour cycling: the ranges in the description, the cycle of
// the picture a decoder has read (src/cycle), the palette and the frame at a
// time. Every entry point turns what the C++ inside may throw (only
// allocation can) into a status.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "api/decoder.h"
#include "convert/colour_ranges.h"
#include "iff/chunk.h"
#include "iff/formats.h"

namespace celflip {
namespace {

// Upper bound for each term of the speed ratio accepted by valid_options.
constexpr std::uint32_t most_speed_term = 65535;
// One bit per colour register: 256 registers fill a 32-byte set.
constexpr std::size_t register_count = 256, register_set_bytes = 32;

// The names returned here are string literals, so the description's const char* fields can point
// at them with no owner.
const char* state_name(range_state s) {
    switch (s) {
    case range_state::active:
        return "active";
    case range_state::inactive:
        return "inactive";
    case range_state::ignored:
        break;
    }
    return "ignored";
}

const char* turn_name(range_turn t) {
    switch (t) {
    case range_turn::up:
        return "up";
    case range_turn::down:
        return "down";
    case range_turn::cells:
        break;
    }
    return "cells";
}

const char* chunk_name(range_kind k) {
    switch (k) {
    case range_kind::crng:
        return "CRNG";
    case range_kind::ccrt:
        return "CCRT";
    case range_kind::drng:
        break;
    }
    return "DRNG";
}

// The layout a C caller's format names, read as an integer (a C caller may
// have stored any int in the enum); false for an unknown one.
bool layout_named(const celflip_pixel_format& format, pixel_format& layout) {
    std::underlying_type_t<celflip_pixel_format> code;
    // The static_assert guarantees that the copy fills code exactly, so every bit pattern the
    // caller stored is examined.
    static_assert(sizeof code == sizeof format);
    std::memcpy(&code, &format, sizeof code);
    switch (code) {
    case CELFLIP_RGB24:
        layout = pixel_format::rgb;
        return true;
    case CELFLIP_RGBA32:
        layout = pixel_format::rgba;
        return true;
    case CELFLIP_BGR24_BOTTOM_UP:
        layout = pixel_format::bgr;
        return true;
    case CELFLIP_INDEXED8:
        layout = pixel_format::indexes;
        return true;
    default:
        return false;
    }
}

// Inverse of layout_named; bgr is handled by falling out of the switch.
celflip_pixel_format format_of(pixel_format layout) {
    switch (layout) {
    case pixel_format::rgb:
        return CELFLIP_RGB24;
    case pixel_format::rgba:
        return CELFLIP_RGBA32;
    case pixel_format::indexes:
        return CELFLIP_INDEXED8;
    case pixel_format::bgr:
        break;
    }
    return CELFLIP_BGR24_BOTTOM_UP;
}

bool valid_options(const celflip_cycle_options& o) {
    return (o.clock_hz == ntsc_cycle_clock || o.clock_hz == pal_cycle_clock) && o.speed_num >= 1 &&
           o.speed_num <= most_speed_term && o.speed_den >= 1 && o.speed_den <= most_speed_term &&
           o.max_frames >= 1 && o.max_frames <= max_cycle_frames;
}

// The mask plane's bits spread to a byte a pixel (0 or 255), rows top-down.
void spread_mask(const picture_cycle& c, std::vector<std::uint8_t>& out) {
    out.clear();
    if (c.mask.empty()) return;
    const auto width = static_cast<std::size_t>(c.geometry.width);
    const auto height = static_cast<std::size_t>(c.geometry.height);
    const auto rb = static_cast<std::size_t>(c.geometry.row_bytes);
    // The output has exactly width bytes per row, whatever the padding of row_bytes in the plane.
    out.assign(width * height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // Pixel x of row y lives in byte y*row_bytes + x/8, most significant bit first: for x
            // = 10 that is byte 1 under mask 0x80>>2 = 0x20. Bytes past the end of the plane count
            // as clear.
            const std::size_t at = y * rb + x / 8;
            const bool set = at < c.mask.size() && (c.mask[at] & (0x80 >> (x % 8))) != 0;
            out[y * width + x] = set ? 0xFF : 0x00;
        }
}

// Rebuilds the C record from s.cycle. Its frames, cut_line and mask pointers refer to storage held
// in s, which is replaced the next time a plan is made.
void fill_record(api_cycle_state& s) {
    const picture_cycle& c = *s.cycle;
    celflip_cycle& r = s.record;
    r = celflip_cycle{};
    r.moves = c.moves() ? 1 : 0;
    r.still_reason = c.still;
    // Reported as zero when the picture does not move, even if ranges were kept.
    r.moving_range_count = c.moves() ? c.loop.kept.size() : 0;
    s.frames.assign(c.loop.starts.size(), celflip_cycle_frame{});
    for (std::size_t j = 0; j < s.frames.size(); ++j) {
        s.frames[j].start_num = c.loop.starts[j].num;
        s.frames[j].start_den = c.loop.starts[j].den;
        // Start times can outnumber delays; a frame with no delay gets a default frame_delay.
        const frame_delay delay = j < c.delays.size() ? c.delays[j] : frame_delay{};
        s.frames[j].delay_num = delay.num;
        s.frames[j].delay_den = delay.den;
    }
    r.frame_count = s.frames.size();
    r.frames = s.frames.data();
    r.end_num = c.loop.end.num;
    r.end_den = c.loop.end.den;
    r.period_known = c.loop.period_known ? 1 : 0;
    r.period_num = c.loop.period.num;
    r.period_den = c.loop.period.den;
    r.loop_frames = c.loop.instants;
    r.cut = c.loop.cut ? 1 : 0;
    s.cut_line = cut_report_line(c.loop);
    r.cut_line = s.cut_line.c_str();
    r.indexed = c.indexed ? 1 : 0;
    for (std::uint32_t reg = 0; reg < register_count; ++reg)
        if (c.moving.has(reg))
            r.moving_registers[reg / 8] |= static_cast<std::uint8_t>(1u << (reg % 8));
    static_assert(sizeof r.moving_registers == register_set_bytes);
    // Values are exposed only for a drawable, non-HAM image; a picture that cannot be drawn
    // reports width and height 0.
    if (c.drawable && !c.image.ham) r.values = c.values.data();
    r.width = c.drawable ? c.geometry.width : 0;
    r.height = c.drawable ? c.geometry.height : 0;
    spread_mask(c, s.mask);
}

celflip_status plan(celflip_decoder& d, const celflip_cycle_options& o) {
    cycle_settings settings;
    settings.clock_hz = o.clock_hz;
    // The speed ratio is inverted into a time scale: a speed of 2/1 gives make_fraction(1, 2).
    settings.time_scale = make_fraction(o.speed_den, o.speed_num);
    settings.frame_cap = o.max_frames;
    api_cycle_state& s = d.cycling;
    // Replacing the pointer discards any earlier plan before the record is refilled.
    s.cycle = std::make_unique<picture_cycle>(plan_picture_cycle(d.conversion.state, settings));
    fill_record(s);
    return CELFLIP_OK;
}

void fill_frame(celflip_decoder& d, const frame_image& image, const fraction& t,
                celflip_frame& frame) {
    const picture_cycle& c = *d.cycling.cycle;
    const picture_header& picture = d.conversion.state.picture;
    frame = celflip_frame{};
    frame.width = image.width;
    frame.height = image.height;
    frame.format = format_of(image.format);
    frame.pixels = image.storage.data();
    frame.size = image.storage.size();
    frame.stride = static_cast<std::size_t>(row_stride(image.format, image.width));
    frame.has_alpha = image.has_alpha ? 1 : 0;
    if (image.format == pixel_format::indexes) {
        frame.palette = image.palette.data();
        // The palette holds RGB triples, so its entry count is the byte count divided by 3.
        frame.palette_size = static_cast<std::int32_t>(image.palette.size() / 3);
    }
    frame.aspect_x = picture.aspect_x;
    frame.aspect_y = picture.aspect_y;
    if (c.transparent_index >= 0) {
        // Indexed output uses the picture's base palette; other layouts take the colour the cycle
        // gives that register at time t.
        const palette_table colours =
            image.format == pixel_format::indexes ? c.image.palette : cycle_palette_at(c, t);
        const rgb& k = colours[static_cast<std::size_t>(c.transparent_index)];
        frame.has_transparent_colour = 1;
        frame.transparent_index = c.transparent_index;
        frame.transparent_rgb[0] = clamp_component(k.r);
        frame.transparent_rgb[1] = clamp_component(k.g);
        frame.transparent_rgb[2] = clamp_component(k.b);
    }
    if (!d.cycling.mask.empty()) frame.mask = d.cycling.mask.data();
    frame.fault = CELFLIP_OK;
}

// Only bad_alloc and length_error become CELFLIP_OUT_OF_MEMORY; any other exception passes through
// to the caller.
template <class Work> celflip_status guarded(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return CELFLIP_OUT_OF_MEMORY;
}

} // namespace

// Flattens every range's cells into one array, with each range pointing at its own slice. Counting
// all cells first means the array is assigned once, so slice pointers taken during the loop never
// move.
void describe_ranges(const run_state& state, api_cycle_state& cycling, celflip_description& out) {
    const std::vector<colour_range> ranges = picture_ranges(state);
    const bytes input = state.walk.input;
    std::size_t cells = 0;
    for (const colour_range& r : ranges) cells += r.cells.size();
    cycling.ranges.assign(ranges.size(), celflip_range{});
    cycling.cells.assign(cells, celflip_range_cell{});
    std::size_t next_cell = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const colour_range& r = ranges[i];
        celflip_range& o = cycling.ranges[i];
        // Exactly four bytes are copied, with no terminator.
        std::memcpy(o.chunk, chunk_name(r.kind), 4);
        // Relies on state.ranges.held matching ranges index for index.
        const bytes data = state.ranges.held[i].second;
        // The payload's position in the input, minus the chunk header size, gives the offset at
        // which the chunk itself starts.
        o.offset = static_cast<std::uint64_t>(data.data() - input.data()) - chunk_header_bytes;
        o.state = state_name(r.state);
        o.why_ignored = r.why_ignored;
        o.direction = turn_name(r.turn);
        o.low = r.low;
        o.high = r.high;
        o.step_num = r.step.num;
        o.step_den = r.step.den;
        o.rate = r.rate;
        o.flags = r.flags;
        o.ccrt_direction = r.direction;
        o.seconds = r.seconds;
        o.microseconds = r.microseconds;
        o.cell_count = r.cells.size();
        o.cells = r.cells.empty() ? nullptr : cycling.cells.data() + next_cell;
        for (const range_cell& cell : r.cells) {
            celflip_range_cell& oc = cycling.cells[next_cell++];
            oc.cell = cell.number;
            // A fixed cell has register -1 and carries its own colour in rgb.
            oc.reg = cell.fixed ? -1 : cell.reg;
            if (cell.fixed) std::copy(cell.colour.begin(), cell.colour.end(), oc.rgb);
        }
    }
    out.range_count = cycling.ranges.size();
    out.ranges = cycling.ranges.data();
    out.ranges_left_out = state.ranges.left_out;
}

} // namespace celflip

extern "C" {

// Defaults: the NTSC clock, speed 1/1 and the default frame cap.
void celflip_cycle_options_init(celflip_cycle_options* options) {
    if (!options) return;
    *options = celflip_cycle_options{};
    options->clock_hz = celflip::ntsc_cycle_clock;
    options->speed_num = options->speed_den = 1;
    options->max_frames = celflip::default_cycle_frames;
}

celflip_status celflip_cycle_plan(celflip_decoder* decoder, const celflip_cycle_options* options,
                                  const celflip_cycle** cycle) {
    // Cleared first so *cycle is null on every failure path.
    if (cycle) *cycle = nullptr;
    // Planning needs a conversion that has finished.
    if (!decoder || !cycle || !decoder->conversion.finished) return CELFLIP_INVALID_ARGUMENT;
    celflip_cycle_options chosen;
    celflip_cycle_options_init(&chosen);
    // The caller's struct replaces the defaults as a whole.
    if (options) chosen = *options;
    if (!celflip::valid_options(chosen)) return CELFLIP_INVALID_ARGUMENT;
    const celflip_status status = celflip::guarded([&] { return celflip::plan(*decoder, chosen); });
    if (status != CELFLIP_OK) {
        // Dropping the cycle makes later palette and frame calls return CELFLIP_INVALID_ARGUMENT
        // rather than read a half-filled plan.
        decoder->cycling.cycle.reset();
        return status;
    }
    *cycle = &decoder->cycling.record;
    return CELFLIP_OK;
}

celflip_status celflip_cycle_palette_at(celflip_decoder* decoder, uint64_t t_num, uint64_t t_den,
                                        uint8_t* palette, uint8_t* registers) {
    // A zero denominator is rejected before make_fraction sees it.
    if (!decoder || !decoder->cycling.cycle || !palette || t_den == 0)
        return CELFLIP_INVALID_ARGUMENT;
    const celflip::picture_cycle& c = *decoder->cycling.cycle;
    const celflip::fraction t = celflip::make_fraction(t_num, t_den);
    const celflip::palette_table colours = celflip::cycle_palette_at(c, t);
    // Writes three bytes per entry the cycle returns; the buffer must hold them all, and registers
    // likewise receives every entry of the map.
    for (std::size_t r = 0; r < colours.size(); ++r) {
        palette[3 * r] = celflip::clamp_component(colours[r].r);
        palette[3 * r + 1] = celflip::clamp_component(colours[r].g);
        palette[3 * r + 2] = celflip::clamp_component(colours[r].b);
    }
    if (registers) {
        const celflip::register_map map = celflip::cycle_register_map_at(c, t);
        std::copy(map.begin(), map.end(), registers);
    }
    return CELFLIP_OK;
}

celflip_status celflip_cycle_frame_at(celflip_decoder* decoder, uint64_t t_num, uint64_t t_den,
                                      celflip_pixel_format format, celflip_frame* frame) {
    celflip::pixel_format layout = celflip::pixel_format::rgb;
    if (!decoder || !decoder->cycling.cycle || !frame || t_den == 0 ||
        !celflip::layout_named(format, layout))
        return CELFLIP_INVALID_ARGUMENT;
    celflip::picture_cycle& c = *decoder->cycling.cycle;
    // A picture that cannot be drawn is refused before any drawing work is done.
    if (!c.drawable) return CELFLIP_UNSUPPORTED;
    return celflip::guarded([&] {
        const celflip::fraction t = celflip::make_fraction(t_num, t_den);
        const celflip::frame_image image = celflip::draw_cycle_frame(c, t, layout);
        // An image without a first row is reported as unsupported rather than handed out.
        if (!image.first_row) return CELFLIP_UNSUPPORTED;
        celflip::fill_frame(*decoder, image, t, *frame);
        return CELFLIP_OK;
    });
}

} // extern "C"
