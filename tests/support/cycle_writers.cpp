#include "support/cycle_writers.h"

namespace fixture {

byte_vec crng_data(std::uint16_t rate, std::uint16_t flags, int low, int high, std::uint16_t pad) {
    byte_vec out;
    put_be16(out, pad);
    put_be16(out, rate);
    put_be16(out, flags);
    out.push_back(static_cast<std::uint8_t>(low));
    out.push_back(static_cast<std::uint8_t>(high));
    return out;
}

byte_vec ccrt_data(int direction, int start, int end, std::int32_t seconds,
                   std::int32_t microseconds) {
    byte_vec out;
    put_be16(out, static_cast<std::uint16_t>(direction));
    out.push_back(static_cast<std::uint8_t>(start));
    out.push_back(static_cast<std::uint8_t>(end));
    put_be32(out, static_cast<std::uint32_t>(seconds));
    put_be32(out, static_cast<std::uint32_t>(microseconds));
    put_be16(out, 0);
    return out;
}

byte_vec drng_data(int min, int max, std::uint16_t rate, std::uint16_t flags,
                   const std::vector<drng_colour>& colours,
                   const std::vector<drng_index>& indexes) {
    byte_vec out{static_cast<std::uint8_t>(min), static_cast<std::uint8_t>(max)};
    put_be16(out, rate);
    put_be16(out, flags);
    out.push_back(static_cast<std::uint8_t>(colours.size()));
    out.push_back(static_cast<std::uint8_t>(indexes.size()));
    for (const drng_colour& d : colours)
        append(out, byte_vec{static_cast<std::uint8_t>(d.cell), d.c.r, d.c.g, d.c.b});
    for (const drng_index& d : indexes)
        append(out, byte_vec{static_cast<std::uint8_t>(d.cell), static_cast<std::uint8_t>(d.reg)});
    return out;
}

} // namespace fixture
