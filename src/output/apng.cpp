// Animated PNG. The first frame is a whole PNG file made by the PNG encoder,
// with the metadata; each later frame is the rectangle that changed, encoded
// as a PNG of its own, of which only the zlib stream of its IDAT chunks is kept.
// finish() puts the first file's chunks, acTL, an fcTL before each frame and
// the later frames' streams in fdAT chunks together.
#include "output/apng.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "output/png_chunks.h"

namespace celflip {
namespace {

// ANHD times count sixtieths of a second.
constexpr std::int32_t jiffies_a_second = 60;
constexpr std::int32_t longest_delay = 0xFFFF; // fcTL numerator and denominator are 16-bit
// Each frame leaves the canvas as it is when the next one comes (dispose none), and its pixels,
// alpha included, replace the area's pixels instead of being blended over them (blend source).
constexpr std::uint8_t dispose_none = 0, blend_source = 0;
// An acTL play count of 0 repeats the animation without end.
constexpr std::uint32_t play_forever = 0;
constexpr std::uint8_t opaque = 0xFF, transparent = 0x00;
constexpr std::size_t rgb_bytes = 3, rgba_bytes = 4;

// The switch covers every enumerator; the final return is reached only by a value outside the
// enumeration.
std::size_t bytes_a_pixel(png_colour colour) {
    switch (colour) {
    case png_colour::indexed:
        return 1;
    case png_colour::rgb:
        return rgb_bytes;
    case png_colour::rgba:
        return rgba_bytes;
    }
    return rgba_bytes;
}

// The zlib stream of a PNG file: the data of its IDAT chunks, in order.
std::vector<std::uint8_t> image_data(bytes file) {
    std::vector<std::uint8_t> out;
    for (const png_chunk& c : png_chunks(file))
        if (c.type == "IDAT") out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

// An ANHD time as it stands: jiffies / 60 s, or 1 / zero_time_fps s for 0.
frame_delay anhd_delay(std::int32_t jiffies, std::int32_t zero_time_fps) {
    // For example, 6 jiffies give 6/60 s, and 100000 jiffies are clamped to 65535/60 s. A zero or
    // negative time with zero_time_fps 25 gives 1/25 s; the clamp keeps the denominator between 1
    // and 65535.
    if (jiffies > 0)
        return {static_cast<std::uint16_t>(std::min(jiffies, longest_delay)),
                static_cast<std::uint16_t>(jiffies_a_second)};
    return {1, static_cast<std::uint16_t>(std::clamp(zero_time_fps, 1, longest_delay))};
}

// The fields run sequence, width, height, x and y offset, delay numerator and denominator, dispose
// and blend; the sequence numbers are shared with the fdAT chunks.
void append_fctl(std::vector<std::uint8_t>& file, std::uint32_t sequence,
                 const pixel_rectangle& area, const frame_delay& delay) {
    std::vector<std::uint8_t> data;
    put_be32(data, sequence);
    put_be32(data, static_cast<std::uint32_t>(area.width));
    put_be32(data, static_cast<std::uint32_t>(area.height));
    put_be32(data, static_cast<std::uint32_t>(area.x));
    put_be32(data, static_cast<std::uint32_t>(area.y));
    put_be16(data, delay.num);
    put_be16(data, delay.den);
    data.push_back(dispose_none);
    data.push_back(blend_source);
    append_png_chunk(file, "fcTL", data);
}

} // namespace

// Trims identical rows from the top and then from the bottom, then trims identical leading and
// trailing bytes over the rows left, and widens those byte bounds to whole pixels.
pixel_rectangle changed_rectangle(const std::uint8_t* before, const std::uint8_t* after,
                                  std::int32_t width, std::int32_t height, std::size_t pixel_bytes,
                                  std::size_t stride) {
    const std::size_t row = static_cast<std::size_t>(width) * pixel_bytes;
    const auto row_at = [&](const std::uint8_t* p, std::int32_t y) {
        return p + static_cast<std::size_t>(y) * stride;
    };
    const auto same_row = [&](std::int32_t y) {
        return std::memcmp(row_at(before, y), row_at(after, y), row) == 0;
    };
    std::int32_t top = 0;
    while (top < height && same_row(top)) ++top;
    // Identical pictures give an all-zero rectangle; add_frame tests its width for 0.
    if (top == height) return {};
    std::int32_t bottom = height - 1;
    while (bottom > top && same_row(bottom)) --bottom;
    // The first differing byte and one past the last, over the rows between.
    std::size_t left = row, right = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        const std::uint8_t* a = row_at(before, y);
        const std::uint8_t* b = row_at(after, y);
        // `left` can only shrink and `right` only grow, so each row is scanned only as far as the
        // bounds found so far.
        std::size_t l = 0;
        while (l < left && a[l] == b[l]) ++l;
        left = l;
        std::size_t r = row;
        while (r > right && a[r - 1] == b[r - 1]) --r;
        right = r;
    }
    const auto x0 = static_cast<std::int32_t>(left / pixel_bytes);
    // For example, with 3 bytes a pixel, a first differing byte of 7 and a last of 10 (right 11)
    // give x0 = 2 and x1 = (11 + 2) / 3 = 4, a width of 2 pixels.
    const auto x1 = static_cast<std::int32_t>((right + pixel_bytes - 1) / pixel_bytes);
    return {x0, top, x1 - x0, bottom - top + 1};
}

apng_encoder::apng_encoder(layout chosen) : layout_(chosen) {}

// Whether a later picture fits the canvas layout fixed by the first one without loss: an RGBA
// canvas takes any picture, an RGB canvas takes RGB or indexed without a transparent index, and an
// indexed canvas needs the same palette and transparent index.
bool apng_encoder::same_layout(const frame_image& p) const {
    const png_colour colour = png_colour_of(p);
    switch (colour_) {
    case png_colour::rgba:
        return true;
    case png_colour::rgb: // an indexed picture without transparency has RGB pixels too
        return colour == png_colour::rgb ||
               (colour == png_colour::indexed && p.transparent_index < 0);
    case png_colour::indexed:
        return colour == png_colour::indexed && p.transparent_index == transparent_index_ &&
               std::equal(p.palette.begin(), p.palette.end(), palette_.begin(), palette_.end());
    }
    return false;
}

// Copies the picture into `canvas` in the layout of the animation.
void apng_encoder::store(const frame_image& p, std::vector<std::uint8_t>& canvas) const {
    const auto width = static_cast<std::size_t>(width_);
    const std::size_t row = width * pixel_bytes_;
    canvas.resize(row * static_cast<std::size_t>(height_));
    const png_colour colour = png_colour_of(p);
    const std::size_t in_bytes = bytes_a_pixel(p.format);
    const bool bgr = p.format == pixel_format::bgr;
    // Rows are copied unchanged only when colour model, pixel size and channel order all match;
    // otherwise each pixel is converted.
    const bool as_is = colour == colour_ && in_bytes == pixel_bytes_ && !bgr;
    const std::size_t red = bgr ? 2 : 0, blue = bgr ? 0 : 2;
    const std::size_t entries = p.palette.size() / 3;
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* src = p.row(y);
        std::uint8_t* dst = canvas.data() + static_cast<std::size_t>(y) * row;
        if (as_is) {
            std::memcpy(dst, src, row);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x, dst += pixel_bytes_) {
            std::uint8_t alpha = opaque;
            if (colour == png_colour::indexed) {
                const std::uint8_t index = src[x];
                for (std::size_t k = 0; k < rgb_bytes; ++k)
                    dst[k] = index < entries ? p.palette[3 * index + k] : 0;
                // A negative transparent_index never equals a byte, so such a picture stays
                // opaque.
                if (index == p.transparent_index) alpha = transparent;
            } else {
                const std::uint8_t* s = src + x * in_bytes;
                dst[0] = s[red];
                dst[1] = s[1];
                dst[2] = s[blue];
                if (colour == png_colour::rgba) alpha = s[3];
            }
            // Alpha is written only to a 4-byte canvas; an RGB canvas drops it.
            if (pixel_bytes_ == rgba_bytes) dst[3] = alpha;
        }
    }
}

frame_image apng_encoder::area_picture(const pixel_rectangle& area) const {
    frame_image p;
    p.width = area.width;
    p.height = area.height;
    p.format = colour_ == png_colour::indexed ? pixel_format::indexes
               : colour_ == png_colour::rgba  ? pixel_format::rgba
                                              : pixel_format::rgb;
    p.has_alpha = colour_ == png_colour::rgba;
    const std::size_t stride = static_cast<std::size_t>(width_) * pixel_bytes_;
    // The picture points into current_ at the area's top-left corner with the whole canvas's
    // stride, so it stays valid only until current_ is resized or swapped.
    p.first_row = current_.data() + static_cast<std::size_t>(area.y) * stride +
                  static_cast<std::size_t>(area.x) * pixel_bytes_;
    p.stride = static_cast<std::ptrdiff_t>(stride);
    p.palette = palette_;
    p.transparent_index = transparent_index_;
    return p;
}

// Palette indexes take a byte each even where fewer bits would do: ffmpeg
// (5.1) unpacks the rows of a frame of 1, 2 or 4 bits a pixel at the top left
// of the picture instead of at the frame's offset.
png_encoding apng_encoder::encoding() const {
    return {method_, true};
}

apng_encoder::outcome apng_encoder::add(const frame_image& picture, const png_metadata& metadata,
                                        std::int32_t jiffies, write_status& status) {
    try {
        // Allocation and length failures are turned into out_of_memory_status; any other exception
        // passes to the caller.
        return add_frame(picture, metadata, jiffies, status);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    status = out_of_memory_status;
    return outcome::failed;
}

apng_encoder::outcome apng_encoder::add(const frame_image& picture, const png_metadata& metadata,
                                        const frame_delay& shown_for, write_status& status) {
    // The frame is added with time 0 and then marked own_delay, so delays() uses shown_for instead
    // of the next frame's time.
    const outcome added = add(picture, metadata, 0, status);
    if (added == outcome::added) {
        parts_.back().own_delay = true;
        parts_.back().delay = shown_for;
    }
    return added;
}

apng_encoder::outcome apng_encoder::add_frame(const frame_image& picture,
                                              const png_metadata& metadata, std::int32_t jiffies,
                                              write_status& status) {
    status = write_ok;
    if (picture.width <= 0 || picture.height <= 0 || !picture.first_row) {
        status = {write_fault::bad_picture, png_empty_picture};
        return outcome::failed;
    }
    if (parts_.empty()) {
        // The first frame fixes colour model, size, palette and transparent index for the whole
        // animation; layout::rgba forces RGBA whatever the picture holds.
        colour_ = layout_ == layout::rgba ? png_colour::rgba : png_colour_of(picture);
        pixel_bytes_ = bytes_a_pixel(colour_);
        width_ = picture.width;
        height_ = picture.height;
        palette_.assign(picture.palette.begin(), picture.palette.end());
        transparent_index_ = picture.transparent_index;
        store(picture, current_);
        first_file_.clear();
        frame_image whole = area_picture({0, 0, width_, height_});
        status = encode_smallest_png(whole, metadata, first_file_, method_, &memory_, true);
        if (!status.ok()) return outcome::failed;
        // Kept so that a later frame that returns to the first picture can be recognised.
        first_ = current_;
        parts_.push_back({{0, 0, width_, height_}, jiffies, {}});
        // After the swap previous_ holds this frame; the old buffer in current_ is reused by the
        // next store(), which resizes it.
        previous_.swap(current_);
        return outcome::added;
    }
    // A picture of another size or layout is refused and changes no state.
    if (picture.width != width_ || picture.height != height_) return outcome::other_size;
    if (!same_layout(picture)) return outcome::other_layout;
    store(picture, current_);
    pixel_rectangle area =
        changed_rectangle(previous_.data(), current_.data(), width_, height_, pixel_bytes_,
                          static_cast<std::size_t>(width_) * pixel_bytes_);
    // An APNG frame cannot be empty, so an unchanged picture is sent as its top-left pixel, which
    // is the same as before.
    if (area.width == 0) area = {0, 0, 1, 1}; // nothing changed: one pixel, as it stands
    std::vector<std::uint8_t> file;
    // The frame is encoded without metadata, since only its zlib stream is kept.
    status = encode_png(area_picture(area), {}, encoding(), file, &memory_);
    if (!status.ok()) return outcome::failed;
    part next{area, jiffies, image_data(file)};
    // The second frame's canvas is stored; from the third frame on, each is compared with the
    // first and second pictures to detect a loop back to the start.
    if (parts_.size() == 1) {
        second_ = current_;
    } else {
        next.repeats_first = current_ == first_;
        next.repeats_second = current_ == second_;
    }
    parts_.push_back(std::move(next));
    previous_.swap(current_);
    return outcome::added;
}

bool apng_encoder::ends_with_loop_frames() const {
    const std::size_t n = parts_.size();
    // The last two frames must repeat the first two pictures, and there must be at least four
    // frames, so dropping two still leaves two.
    return n >= 4 && parts_[n - 2].repeats_first && parts_[n - 1].repeats_second;
}

write_status apng_encoder::finish(std::int32_t zero_time_fps, bool drop_loop_frames,
                                  std::vector<std::uint8_t>& file,
                                  const fraction& time_scale) const {
    file.clear();
    if (parts_.empty()) return {write_fault::bad_picture, apng_no_frame};
    try {
        assemble(zero_time_fps, drop_loop_frames, time_scale, file);
        return write_ok;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    file.clear();
    return out_of_memory_status;
}

// Each frame shows until the next one's time has passed (or for its own
// delay); scaled, the times become exact fractions and their delays follow
// the 16-bit rule over the frames' boundaries.
std::vector<frame_delay> apng_encoder::delays(std::size_t kept, std::int32_t zero_time_fps,
                                              const fraction& time_scale) const {
    std::vector<frame_delay> out;
    for (std::size_t k = 0; k < kept; ++k) {
        // An ANHD time belongs to the frame that follows it, so frame k shows for frame k+1's
        // time; the last frame uses its own.
        const std::size_t next = k + 1 < parts_.size() ? k + 1 : k;
        out.push_back(parts_[k].own_delay ? parts_[k].delay
                                          : anhd_delay(parts_[next].jiffies, zero_time_fps));
    }
    if (time_scale == fraction{1, 1}) return out;
    // The scaled delays are added into running boundaries from time 0; a product that cannot be
    // formed counts as delay_term_most seconds.
    std::vector<fraction> boundaries{fraction{}};
    for (const frame_delay& d : out) {
        const fraction scaled = multiply(make_fraction(d.num, d.den), time_scale)
                                    .value_or(fraction{delay_term_most, 1});
        boundaries.push_back(add_narrowed(boundaries.back(), scaled));
    }
    return sixteen_bit_delays(boundaries);
}

void apng_encoder::assemble(std::int32_t zero_time_fps, bool drop_loop_frames,
                            const fraction& time_scale, std::vector<std::uint8_t>& file) const {
    if (parts_.size() == 1) {
        // A single frame becomes the plain PNG file, with no acTL or fcTL.
        file = first_file_;
        return;
    }
    const std::size_t kept = parts_.size() - (drop_loop_frames && ends_with_loop_frames() ? 2 : 0);
    const std::vector<frame_delay> shown_for = delays(kept, zero_time_fps, time_scale);
    const std::vector<png_chunk> chunks = png_chunks(first_file_);
    file.assign(png_signature, png_signature + png_signature_bytes);
    std::size_t c = 0;
    // Chunks before the first IDAT (the header, palette and metadata) are copied first, since acTL
    // and the first fcTL must come before the image data.
    for (; c < chunks.size() && chunks[c].type != "IDAT"; ++c)
        file.insert(file.end(), chunks[c].whole.begin(), chunks[c].whole.end());
    std::vector<std::uint8_t> actl;
    put_be32(actl, static_cast<std::uint32_t>(kept));
    put_be32(actl, play_forever);
    append_png_chunk(file, "acTL", actl);
    std::uint32_t sequence = 0;
    // An fcTL before the IDATs makes the default image the animation's first frame, with sequence
    // number 0.
    append_fctl(file, sequence++, parts_[0].area, shown_for[0]);
    for (; c < chunks.size() && chunks[c].type == "IDAT"; ++c)
        file.insert(file.end(), chunks[c].whole.begin(), chunks[c].whole.end());
    // Each later frame takes two sequence numbers, fcTL then fdAT: frame 1 uses 1 and 2, frame 2
    // uses 3 and 4.
    for (std::size_t k = 1; k < kept; ++k) {
        append_fctl(file, sequence++, parts_[k].area, shown_for[k]);
        std::vector<std::uint8_t> number;
        put_be32(number, sequence++);
        // The fdAT data is the sequence number followed by the frame's zlib stream.
        append_png_chunk(file, "fdAT", number, parts_[k].data);
    }
    // Chunks after the IDATs are kept except IEND, which is written once at the very end.
    for (; c < chunks.size(); ++c)
        if (chunks[c].type != "IEND")
            file.insert(file.end(), chunks[c].whole.begin(), chunks[c].whole.end());
    append_png_chunk(file, "IEND", {});
}

} // namespace celflip
