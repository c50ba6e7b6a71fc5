/*
 * Builds the small test inputs with the IFF writer: each frame is 2-plane planar data wrapped by
 * ilbm or anim5 with a 4-colour ramp, and the damaged animation patches one byte of a hand-built
 * method-5 delta.
 */
#include "support/small_inputs.h"

#include <vector>

namespace fixture {

byte_vec small_planar(int width, int height, std::uint32_t value) {
    return planar_from_values(
        width, height, 2,
        std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), value));
}

byte_vec small_picture(std::uint32_t value) {
    return ilbm(16, 2, 2, ramp_palette(4), small_planar(16, 2, value));
}

byte_vec small_animation(int frames) {
    std::vector<byte_vec> pictures;
    // Values cycle 0 to 3, the four colours 2 planes allow, so frame 4 repeats frame 0.
    for (int n = 0; n < frames; ++n)
        pictures.push_back(small_planar(16, 2, static_cast<std::uint32_t>(n % 4)));
    return anim5(16, 2, 2, ramp_palette(4), pictures);
}

byte_vec damaged_small_animation() {
    const byte_vec first = small_planar(16, 2, 1);
    byte_vec bad = delta5(first, small_planar(16, 2, 2), 16, 2, 2);
    bad[4] = 0x7F; // plane 1's offset, far past the data
    return form("ANIM",
                {ilbm(16, 2, 2, ramp_palette(4), first), form("ILBM", {anhd(5), dlta(bad)})});
}

} // namespace fixture
