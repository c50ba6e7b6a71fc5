// The chunks of a DEEP picture: DGBL (display size, compression), DPEL (the
// elements of a pixel), DLOC (where the next DBOD goes), TVDC (the table of
// compression 5), DCHG (frame timing, not needed for still frames) and DBOD,
// the pixels, drawn straight into the frame.
#include "decode/deep.h"

#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/chunk_ids.h"

namespace celflip {

void handle_deep_header(picture_header& picture, frame_buffers& buffers, fault_record& faults,
                        std::int64_t max_buffer_bytes, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(faults, c, out);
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
    // 16-bit sides are always in range.
    const picture_geometry g = make_geometry(width, height).value_or(picture_geometry{});
    if (!within_limit(picture, faults, g.bmp_bytes, max_buffer_bytes, out)) return;
    picture.geometry = g;
    // Made at the next DBOD, so a run of DGBLs costs no more than its bytes.
    picture.stage = picture_stage::deep_pixels_due;
}

frame_outcome handle_dbod(run_state& state, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(state.faults, c, out);
    picture_header& picture = state.picture;
    if (picture.stage == picture_stage::deep_pixels_due) picture.stage = picture_stage::deep_ready;
    if (picture.stage != picture_stage::deep_ready || !picture.deep.have_globals) {
        say_fault(state.faults, decode_fault::malformed, out, "Malformed file:", c.id,
                  "without a usable DGBL, frame", state.walk.frame_number, "not written");
        return frame_outcome::no_image;
    }
    // The frame is black where no DBOD draws, and transparent there when the
    // pixel has alpha; later DBODs draw over it.
    frame_kind kind;
    kind.has_alpha = picture.deep.alpha.depth != 0;
    const pixel_target target = prepare_frame(state, picture.geometry, kind);
    const decode_status status = decode_dbod(c.data, picture.deep, target);
    if (!report_data_status(state.faults, status, c.cut_short(), out))
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

} // namespace celflip
