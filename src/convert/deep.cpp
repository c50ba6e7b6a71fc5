// The chunks of a DEEP picture: DGBL (display size, compression), DPEL (the
// elements of a pixel), DLOC (where the next DBOD goes), TVDC (the table of
// compression 5), DCHG (frame timing, not needed for still frames) and DBOD,
// the pixels, drawn straight into the pixel buffer.
#include "decode/deep.h"

#include "iff/chunk_ids.h"
#include "convert/handlers.h"

namespace celflip {

void handle_deep_header(driver_state& state, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    decode_status status;
    if (same_id(c.id, id_dgbl))
        status = read_dgbl(c.data, state.deep);
    else if (same_id(c.id, id_dpel))
        status = read_dpel(c.data, state.deep);
    else if (same_id(c.id, id_dloc))
        status = read_dloc(c.data, state.deep);
    else if (same_id(c.id, id_tvdc))
        status = read_tvdc(c.data, state.deep);
    report_status(state, status, out);
    if (!same_id(c.id, id_dgbl) || !status.ok()) return;

    // The display size sets the picture's geometry; no planar buffers are used.
    const std::int32_t width = state.deep.display_width, height = state.deep.display_height;
    say(out, "--> Dimensions  : ", width, " x ", height);
    state.image.width = width;
    state.image.height = height;
    state.front.clear();
    state.back.clear();
    state.geometry_ok = false;
    state.buffers_ready = false;
    const std::int64_t pixel_bytes = bmp_stride(width) * height;
    state.frame.data.clear();
    state.deep_pixels_due = false;
    if (pixel_bytes > state.max_buffer_bytes) {
        say(out, "Unsupported picture size: a buffer would exceed", state.max_buffer_bytes,
            "bytes");
        state.failed = true;
        return;
    }
    // Made zero-filled at the next DBOD, so a run of DGBLs costs no more than its bytes.
    state.deep_pixels_due = true;
}

frame_outcome handle_dbod(driver_state& state, const chunk& c, report& out) {
    say(out, "Loading DEEP", c.id);
    say(out, "--> Size  : ", c.size);
    report_cut_short(c, out);
    if (state.deep_pixels_due) {
        const std::int64_t pixel_bytes = bmp_stride(state.image.width) * state.image.height;
        state.frame.data.assign(bmp_header_bytes + static_cast<std::size_t>(pixel_bytes), 0);
        state.deep_pixels_due = false;
    }
    if (state.frame.data.empty() || !state.deep.have_globals) {
        say(out, "Malformed file:", c.id, "without a usable DGBL, frame", state.frame_number,
            "not written");
        state.failed = true;
        return frame_outcome::no_image;
    }
    const decode_status status = decode_dbod(c.data, state.deep, state.frame.pixels());
    if (!report_status(state, status, out) && status.fault != decode_fault::ended_early)
        return frame_outcome::no_image;
    return frame_outcome::drawn;
}

} // namespace celflip
