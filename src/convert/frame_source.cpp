// What a frame was drawn from, following the choices of draw() in
// convert.cpp and of cydraw: PBM pixels are palette indexes; ILBM and ACBM
// pictures of 1 to 8 planes that are not HAM6 or HAM8 are drawn through the
// palette (with a per-line palette, through a palette that changes by row);
// 32 and 64 planes carry alpha planes; DEEP may carry an alpha element. The
// pictures of the other families (Maya, CD-i, RGFX) say themselves whether
// they were drawn from palette indexes or have alpha.
#include "convert/frame_source.h"

#include "iff/chunk_ids.h"
#include "render/planar_values.h"

namespace celflip {
namespace {

constexpr std::int32_t max_palette_planes = 8;
constexpr std::int32_t ham6_planes = 6, ham8_planes = 8;
constexpr std::int32_t pbm_palette_size = 256;

// A PBM without CMAP shows index i as grey i.
constexpr palette_table grey_palette = [] {
    palette_table t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto v = static_cast<std::int32_t>(i);
        t[i] = {v, v, v};
    }
    return t;
}();

} // namespace

void describe_source(const run_state& state, frame_source& source) {
    source = frame_source{};
    const picture_header& picture = state.picture;
    const image_state& image = picture.image;
    const fourcc& form = state.walk.form_type;
    if (same_id(form, type_pbm)) {
        source.values = frame_source::values_kind::indexes;
        source.indexes = state.buffers.indexes;
        source.palette = picture.cmap_seen ? &image.palette : &grey_palette;
        source.palette_size = pbm_palette_size;
        return;
    }
    if (same_id(form, type_cimg) || same_id(form, type_imag) || same_id(form, type_rgfx)) {
        if (picture.family.indexed) {
            source.values = frame_source::values_kind::indexes;
            source.indexes = state.buffers.indexes;
            source.palette = &image.palette;
            source.palette_size = picture.family.palette_size;
        }
        if (picture.family.alpha) source.alpha = state.buffers.alpha;
        return;
    }
    if (same_id(form, type_deep)) {
        source.alpha = state.buffers.alpha;
        return;
    }
    if (same_id(form, type_rgbn) || same_id(form, type_rgb8)) return;
    const frame_buffers& buffers = state.buffers;
    source.planar = state.walk.parity == 0 ? bytes{buffers.front} : bytes{buffers.back};
    source.planes = image.planes;
    const bool ham = image.ham && (image.planes == ham6_planes || image.planes == ham8_planes);
    if (image.planes >= 1 && image.planes <= max_palette_planes && !ham) {
        source.values = frame_source::values_kind::planes;
        const bool line_palette = picture.lines_rank > 0 && picture.lines.height == image.height;
        if (!line_palette) {
            source.palette = &image.palette;
            source.palette_size = std::int32_t{1} << image.planes;
        }
    }
    source.alpha_planes = has_alpha_planes(image.planes);
}

} // namespace celflip
