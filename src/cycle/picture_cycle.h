#pragma once
// Colour cycling played: the cycle of the picture a conversion ended with,
// its loop and the frames of that loop, drawn at any time t. The command
// line's --cycle, the C API's cycle calls (and through them the page) take
// their frames from here; the rules of the ranges, the palette at a time and
// the loop are decode/colour_cycle.h's.
//
// Which pictures cycle: one picture (ILBM, ACBM or PBM) of palette colours,
// Extra-Half-Brite or HAM, without per-line palettes; an ANIM does not (no
// source says how cycling and an animation's own timeline combine), nor a
// file of several pictures. Its ranges are judged with the first picture's
// register count and read at the settings' clock and speed.
//
// How frames are drawn. Asked for palette indexes, a palette picture of at
// most 8 planes is drawn through the register map f_t with its own palette
// (frame pixel = f_t(value), EHB halves following their registers), so that
// one palette serves every frame of an animated PNG and only the pixels on
// moving registers change. That takes a picture whose still frame comes as
// indexes (no mask plane), whose moving ranges hold no DColor cell (their
// colours are in no register) and whose transparent colour, if any, is on no
// moving register (transparency follows the pixel value, not its colour).
// Every other picture, and every frame asked for in colours, is drawn in
// colours from the palette at t: HAM so (a base register changes whole
// rows), with its mask plane or transparent colour as the still frame has
// them. Frame 0 of the loop is the still picture, pixel for pixel.
#include <cstdint>
#include <vector>

#include "convert/run_state.h"
#include "core/exact_time.h"
#include "core/geometry.h"
#include "core/image.h"
#include "core/pixels.h"
#include "decode/colour_cycle.h"
#include "decode/colour_ranges.h"
#include "render/indexes.h"

namespace celflip {

struct cycle_settings {
    std::int32_t clock_hz = ntsc_cycle_clock; // 60, or 50 for PAL Amigas
    fraction time_scale{1, 1};                // every time multiplied by it: 1 / speed
    std::uint32_t frame_cap = default_cycle_frames;
};

// Why a picture does not cycle: fixed texts.
inline constexpr const char* still_no_picture = "no picture";
inline constexpr const char* still_animation = "an animation";
inline constexpr const char* still_several_pictures = "several pictures";
inline constexpr const char* still_no_range = "no range cycles";
inline constexpr const char* still_line_palettes = "per-line palettes";
inline constexpr const char* still_nothing_shown = "no pixel shows a colour its ranges turn";

struct picture_cycle {
    // Null when the picture cycles, else why it stays still (one of the
    // texts above).
    const char* still = still_no_picture;
    std::vector<colour_range> ranges; // at the settings' clock and speed, file order
    cycle_loop loop;
    std::vector<frame_delay> delays; // of the loop's frames, in APNG's 16-bit terms
    register_set moving;             // the registers whose pixels change
    // The picture: its geometry, its colours (CMAP, and the halves of EHB),
    // and how its still frame was drawn.
    bool drawable = false; // held here: frames can be drawn at any t
    picture_geometry geometry;
    image_state image;
    bool half_brite = false;
    bool chunky = false;    // PBM: `values` are the picture; else `planar`
    bool indexable = false; // the still frame came as indexes
    bool has_alpha = false; // a mask plane or a transparent colour
    std::int32_t palette_size = 0;
    std::int32_t transparent_index = -1;
    std::vector<std::uint8_t> values; // a pixel value a pixel, rows top-down (not true colour)
    std::vector<std::uint8_t> planar; // planar pictures
    std::vector<std::uint8_t> mask;   // the mask plane's rows, for masking 1
    // Whether indexes asked for come as indexes (see the note above).
    bool indexed = false;
    // The frame last drawn, and the palette of an indexed one.
    std::vector<std::uint8_t> pixels;
    packed_palette packed{};

    bool moves() const { return still == nullptr && loop.moves(); }
};

// The cycle of the picture the conversion has made: call once its frames
// are all out (the ranges may follow the BODY in an ANIM's first FORM).
picture_cycle plan_picture_cycle(const run_state& state, const cycle_settings& settings);

// The colours of the 256 registers at t (the CMAP before any range, with
// EHB's halves): decode/colour_cycle.h's palette_at for the picture.
palette_table cycle_palette_at(const picture_cycle& cycle, const fraction& t);

// f_t for the picture: register r shows the still colour of map[r]. Only
// meaningful when `indexed`; the identity otherwise.
register_map cycle_register_map_at(const picture_cycle& cycle, const fraction& t);

// Draws the frame at t, in `requested` (indexes come as indexes when
// `indexed`, else as rgb, or rgba with alpha). The image points into
// cycle.pixels (and cycle.packed) until the next drawing; an empty image
// (no pixels) when the picture is not drawable.
frame_image draw_cycle_frame(picture_cycle& cycle, const fraction& t, pixel_format requested);

} // namespace celflip
