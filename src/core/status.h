#pragma once
// The outcome of the standalone variant decoders (per-line palettes, RGBN and
// RGB8, DEEP, ACBM, PBM, deep true-colour planes) and of the delta decoders. A
// fault is one of three kinds, kept apart so that a caller can tell a short
// file from a broken or an unknown one; `detail` is a fixed text naming the
// check that failed, and a decoder that works plane by plane names the plane
// in `plane` instead of in the text.
#include <cstdint>
#include <string>

namespace celflip {

// Ordered from the least serious to the most.
enum class decode_fault {
    none,
    ended_early, // the data stopped before what it announced was complete
    unsupported, // a valid value that this converter does not decode
    malformed,   // the data contradicts itself or the picture geometry
};

struct decode_status {
    decode_fault fault = decode_fault::none;
    const char* detail = "";
    int plane = -1; // the bitplane the fault was met in, or -1

    bool ok() const { return fault == decode_fault::none; }
};

inline constexpr decode_status decode_ok{};

inline decode_status ended_early(const char* detail) {
    return {decode_fault::ended_early, detail};
}
inline decode_status malformed(const char* detail) {
    return {decode_fault::malformed, detail};
}
inline decode_status unsupported(const char* detail) {
    return {decode_fault::unsupported, detail};
}

// The same fault, met in bitplane `plane`.
inline decode_status in_plane(decode_status status, std::int64_t plane) {
    status.plane = static_cast<int>(plane);
    return status;
}

// "input ended early", "malformed" or "unsupported" ("ok" for no fault).
inline const char* fault_text(decode_fault fault) {
    switch (fault) {
    case decode_fault::none:
        return "ok";
    case decode_fault::ended_early:
        return "input ended early";
    case decode_fault::malformed:
        return "malformed";
    case decode_fault::unsupported:
        return "unsupported";
    }
    return "ok";
}

// The kind and the detail, e.g. "malformed: PCHG names neither small nor big changes".
inline std::string describe(const decode_status& status) {
    std::string text = fault_text(status.fault);
    if (!status.ok() && *status.detail != '\0') {
        text += ": ";
        text += status.detail;
    }
    return text;
}

} // namespace celflip
