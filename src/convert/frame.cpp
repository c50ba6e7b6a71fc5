// The frame: its layout, its buffer and the drawing of planar pictures. The
// decoders of the other forms draw into the same buffer through the target
// prepare_frame gives them.
#include "convert/frame.h"

#include <algorithm>

#include "iff/formats.h"
#include "render/cydraw.h"

namespace celflip {
namespace {

constexpr std::int32_t half_brite_planes = 6;
constexpr std::int32_t half_brite_base = 32, half_brite_base_bits = 5;
constexpr std::int32_t ham6_data_bits = 4, ham8_data_bits = 6;
constexpr std::uint8_t opaque = 0xFF, transparent = 0x00;

bool same_rendering(const image_state& a, const image_state& b) {
    const auto same_rgb = [](const rgb& x, const rgb& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b;
    };
    return a.width == b.width && a.height == b.height && a.planes == b.planes && a.ham == b.ham &&
           std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(), same_rgb);
}

bool colour_layout(pixel_format f) {
    return f != pixel_format::indexes;
}

// Carries the colours of a frame over into another colour layout of the same
// geometry; alpha, where the new layout has it, is `alpha`.
void carry_colours(bytes from, pixel_format from_layout, const picture_geometry& g,
                   const pixel_target& to, std::uint8_t alpha) {
    const bool bgr = from_layout == pixel_format::bgr;
    const std::size_t n = bytes_a_pixel(from_layout);
    const std::int64_t stride = row_stride(from_layout, g.width);
    for (std::int64_t y = 0; y < g.height; ++y) {
        const std::uint8_t* p = from.data() + (bgr ? g.height - 1 - y : y) * stride;
        for (std::int64_t x = 0; x < g.width; ++x, p += n) {
            to.put(x, y, p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]);
            to.put_alpha(x, y, alpha);
        }
    }
}

// Whether a planar picture is drawn in greys: 1 to 8 planes, no colour map.
bool drawn_in_greys(const picture_header& picture) {
    const std::int32_t planes = picture.geometry.planes;
    return !picture.cmap_seen && planes >= 1 && planes <= max_palette_planes;
}

// The grey ramp of n bits in entries 0 to 2^n - 1: value v is grey
// v * 255 / (2^n - 1), rounded down.
void grey_ramp(palette_table& palette, int bits) {
    const std::int32_t top = (std::int32_t{1} << bits) - 1;
    for (std::int32_t v = 0; v <= top; ++v) {
        const std::int32_t grey = v * 255 / top;
        palette[static_cast<std::size_t>(v)] = {grey, grey, grey};
    }
}

// The palette of a picture without a colour map: a ramp over its plane
// count; in HAM over the data bits, which give the base colours; in
// Extra-Half-Brite over the 32 base colours, with their halves above them.
void fill_greys(const picture_header& picture, palette_table& palette) {
    palette = palette_table{};
    const std::int32_t planes = picture.geometry.planes;
    switch (planar_mode_of(picture.image.ham, planes)) {
    case planar_mode::ham6:
        return grey_ramp(palette, ham6_data_bits);
    case planar_mode::ham8:
        return grey_ramp(palette, ham8_data_bits);
    case planar_mode::palette:
        break;
    case planar_mode::true_colour:
        return;
    }
    if (!picture.ehb || planes != half_brite_planes) return grey_ramp(palette, planes);
    grey_ramp(palette, half_brite_base_bits);
    for (std::int32_t j = 0; j < half_brite_base; ++j) {
        const rgb& c = palette[static_cast<std::size_t>(j)];
        palette[static_cast<std::size_t>(half_brite_base + j)] = {c.r >> 1, c.g >> 1, c.b >> 1};
    }
}

// The picture state a planar frame is drawn with: the header's, or with its
// greys when it has no colour map (kept in the buffers).
const image_state& drawn_image(run_state& state) {
    const picture_header& picture = state.picture;
    if (!drawn_in_greys(picture)) return picture.image;
    image_state& greys = state.buffers.grey_image;
    greys = picture.image;
    fill_greys(picture, greys.palette);
    return greys;
}

} // namespace

pixel_format layout_for(pixel_format requested, const frame_kind& kind) {
    if (requested != pixel_format::indexes || kind.indexable) return requested;
    return kind.has_alpha ? pixel_format::rgba : pixel_format::rgb;
}

pixel_target prepare_frame(run_state& state, const picture_geometry& g, const frame_kind& kind) {
    frame_buffers& b = state.buffers;
    const pixel_format layout = layout_for(state.requested, kind);
    const auto size = static_cast<std::size_t>(frame_bytes(layout, g));
    const std::uint8_t alpha = kind.has_alpha ? transparent : opaque;
    const bool same_geometry =
        b.pixels.size() == static_cast<std::size_t>(frame_bytes(b.layout, b.geometry)) &&
        b.geometry.width == g.width && b.geometry.height == g.height && !b.pixels.empty();
    if (same_geometry && b.layout == layout && b.kind.has_alpha == kind.has_alpha) {
        b.kind = kind;
        return make_target(b.pixels, layout, g);
    }
    big_vector pixels(size, 0);
    const pixel_target target = make_target(pixels, layout, g);
    if (same_geometry && colour_layout(b.layout) && colour_layout(layout))
        carry_colours(b.pixels, b.layout, g, target, alpha);
    else if (layout == pixel_format::rgba && alpha != 0)
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = alpha;
    b.pixels.swap(pixels);
    b.layout = layout;
    b.geometry = g;
    b.kind = kind;
    b.shown.clear(); // the frame holds no drawing of planes yet
    return target;
}

frame_kind planar_frame_kind(run_state& state) {
    const picture_header& picture = state.picture;
    const image_state& image = drawn_image(state);
    const std::int32_t planes = picture.geometry.planes;
    const planar_mode mode = planar_mode_of(image.ham, planes);
    const bool values = mode == planar_mode::palette && planes >= 1 && planes <= max_palette_planes;
    const bool lines = picture.lines_rank > 0 && picture.lines.height == image.height;
    const bool mask = picture.masking == masking_has_mask && !state.buffers.mask.empty();
    frame_kind kind;
    if (values && picture.masking == masking_transparent_colour &&
        picture.transparent_colour >= 0 && picture.transparent_colour < (std::int32_t{1} << planes))
        kind.transparent_index = picture.transparent_colour;
    kind.has_alpha = mask || kind.transparent_index >= 0 ||
                     (mode == planar_mode::true_colour && has_alpha_planes(planes));
    kind.indexable = values && !lines && !mask;
    kind.palette = &image.palette;
    kind.palette_size = values ? std::int32_t{1} << planes : 0;
    return kind;
}

void draw_planar_frame(run_state& state, report& out) {
    picture_header& picture = state.picture;
    if (drawn_in_greys(picture) && !picture.greys_said) {
        say(out, "--> no colour map: drawn in greys");
        picture.greys_said = true;
    }
    const image_state& image = drawn_image(state);
    const picture_geometry& g = picture.geometry;
    frame_buffers& buffers = state.buffers;
    const frame_kind kind = planar_frame_kind(state);
    const pixel_target target = prepare_frame(state, g, kind);
    const bytes planar = buffers.current(state.walk.parity);
    render_extras extras;
    if (picture.lines_rank > 0 && picture.lines.height == image.height)
        extras.lines = &picture.lines;
    extras.half_brite = picture.ehb && !image.ham && g.planes == half_brite_planes;
    if (picture.masking == masking_has_mask) extras.mask = buffers.mask;
    extras.transparent_index = kind.transparent_index;
    // In an animation without per-line palettes the planar buffer drawn is
    // kept, and a later frame with the same geometry, mode and palette only
    // redraws what differs from it.
    const bool keep = state.walk.anim && extras.lines == nullptr;
    if (keep && !buffers.shown.empty() && same_rendering(image, buffers.shown_image) &&
        cydraw_changes(planar, buffers.shown, g, image, extras, target))
        return;
    buffers.shown.clear();
    if (cydraw(planar, g, image, extras, target) && keep) {
        buffers.shown.assign(planar.begin(), planar.end());
        buffers.shown_image = image;
    }
}

void describe_frame(run_state& state, frame_view& frame) {
    const picture_header& picture = state.picture;
    frame_buffers& buffers = state.buffers;
    const picture_geometry& g = buffers.geometry;
    frame = frame_view{};
    frame.number = state.walk.frame_number;
    frame_image& image = frame.image;
    image.width = g.width;
    image.height = g.height;
    image.format = buffers.layout;
    image.storage = buffers.pixels;
    const pixel_target rows = make_target(buffers.pixels, buffers.layout, g);
    image.first_row = rows.first_row;
    image.stride = rows.stride;
    image.has_alpha = buffers.kind.has_alpha;
    if (buffers.layout == pixel_format::indexes && buffers.kind.palette) {
        pack_palette(*buffers.kind.palette, buffers.palette);
        image.palette = bytes{buffers.palette}.first(
            static_cast<std::size_t>(3 * std::clamp(buffers.kind.palette_size, 1, 256)));
        image.transparent_index = buffers.kind.transparent_index;
    }
    frame.jiffies = state.anhd.jiffies;
    frame.aspect_x = picture.aspect_x;
    frame.aspect_y = picture.aspect_y;
    frame.masking = picture.masking;
    frame.transparent_colour = picture.transparent_colour;
    const auto index = static_cast<std::size_t>(picture.transparent_colour);
    const palette_table& palette =
        buffers.kind.palette ? *buffers.kind.palette : picture.image.palette;
    frame.transparent_rgb = index < palette.size() ? palette[index] : rgb{};
    if (picture.masking == masking_has_mask) frame.mask = buffers.mask;
    frame.fault = state.faults.frame_worst;
}

} // namespace celflip
