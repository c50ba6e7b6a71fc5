// The frame loop: walk the chunks until a frame is complete, draw it, write
// it, and go on while the outer FORM is an ANIM whose nested FORMs have not
// yet accounted for its whole size.
#include "convert/convert.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "iff/chunk_ids.h"
#include "convert/handlers.h"
#include "convert/walk.h"
#include "render/cydraw.h"
#include "render/deep_planes.h"

namespace celflip {
namespace {

constexpr std::size_t outer_header_bytes = 12;
constexpr std::int32_t half_brite_planes = 6;

// The picture forms beyond ILBM that are drawn, as the report names them.
const char* variant_description(const fourcc& type) {
    if (same_id(type, type_pbm)) return "(PBM, one byte a pixel)";
    if (same_id(type, type_acbm)) return "(ACBM, planes stored whole)";
    if (same_id(type, type_rgbn)) return "(RGBN, 12-bit run-length pixels)";
    if (same_id(type, type_rgb8)) return "(RGB8, 24-bit run-length pixels)";
    if (same_id(type, type_deep)) return "(DEEP, chunky true colour)";
    return nullptr;
}

// IDs that open an IFF file: a FORM, LIST or CAT, or a Maya FOR4 or FOR8.
bool is_group(const fourcc& id) {
    for (const fourcc& group : {id_form, id_list, id_cat, id_for4, id_for8})
        if (same_id(id, group)) return true;
    return false;
}

enum class read_result { ok, failed, too_long };

// Reads a whole file of at most `limit` bytes. A regular file is read straight
// into a buffer of its size, not zeroed first; whatever follows (a file that
// grew, a pipe) is read in blocks.
read_result read_file(const std::string& path, std::int64_t limit, big_unset_vector& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return read_result::failed;
    struct stat st {};
    read_result result = read_result::ok;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (st.st_size > limit)
            result = read_result::too_long;
        else
            data.resize(static_cast<std::size_t>(st.st_size));
    }
    std::size_t got = 0;
    while (result == read_result::ok && got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = read_result::failed;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const bool more = result == read_result::ok && got == data.size();
    data.resize(got);
    std::uint8_t block[1 << 16];
    while (more && result == read_result::ok) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = read_result::failed;
        if (n <= 0) break;
        if (static_cast<std::int64_t>(data.size()) + n > limit)
            result = read_result::too_long;
        else
            data.insert(data.end(), block, block + n);
    }
    ::close(fd);
    return result;
}

bool same_rendering(const image_state& a, const image_state& b) {
    const auto same_rgb = [](const rgb& x, const rgb& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b;
    };
    return a.width == b.width && a.height == b.height && a.planes == b.planes && a.ham == b.ham &&
           std::equal(a.palette.begin(), a.palette.end(), b.palette.begin(), same_rgb);
}

// Draws a planar frame through cydraw. In an animation without per-line
// palettes the planar buffer drawn is kept, and a later frame with the same
// geometry, mode and palette only redraws what differs from it.
void draw_planar(driver_state& state, const render_extras& extras) {
    const image_state& image = state.image;
    const bytes planar = state.planar_for_parity();
    const mutable_bytes pixels = state.frame.pixels();
    const bool keep = state.anim && extras.lines == nullptr;
    if (keep && !state.shown.empty() && same_rendering(image, state.shown_image) &&
        cydraw_changes(planar, state.shown, pixels, image.width, image.height, image.planes, image))
        return;
    state.shown.clear();
    if (cydraw(planar, pixels, image.width, image.height, image.planes, image, extras) && keep) {
        state.shown.assign(planar.begin(), planar.end());
        state.shown_image = image;
    }
}

// Draws the planar buffer of this frame into the pixel buffer.
void draw(driver_state& state, report& out) {
    const image_state& image = state.image;
    if (image.planes >= true_colour_wide_planes && image.planes <= true_colour_max_planes) {
        state.shown.clear();
        report_status(state,
                      render_true_colour(state.planar_for_parity(), image.width, image.height,
                                         image.planes, state.frame.pixels()),
                      out);
        return;
    }
    render_extras extras;
    if (state.lines_rank > 0 && state.lines.height == image.height) extras.lines = &state.lines;
    extras.half_brite = state.ehb && !image.ham && image.planes == half_brite_planes;
    draw_planar(state, extras);
}

void save(driver_state& state, std::string_view path, const convert_options& options, report& out) {
    const image_state& image = state.image;
    if (!save_bmp(state.bmp, image.width, image.height, state.frame,
                  output_name(path, state.frame_number), options.sink, out))
        state.failed = true;
}

} // namespace

std::string output_name(std::string_view path, std::int32_t frame_number) {
    const std::size_t slash = path.rfind('/');
    const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = path.find('.', base + 1); // a leading "." does not count
    std::string name{dot == std::string_view::npos ? path : path.substr(0, dot)};
    name += std::to_string(frame_number);
    name += ".bmp";
    return name;
}

int convert_bytes(bytes input, std::string_view path, const convert_options& options, report& out) {
    driver_state state;
    state.input = input;
    state.max_buffer_bytes = options.max_buffer_bytes;

    const bytes header = input.first(std::min(input.size(), outer_header_bytes));
    state.position = header.size();
    state.form_size = as_signed32(be32_at(header, 4));
    fourcc id{}, type{};
    for (int i = 0; i < 4; ++i) {
        id.c[i] = static_cast<char>(u8_at(header, i));
        type.c[i] = static_cast<char>(u8_at(header, 8 + i));
    }
    say(out, "Chunk ID", type);
    bool picture_form = true;
    if (same_id(type, type_anim)) {
        say(out, "Animation");
        state.anim = true;
    } else if (same_id(type, type_ilbm)) {
        say(out, "Image");
    } else if (const char* kind = variant_description(type)) {
        say(out, "Image", kind);
    } else {
        picture_form = false;
    }
    state.form_type = type;
    if (header.size() < outer_header_bytes) {
        say(out, "Input ended early: file header cut short");
        state.failed = true;
    }

    int frames = 0, pictures = 0;
    for (;;) {
        const walk_result turn = walk_chunks(state, out);
        if (turn.frame != frame_outcome::none) ++frames;
        if (turn.frame == frame_outcome::draw || turn.frame == frame_outcome::drawn) ++pictures;
        if (turn.frame == frame_outcome::draw) draw(state, out);
        if (turn.frame == frame_outcome::drawn) state.shown.clear(); // drawn by its decoder
        if (turn.frame == frame_outcome::draw || turn.frame == frame_outcome::drawn)
            save(state, path, options, out);
        if (turn.stop || turn.frame == frame_outcome::none) break;
        if (!(state.form_position < state.form_size && state.anim)) break;
        ++state.frame_number;
        state.parity ^= 1;
    }
    // A file of another form (sound, another family of pictures) did not
    // end early: say what it is. Its BODY, if any, is not a picture's.
    if (pictures == 0 && !picture_form && is_group(id) && header.size() == outer_header_bytes) {
        say(out, "No picture found:", id, type, "is not a picture form Celflip reads");
        state.failed = true;
    } else if (frames == 0) {
        say(out, "Input ended early: no frame found");
        state.failed = true;
    }
    say(out, "Finished IFF conversion!");
    return state.failed ? exit_failed : exit_ok;
}

int convert_file(const std::string& path, const convert_options& options, report& out) {
    big_unset_vector data;
    const read_result read = read_file(path, options.max_input_bytes, data);
    if (read == read_result::failed) {
        say(out, "Could not open the file...");
        return exit_failed;
    }
    if (read == read_result::too_long) {
        say(out, "Unsupported input: longer than", options.max_input_bytes, "bytes");
        return exit_failed;
    }
    return convert_bytes(data, path, options, out);
}

} // namespace celflip
