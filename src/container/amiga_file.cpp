// Reading one file of an AmigaDOS volume. Its header block (secondary type
// -3) holds byte_size at BSIZE-188, the count of data block pointers at 8
// (high_seq, at most the table's BSIZE/4 - 56 longs) and the pointers in the
// table from offset 24, filled from its end: data block 1 at the table's last
// long, block 2 before it. Larger files go on in extension blocks (type 16,
// the same table, the file header at BSIZE-12), chained from BSIZE-8. FFS data
// blocks are all data; an OFS data block (type 8) holds its file header at 4,
// its sequence number from 1 at 8, its data size (at most BSIZE-24) at 12, a
// checksum at 20 and the data from 24.
#include <algorithm>

#include "container/amiga_fs.h"

namespace celflip {
namespace {

using amiga::block_at;
using amiga::block_state;

constexpr std::size_t high_seq_at = 8;
constexpr std::size_t table_at = 24;
constexpr std::size_t parent_from_end = 12;
constexpr std::size_t extension_from_end = 8;
constexpr std::size_t ofs_header_key_at = 4;
constexpr std::size_t ofs_seq_at = 8;
constexpr std::size_t ofs_size_at = 12;
constexpr std::size_t ofs_data_at = 24;

} // namespace

void read_amiga_file(const amiga_volume& v, const amiga_file& file, block_set& used,
                     std::vector<std::uint8_t>& out, fault_list& faults) {
    const std::string where; // faults of the file itself, handed out with it
    bytes table_block;
    if (block_at(v, file.header, table_block) != block_state::ok) return; // checked when listed
    const std::uint64_t size = std::min(file.size, volume_capacity(v));
    if (size < file.size)
        faults.add(decode_fault::malformed, "file size larger than the volume", where);
    out.reserve(static_cast<std::size_t>(size));
    const std::uint32_t table_longs = v.table_longs();
    std::uint32_t sequence = 1;
    while (out.size() < size) {
        std::uint32_t pointers = be32_at(table_block, high_seq_at);
        if (pointers > table_longs) {
            faults.add(decode_fault::malformed, "more data blocks than the table holds", where);
            pointers = table_longs;
        }
        for (std::uint32_t i = 0; i < pointers && out.size() < size; ++i, ++sequence) {
            const std::uint32_t n =
                be32_at(table_block, table_at + std::size_t{table_longs - 1 - i} * 4);
            bytes data;
            const block_state state = block_at(v, n, data);
            if (state != block_state::ok) {
                amiga::report_block_state(state, faults, where);
                return;
            }
            if (!used.mark(n)) {
                faults.add(decode_fault::malformed, "a block is met twice", where);
                return;
            }
            const std::size_t left = static_cast<std::size_t>(size - out.size());
            if (!v.ffs()) {
                if (be32_at(data, 0) != t_data || be32_at(data, ofs_header_key_at) != file.header ||
                    be32_at(data, ofs_seq_at) != sequence) {
                    faults.add(decode_fault::malformed, "OFS data block out of place", where);
                    return;
                }
                if (!amiga::checksum_ok(data))
                    faults.add(decode_fault::malformed, "data block checksum wrong", where);
                std::size_t held = be32_at(data, ofs_size_at);
                if (held > v.block_size - ofs_data_at) {
                    faults.add(decode_fault::malformed, "OFS data size larger than a block", where);
                    held = v.block_size - ofs_data_at;
                }
                data = data.subspan(ofs_data_at, held);
            }
            const std::size_t take = std::min(left, data.size());
            out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        }
        if (out.size() >= size) break;
        const std::uint32_t next = be32_at(table_block, table_block.size() - extension_from_end);
        if (next == 0) break;
        const block_state state = block_at(v, next, table_block);
        if (state != block_state::ok) {
            amiga::report_block_state(state, faults, where);
            return;
        }
        if (!used.mark(next)) {
            faults.add(decode_fault::malformed, "a block is met twice", where);
            return;
        }
        if (be32_at(table_block, 0) != t_list || amiga::sec_type(table_block) != st_file ||
            be32_at(table_block, table_block.size() - parent_from_end) != file.header) {
            faults.add(decode_fault::malformed, "extension block of another file or kind", where);
            return;
        }
        if (!amiga::checksum_ok(table_block))
            faults.add(decode_fault::malformed, "extension block checksum wrong", where);
    }
    if (out.size() < size)
        faults.add(decode_fault::ended_early, "the file's blocks end before its size", where);
}

} // namespace celflip
