// The DLTA decoders through their dispatcher, with the geometry, method and
// ANHD bits taken from the first input bytes (see fuzz_input.h), so every
// method that decode_delta knows is reached. The planar buffer has exactly
// the size the geometry gives, as in the converter, so ASan sees any write
// or read outside it; an unsupported method must leave the buffer as it was,
// and a fault must name a plane the picture has.
#include <cstdlib>
#include <vector>

#include "core/image.h"
#include "decode/delta.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < fuzzing::delta_prefix_bytes) return 0;
    const fuzzing::delta_params p = fuzzing::read_delta_params(data);
    const std::int64_t planar_bytes = celflip::planar_size(p.width, p.height, p.planes);
    if (planar_bytes > fuzzing::max_harness_buffer) return 0;
    const celflip::bytes dlta{data + fuzzing::delta_prefix_bytes,
                              size - fuzzing::delta_prefix_bytes};

    // A patterned buffer, so that deltas that combine with what is there
    // (XOR) work on something other than zeros.
    auto pattern = [](std::size_t i) { return static_cast<std::uint8_t>(i * 131 + 7); };
    std::vector<std::uint8_t> planar(static_cast<std::size_t>(planar_bytes));
    for (std::size_t i = 0; i < planar.size(); ++i) planar[i] = pattern(i);
    const celflip::planar_geometry geometry{p.width, p.height, p.planes};
    const celflip::decode_status status =
        celflip::decode_delta(dlta, p.method, p.bits, planar, geometry);
    if (status.fault == celflip::decode_fault::unsupported) {
        for (std::size_t i = 0; i < planar.size(); ++i)
            if (planar[i] != pattern(i)) std::abort();
    }
    if (status.plane >= p.planes) std::abort(); // a fault is named in a plane the picture has
    return 0;
}
