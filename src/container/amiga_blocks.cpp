// Block access shared by the directory walk and the file reader: a block
// number is looked up only after it is known to lie in the volume, past its
// boot blocks, and in the image.
#include <algorithm>

#include "container/amiga_fs.h"

namespace celflip::amiga {

block_state block_at(const amiga_volume& v, std::uint64_t n, bytes& out) {
    if (n < v.reserved || n >= v.blocks) return block_state::outside;
    const std::uint64_t at = n * v.block_size;
    if (at > v.data.size() || v.block_size > v.data.size() - at) return block_state::past_image;
    out = v.data.subspan(static_cast<std::size_t>(at), v.block_size);
    return block_state::ok;
}

bool checksum_ok(bytes block) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at + 4 <= block.size(); at += 4) sum += be32_at(block, at);
    return sum == 0;
}

void report_block_state(block_state state, fault_list& faults, const std::string& where) {
    if (state == block_state::outside)
        faults.add(decode_fault::malformed, "block pointer outside the volume", where);
    else if (state == block_state::past_image)
        faults.add(decode_fault::ended_early, "block past the end of the image", where);
}

} // namespace celflip::amiga

namespace celflip {

std::uint64_t volume_capacity(const amiga_volume& volume) {
    // Every block the image holds, each used once: no file holds more.
    const std::uint64_t held = volume.data.size() / volume.block_size;
    return std::min(volume.blocks, held) * volume.block_size;
}

} // namespace celflip
