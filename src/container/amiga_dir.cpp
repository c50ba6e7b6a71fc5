// Listing an AmigaDOS volume (OFS and FFS, international, dir-cache and
// long-name variants). The root block sits half-way through the volume:
// (reserved + blocks - 1) / 2. Every directory (the root too) holds a hash
// table of BSIZE/4 - 56 longs from offset 24; each slot starts a chain of
// header blocks (type 2) linked by hash_chain at BSIZE-16, whose secondary
// type at BSIZE-4 says what each is: 2 directory, -3 file, -4 and 4 hard
// links to a file or directory, 3 soft link. A name sits at BSIZE-80 (length
// byte, up to 30 Latin-1 bytes), or at BSIZE-184 on long-name volumes (up to
// 107). An entry belongs in the slot its name hashes to:
//     h = length; for each c: h = (h * 13 + upper(c)) & 0x7FF; slot = h % HT
// where upper maps a-z, and on international volumes also Latin-1 letters
// 224..254 but 247. The directory cache of DOS\4 and DOS\5 repeats what the
// hash tables hold and is not read.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "container/amiga_fs.h"
#include "container/latin1.h"

namespace celflip {
namespace {

using amiga::block_at;
using amiga::block_state;

constexpr std::size_t table_at = 24;
constexpr std::size_t name_from_end = 80;       // length byte, then the name
constexpr std::size_t long_name_from_end = 184; // long-name volumes
constexpr std::size_t real_entry_from_end = 44;
constexpr std::size_t hash_chain_from_end = 16;
constexpr std::size_t parent_from_end = 12;
constexpr std::size_t byte_size_from_end = 188;
constexpr std::uint32_t hash_mask = 0x7FF;
constexpr std::uint32_t hash_factor = 13;

std::uint8_t upper(std::uint8_t c, bool international) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    if (international && c >= 224 && c <= 254 && c != 247) return static_cast<std::uint8_t>(c - 32);
    return c;
}

std::uint32_t name_slot(std::string_view name, bool international, std::uint32_t table_longs) {
    std::uint32_t h = static_cast<std::uint32_t>(name.size());
    for (const char c : name)
        h = (h * hash_factor + upper(static_cast<std::uint8_t>(c), international)) & hash_mask;
    return h % table_longs;
}

struct entry_name {
    std::string_view latin1;
    bool too_long = false;
};

entry_name read_name(const amiga_volume& v, bytes block) {
    const std::size_t from_end = v.long_names() ? long_name_from_end : name_from_end;
    const std::size_t limit = v.long_names() ? max_long_name_bytes : max_name_bytes;
    const std::size_t at = block.size() - from_end;
    std::size_t length = u8_at(block, at);
    entry_name name;
    if (length > limit) {
        length = limit;
        name.too_long = true;
    }
    name.latin1 = {reinterpret_cast<const char*>(block.data() + at + 1), length};
    return name;
}

struct pending_dir {
    std::uint64_t block;
    std::string path; // "" for the root
    int depth;
};

std::string join(const std::string& dir, std::string_view latin1) {
    std::string path = dir;
    if (!path.empty()) path += '/';
    append_latin1(path, latin1);
    return path;
}

// A hard link must name a header of the kind it links to.
void check_link(const amiga_volume& v, bytes link, std::int32_t type, fault_list& faults,
                const std::string& where) {
    bytes target;
    const block_state state = block_at(v, be32_at(link, link.size() - real_entry_from_end), target);
    if (state != block_state::ok) {
        amiga::report_block_state(state, faults, where);
        return;
    }
    const std::int32_t wanted = type == st_linkfile ? st_file : st_userdir;
    if (be32_at(target, 0) != t_header || amiga::sec_type(target) != wanted)
        faults.add(decode_fault::malformed, "hard link to a block of another kind", where);
}

} // namespace

volume_listing list_volume(const amiga_volume& v, std::size_t max_files, block_set& used) {
    volume_listing out;
    bytes root;
    const block_state root_state = block_at(v, v.root_block(), root);
    if (root_state != block_state::ok) {
        amiga::report_block_state(root_state, out.faults, "");
        return out;
    }
    if (be32_at(root, 0) != t_header || amiga::sec_type(root) != st_root) {
        out.faults.add(decode_fault::malformed, "no root block where the volume puts it");
        return out;
    }
    const std::uint32_t table_longs = v.table_longs();
    std::vector<pending_dir> pending{{v.root_block(), "", 0}};
    used.mark(v.root_block());
    bool too_many = false;
    while (!pending.empty() && !too_many) {
        const pending_dir dir = std::move(pending.back());
        pending.pop_back();
        bytes dir_block;
        block_at(v, dir.block, dir_block); // checked before it was queued
        if (!amiga::checksum_ok(dir_block))
            out.faults.add(decode_fault::malformed, "directory block checksum wrong", dir.path);
        for (std::uint32_t slot = 0; slot < table_longs && !too_many; ++slot) {
            std::uint64_t next = be32_at(dir_block, table_at + std::size_t{slot} * 4);
            while (next != 0) {
                bytes entry;
                const block_state state = block_at(v, next, entry);
                if (state != block_state::ok) {
                    amiga::report_block_state(state, out.faults, dir.path);
                    break;
                }
                // A block of another type ends the chain before it is marked:
                // it may be a file's data, to be read later.
                if (be32_at(entry, 0) != t_header) {
                    out.faults.add(decode_fault::malformed, "directory entry is not a header block",
                                   dir.path);
                    break;
                }
                if (!used.mark(next)) {
                    out.faults.add(decode_fault::malformed, "a block is met twice", dir.path);
                    break;
                }
                const entry_name name = read_name(v, entry);
                const std::string path = join(dir.path, name.latin1);
                if (!amiga::checksum_ok(entry))
                    out.faults.add(decode_fault::malformed, "header block checksum wrong", path);
                if (name.too_long)
                    out.faults.add(decode_fault::malformed, "name longer than the volume allows",
                                   path);
                if (name.latin1.empty() || name.latin1.find_first_of("/:") != std::string::npos)
                    out.faults.add(decode_fault::malformed, "name empty or holding / or :", path);
                if (name_slot(name.latin1, v.international(), table_longs) != slot)
                    out.faults.add(decode_fault::malformed, "entry in the wrong hash slot", path);
                if (be32_at(entry, entry.size() - parent_from_end) != dir.block)
                    out.faults.add(decode_fault::malformed, "entry's parent is not its directory",
                                   path);
                const std::int32_t type = amiga::sec_type(entry);
                if (type == st_userdir) {
                    if (dir.depth + 1 > max_directory_depth)
                        out.faults.add(decode_fault::unsupported,
                                       "directories nested deeper than 64", path);
                    else
                        pending.push_back({next, path, dir.depth + 1});
                } else if (type == st_file) {
                    if (out.files.size() >= max_files) {
                        out.faults.add(decode_fault::unsupported,
                                       "more files than the limit; the rest is not listed");
                        too_many = true;
                        break;
                    }
                    out.files.push_back({path, static_cast<std::uint32_t>(next),
                                         be32_at(entry, entry.size() - byte_size_from_end)});
                } else if (type == st_linkfile || type == st_linkdir) {
                    check_link(v, entry, type, out.faults, path);
                } else if (type != st_softlink) {
                    out.faults.add(decode_fault::malformed, "directory entry of unknown type",
                                   path);
                }
                next = be32_at(entry, entry.size() - hash_chain_from_end);
            }
        }
    }
    std::sort(out.files.begin(), out.files.end(),
              [](const amiga_file& a, const amiga_file& b) { return a.path < b.path; });
    return out;
}

} // namespace celflip
