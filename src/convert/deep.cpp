// The chunks of a DEEP picture: DGBL (display size, compression), DPEL (the
// elements of a pixel), DLOC (where the next DBOD goes), TVDC (the table of
// compression 5), DCHG (frame timing, not needed for still frames) and DBOD,
// the pixels, drawn straight into the pixel buffer.
#include "decode/deep.h"

#include "convert/handlers.h"
#include "iff/chunk_ids.h"

namespace celflip {

void handle_deep_header(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                        std::int64_t max_buffer_bytes, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    decode_status status;
    if (same_id(c.id, id_dgbl))
        status = read_dgbl(c.data, picture.deep);
    else if (same_id(c.id, id_dpel))
        status = read_dpel(c.data, picture.deep);
    else if (same_id(c.id, id_dloc))
        status = read_dloc(c.data, picture.deep);
    else if (same_id(c.id, id_tvdc))
        status = read_tvdc(c.data, picture.deep);
    report_status(faults, status, out);
    if (!same_id(c.id, id_dgbl) || !status.ok()) return;

    // The display size sets the picture's geometry; no planar buffers are used.
    const std::int32_t width = picture.deep.display_width, height = picture.deep.display_height;
    say(out, "--> Dimensions  : ", width, " x ", height);
    picture.image.width = width;
    picture.image.height = height;
    start_picture(picture, buffers);
    if (!within_limit(picture, faults, bmp_stride(width) * height, max_buffer_bytes, out)) return;
    // Made zero-filled at the next DBOD, so a run of DGBLs costs no more than its bytes.
    picture.stage = picture_stage::deep_pixels_due;
}

frame_outcome handle_dbod(run_state& state, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    picture_header& picture = state.picture;
    if (picture.stage == picture_stage::deep_pixels_due) {
        const std::int64_t pixel_bytes = bmp_stride(picture.image.width) * picture.image.height;
        state.buffers.pixels.assign(static_cast<std::size_t>(pixel_bytes), 0);
        picture.stage = picture_stage::deep_ready;
    }
    if (picture.stage != picture_stage::deep_ready || !picture.deep.have_globals) {
        say(out, "Malformed file:", c.id, "without a usable DGBL, frame", state.walk.frame_number,
            "not written");
        state.faults.note(decode_fault::malformed);
        return frame_outcome::no_image;
    }
    // The alpha, when the pixel has it, goes beside the pixel array: zero
    // (transparent) where no DBOD draws.
    big_vector& alpha = state.buffers.alpha;
    const auto pixel_count = static_cast<std::size_t>(picture.image.width) *
                             static_cast<std::size_t>(picture.image.height);
    if (picture.deep.alpha.depth == 0)
        alpha.clear();
    else if (alpha.size() != pixel_count)
        alpha.assign(pixel_count, 0);
    const decode_status status = decode_dbod(c.data, picture.deep, state.buffers.pixels, alpha);
    if (!report_status(state.faults, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

} // namespace celflip
