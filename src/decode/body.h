#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/status.h"
#include "iff/formats.h"

namespace celflip {

// Stored rows of a body with a mask plane: the colour planes' bytes, then the
// mask row's. Without a mask every byte is kept. The mask rows go into `mask`,
// one after another, as far as it holds them (an empty span drops them).
struct body_layout {
    std::size_t kept_row_bytes = 0;
    std::size_t mask_row_bytes = 0;
    mutable_bytes mask{};
};

struct body_result {
    // unsupported ("compression method") when the compression is not known;
    // the destination is then unchanged.
    decode_status status;
    // ByteRun1: bytes decoded, those past the destination and the mask rows
    // included.
    std::int64_t decoded = 0;
    // ByteRun1: where a control byte that was the data's last byte ended it,
    // counted from 1; 0 when the data did not end on a control byte.
    std::int64_t ended_on_control = 0;
    // The bytes the picture takes as stored (its rows with their mask rows),
    // and those of them the body filled.
    std::int64_t picture_bytes = 0;
    std::int64_t filled = 0;
    // ByteRun1: the bytes of a run that began inside the picture and went on
    // past its end, the stream being out of step with the picture; 0 when
    // none did. Runs that begin after the picture is full are no damage.
    std::int64_t overrun = 0;
};

// Decodes the data of a BODY chunk into the planar buffer `dest`, from its
// first byte on.
body_result decode_body(bytes data, mutable_bytes dest, int compression,
                        const body_layout& layout = {});

} // namespace celflip
