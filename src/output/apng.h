#pragma once
// Animated PNG: frames added one at a time, each stored as the rectangle that
// changed since the frame before (dispose "none", blend "source", so that the
// picture shown after every frame equals that frame), compressed by libpng
// and framed here with acTL, fcTL and fdAT. The file is put together at the
// end, when the number of frames and the time of the last one are known.
// The compression method is chosen on the first frame and kept for all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exact_time.h"
#include "output/png.h"

namespace celflip {

struct pixel_rectangle {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// The smallest rectangle that holds every pixel differing between two
// pictures of the same geometry (rows `stride` bytes apart, `pixel_bytes`
// bytes a pixel); width and height 0 when they are equal.
pixel_rectangle changed_rectangle(const std::uint8_t* before, const std::uint8_t* after,
                                  std::int32_t width, std::int32_t height, std::size_t pixel_bytes,
                                  std::size_t stride);

// finish() without a frame added.
inline constexpr char apng_no_frame[] = "no frame";

class apng_encoder {
  public:
    // How the frames are stored: as the first frame comes (indexed, RGB or
    // RGBA; every later frame must then come the same way, with the same
    // palette), or every frame as RGBA, which takes any frame.
    enum class layout { as_first, rgba };
    enum class outcome {
        added,
        other_layout, // cannot join the frames of layout as_first: start again with rgba
        other_size,   // not the size of the first frame: left out
        failed,       // not encoded (the reason is given): left out
    };

    explicit apng_encoder(layout chosen);

    // Adds the next frame, whose ANHD time is `jiffies` (1/60 s, the wait
    // before it shows; 0 for as fast as possible). The metadata of the first
    // frame goes into the file.
    outcome add(const frame_image& picture, const png_metadata& metadata, std::int32_t jiffies,
                write_status& status);
    // Adds the next frame, which shows for exactly `shown_for` (the frames
    // of a colour cycle; an animation's frames are added one way or the
    // other, not both).
    outcome add(const frame_image& picture, const png_metadata& metadata,
                const frame_delay& shown_for, write_status& status);

    std::int32_t frames() const { return static_cast<std::int32_t>(parts_.size()); }

    // Whether the last two frames repeat the first two, pixel for pixel, after
    // at least two others: the loop frames Amiga paint programs add.
    bool ends_with_loop_frames() const;

    // The file: with one frame a plain PNG; with more an APNG that loops
    // forever, leaving out the loop frames when `drop_loop_frames` and
    // there are some. Frame k shows for the time of frame k + 1 (the last
    // for its own); a time of 0 shows for 1 / zero_time_fps s; a frame added
    // with its own delay, for that. Every time of the animation's frames is
    // multiplied by `time_scale` (1 / a speed): then the delays are exact
    // where APNG's 16-bit terms hold them, else aimed at each frame's exact
    // end (core/exact_time.h), never drifting.
    write_status finish(std::int32_t zero_time_fps, bool drop_loop_frames,
                        std::vector<std::uint8_t>& file,
                        const fraction& time_scale = fraction{1, 1}) const;

  private:
    outcome add_frame(const frame_image& picture, const png_metadata& metadata,
                      std::int32_t jiffies, write_status& status);
    void assemble(std::int32_t zero_time_fps, bool drop_loop_frames, const fraction& time_scale,
                  std::vector<std::uint8_t>& file) const;
    std::vector<frame_delay> delays(std::size_t kept, std::int32_t zero_time_fps,
                                    const fraction& time_scale) const;

    struct part {
        pixel_rectangle area;
        std::int32_t jiffies = 0;
        std::vector<std::uint8_t> data; // the zlib stream of the rectangle's rows
        bool repeats_first = false, repeats_second = false;
        bool own_delay = false; // shows for `delay`, not for the next frame's jiffies
        frame_delay delay{};
    };

    bool same_layout(const frame_image& picture) const;
    void store(const frame_image& picture, std::vector<std::uint8_t>& canvas) const;
    frame_image area_picture(const pixel_rectangle& area) const;
    png_encoding encoding() const;

    layout layout_;
    png_method method_ = png_method::deflate; // chosen on the first frame
    png_colour colour_ = png_colour::rgb;
    std::size_t pixel_bytes_ = 0;
    std::int32_t width_ = 0, height_ = 0;
    std::vector<std::uint8_t> palette_;
    std::int32_t transparent_index_ = -1;
    std::vector<std::uint8_t> first_file_; // frame 0 as a whole PNG file, with metadata
    std::vector<std::uint8_t> current_, previous_, first_, second_; // canvases
    std::vector<part> parts_;
    png_memory memory_;
};

} // namespace celflip
