// ANHD, the animation frame header (40 bytes): operation (the delta method),
// mask, w, h, x, y, absolute time, relative time in 1/60 s, interleave, pad,
// option bits and reserved bytes. The latest ANHD decides how the next DLTA
// is decoded.
#include "convert/faults.h"
#include "convert/frame.h"
#include "convert/handlers.h"
#include "convert/picture.h"
#include "iff/formats.h"

namespace celflip {
namespace {} // namespace

void handle_anhd(frame_header& anhd, fault_record& faults, const chunk& c, report& out) {
    report_cut_short(faults, c, out);
    const int operation = u8_at(c.data, anhd_at_operation);
    const std::int32_t reltime = as_signed32(be32_at(c.data, anhd_at_reltime));
    const std::int32_t frame_rate = reltime == 0 ? 0 : jiffies_per_second / reltime;
    anhd.jiffies = reltime;
    anhd.delta_method = operation;
    anhd.interleave = u8_at(c.data, anhd_at_interleave);
    anhd.delta_bits = be32_at(c.data, anhd_at_bits);
    say(out, "Frame animation header ", c.size);
    say(out, "--> Compression  : ", operation);
    say(out, "--> Jiffies  : ", reltime);
    say(out, "--> FPS  : ", frame_rate);
}

} // namespace celflip
