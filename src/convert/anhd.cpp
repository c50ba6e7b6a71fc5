// ANHD, the animation frame header (40 bytes): operation (the delta method),
// mask, w, h, x, y, absolute time, relative time in 1/60 s, interleave, pad,
// option bits and reserved bytes. The latest ANHD decides how the next DLTA
// is decoded.
//
// Interleave 1 applies the delta to the previous frame; 0 and 2 to the frame
// two back, as Amiga players double-buffer. Some writers left the field as
// garbage (a VideoScape animation holds 49 in every ANHD): a value that
// cannot be meant is read as 0, and said once in the file.
#include "convert/faults.h"
#include "convert/handlers.h"
#include "iff/formats.h"

namespace celflip {

void handle_anhd(frame_header& anhd, fault_record& faults, const chunk& c, report& out) {
    report_cut_short(faults, c, out);
    const int operation = u8_at(c.data, anhd_at_operation);
    const std::int32_t reltime = as_signed32(be32_at(c.data, anhd_at_reltime));
    const std::int32_t frame_rate = reltime == 0 ? 0 : jiffies_per_second / reltime;
    const int interleave = u8_at(c.data, anhd_at_interleave);
    anhd.jiffies = reltime;
    anhd.delta_method = operation;
    anhd.interleave = interleave;
    anhd.delta_bits = be32_at(c.data, anhd_at_bits);
    say(out, "Frame animation header ", c.size);
    say(out, "--> Compression  : ", operation);
    say(out, "--> Jiffies  : ", reltime);
    say(out, "--> FPS  : ", frame_rate);
    if (interleave > interleave_two_frames_back) {
        anhd.interleave = interleave_default;
        if (!anhd.junk_interleave_said) {
            say(out, "--> ANHD interleave", interleave, "read as 0 (two frames back)");
            anhd.junk_interleave_said = true;
        }
    }
}

} // namespace celflip
