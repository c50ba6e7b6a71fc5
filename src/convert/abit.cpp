// ABIT, the picture data of an ACBM: each plane stored whole, plane after
// plane, never compressed. It is rearranged into the interleaved planar
// buffer and then drawn like a BODY.
#include <algorithm>

#include "convert/faults.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "decode/acbm.h"

namespace celflip {

frame_outcome handle_abit(run_state& state, const chunk& c, report& out) {
    say(out, "Loading ABIT");
    say(out, "--> Size  : ", c.size);
    report_cut_short(state.faults, c, out);
    if (!buffers_for_picture(state, c, out)) return frame_outcome::no_image;
    frame_buffers& buffers = state.buffers;
    const decode_status status = decode_abit(c.data, state.picture.geometry, buffers.front);
    if (!report_data_status(state.faults, status, c.cut_short(), out))
        return frame_outcome::no_image;
    if (state.walk.anim)
        std::copy(buffers.front.begin(), buffers.front.end(), buffers.back.begin());
    return frame_outcome::draw;
}

} // namespace celflip
