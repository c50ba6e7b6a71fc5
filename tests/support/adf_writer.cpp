// The fixture writer of AmigaDOS disk images (adf_writer.h), laid out as
// AmigaDOS does: boot block "DOS" and the flags byte, root block half-way
// (hash table, bitmap valid, one bitmap block after the root), directory and
// file header blocks with their names in the hash slot the name hashes to,
// data blocks (OFS: a 24-byte header and 488 bytes; FFS: 512 bytes), one
// extension block per 72 data blocks after the first 72, and every block's
// checksum set. Blocks are handed out in order after the root.
#include "support/adf_writer.h"

#include <algorithm>
#include <stdexcept>

namespace fixture {
namespace {

// The block size behind every offset below; a negative offset counts back from the end of a block.
constexpr std::uint32_t bsize = adf_block_bytes;
// Longs per block minus 56 header and trailer longs gives the number of hash slots in a directory
// block and of data block pointers in a file header or extension block. With 512-byte blocks, 128
// - 56 = 72.
constexpr std::uint32_t ht = bsize / 4 - 56;
constexpr std::uint32_t t_header = 2, t_data = 8, t_list = 16, t_dircache = 33;
// Secondary types go in the last long of a header block (offset -4). Files and file links are
// negative; the root, directories and directory links are positive.
constexpr std::int32_t st_root = 1, st_userdir = 2, st_softlink = 3, st_linkdir = 4, st_file = -3,
                       st_linkfile = -4;

struct writer {
    byte_vec img;
    std::uint32_t blocks;
    int dos;
    std::uint32_t root;
    // The next block alloc() tries. It starts after the root and wraps to 2, so boot blocks 0 and
    // 1 are never handed out.
    std::uint32_t next_free;
    // One flag per block; bitmap() turns every unset flag into a free bit.
    std::vector<bool> used;
    adf_layout layout;
    std::map<std::string, std::uint32_t> dirs; // path -> block ("" root)
    std::vector<std::uint32_t> summed;         // blocks whose checksum is set at the end

    // Bit 0 of the dos type selects FFS data blocks, and type 7 counts as FFS as well. Types 6 and
    // 7 keep the name further from the block end, and from type 2 on the hash also uppercases
    // accented bytes.
    bool ffs() const { return dos == 7 || (dos & 1) != 0; }
    bool lnfs() const { return dos == 6 || dos == 7; }
    bool intl() const { return dos >= 2; }

    // For example, at(3, -4) is 3 * bsize + bsize - 4, which is the last long of block 3.
    std::uint32_t at(std::uint32_t n, int offset) const {
        return n * bsize +
               static_cast<std::uint32_t>(offset < 0 ? static_cast<int>(bsize) + offset : offset);
    }
    void set(std::uint32_t n, int offset, std::uint32_t v) {
        const std::uint32_t a = at(n, offset);
        img[a] = static_cast<std::uint8_t>(v >> 24);
        img[a + 1] = static_cast<std::uint8_t>(v >> 16);
        img[a + 2] = static_cast<std::uint8_t>(v >> 8);
        img[a + 3] = static_cast<std::uint8_t>(v);
    }
    std::uint32_t get(std::uint32_t n, int offset) const {
        const std::uint32_t a = at(n, offset);
        return (std::uint32_t{img[a]} << 24) | (std::uint32_t{img[a + 1]} << 16) |
               (std::uint32_t{img[a + 2]} << 8) | img[a + 3];
    }
    // Each block is tried at most once, starting at next_free and wrapping from the last block to
    // block 2. With 10 blocks and next_free 9, block 9 is returned and the next call tries 2. It
    // throws once every block is taken.
    std::uint32_t alloc() {
        for (std::uint32_t tries = 0; tries < blocks; ++tries) {
            const std::uint32_t n = next_free;
            next_free = next_free + 1 >= blocks ? 2 : next_free + 1;
            if (!used[n]) {
                used[n] = true;
                return n;
            }
        }
        throw std::runtime_error("ADF fixture: disk full");
    }
    static std::uint8_t upper(std::uint8_t c, bool international) {
        if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
        if (international && c >= 224 && c <= 254 && c != 247)
            return static_cast<std::uint8_t>(c - 32);
        return c;
    }
    // The hash starts from the name length. Each uppercased byte is added to 13 times the hash,
    // masked to 11 bits, and the result is reduced to a slot. For "A" with 72 slots: h = 1, then
    // (13 + 65) & 0x7FF = 78, and 78 % 72 = 6, which is byte offset 24 + 6 * 4 = 48.
    std::uint32_t slot(const std::string& name) const {
        std::uint32_t h = static_cast<std::uint32_t>(name.size());
        for (const char c : name)
            h = (h * 13 + upper(static_cast<std::uint8_t>(c), intl())) & 0x7FF;
        return h % ht;
    }
    void write_name(std::uint32_t n, const std::string& name) {
        // The name is a length byte followed by the characters, with no terminator.
        const std::uint32_t a = at(n, lnfs() ? -184 : -80);
        img[a] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), img.begin() + a + 1);
    }
    // Puts entry block n, named `name`, into directory `dir`'s hash table.
    void link_into(std::uint32_t dir, std::uint32_t n, const std::string& name) {
        // The hash table starts at byte 24 of the root or a directory block.
        const int offset = 24 + static_cast<int>(slot(name)) * 4;
        std::uint32_t head = get(dir, offset);
        // An empty slot takes the block directly. Otherwise the chain through each entry's -16
        // long is walked to its tail, so later names sharing a slot sit behind earlier ones.
        if (head == 0) {
            set(dir, offset, n);
            return;
        }
        while (get(head, -16) != 0) head = get(head, -16);
        set(head, -16, n);
    }
    // The parent is stored at -12. The new block is linked into the parent and queued for a
    // checksum, which is computed only after the whole image is built.
    std::uint32_t header(std::uint32_t parent, const std::string& name, std::int32_t type) {
        const std::uint32_t n = alloc();
        set(n, 0, t_header);
        set(n, 4, n);
        write_name(n, name);
        set(n, -12, parent);
        set(n, -4, static_cast<std::uint32_t>(type));
        link_into(parent, n, name);
        summed.push_back(n);
        return n;
    }
    void dircache(std::uint32_t dir) {
        // Only dos types 4 and 5 get a cache block. It holds just its type, its own number and the
        // owning directory, and the directory's -8 long points back to it.
        if ((dos != 4 && dos != 5)) return;
        const std::uint32_t c = alloc();
        set(c, 0, t_dircache);
        set(c, 4, c);
        set(c, 8, dir);
        set(dir, -8, c);
        summed.push_back(c);
    }
    // Missing parents are created first by recursion, and each path is remembered, so asking for
    // "a/b" twice makes "a" and "b" once. A path without a slash gives npos + 1, which wraps to 0,
    // so the whole path becomes the name.
    std::uint32_t folder(const std::string& path) {
        if (path.empty()) return root;
        const auto found = dirs.find(path);
        if (found != dirs.end()) return found->second;
        const std::size_t slash = path.rfind('/');
        const std::string parent_path = slash == std::string::npos ? "" : path.substr(0, slash);
        const std::uint32_t parent = folder(parent_path);
        const std::uint32_t n = header(parent, path.substr(slash + 1), st_userdir);
        dircache(n);
        dirs[path] = n;
        layout.headers[path] = n;
        return n;
    }
    void file(const adf_entry& f) {
        const std::size_t slash = f.path.rfind('/');
        const std::uint32_t parent =
            folder(slash == std::string::npos ? "" : f.path.substr(0, slash));
        const std::uint32_t h = header(parent, f.path.substr(slash + 1), st_file);
        layout.headers[f.path] = h;
        set(h, -188, static_cast<std::uint32_t>(f.data.size()));
        const std::size_t per_block = ffs() ? bsize : bsize - 24;
        // This rounds up. 1000 bytes on OFS need (1000 + 487) / 488 = 3 blocks, holding 488, 488
        // and 24 bytes. An empty file gets no data blocks, and its header keeps 0 at offset 16.
        const std::size_t count = (f.data.size() + per_block - 1) / per_block;
        std::vector<std::uint32_t>& data = layout.data[f.path];
        std::uint32_t table = h;
        std::uint32_t in_table = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // A full table gets an extension block chained through the previous table's -8 long.
            // The extension is allocated before the data block it will list, so extension and data
            // blocks interleave on disk.
            if (in_table == ht) {
                const std::uint32_t e = alloc();
                set(e, 0, t_list);
                set(e, 4, e);
                set(e, -12, h);
                set(e, -4, static_cast<std::uint32_t>(st_file));
                set(table, -8, e);
                layout.extensions[f.path].push_back(e);
                summed.push_back(e);
                table = e;
                in_table = 0;
            }
            // Pointers fill each table from its last slot downward: the first data block goes at
            // 24 + (ht - 1) * 4, and the long at 8 counts the entries so far.
            const std::uint32_t d = alloc();
            data.push_back(d);
            set(table, 24 + static_cast<int>(ht - 1 - in_table) * 4, d);
            set(table, 8, ++in_table);
            const std::size_t from = i * per_block;
            const std::size_t n = std::min(per_block, f.data.size() - from);
            const std::size_t to = ffs() ? d * bsize : d * bsize + 24;
            std::copy(f.data.begin() + static_cast<std::ptrdiff_t>(from),
                      f.data.begin() + static_cast<std::ptrdiff_t>(from + n),
                      img.begin() + static_cast<std::ptrdiff_t>(to));
            // Only OFS data blocks carry a header: type, owning file header, a sequence number
            // from 1, byte count, and at 16 the next data block, filled in when that block is
            // written. FFS blocks hold raw data and get no checksum.
            if (!ffs()) {
                set(d, 0, t_data);
                set(d, 4, h);
                set(d, 8, static_cast<std::uint32_t>(i + 1));
                set(d, 12, static_cast<std::uint32_t>(n));
                if (i > 0) set(data[i - 1], 16, d);
                summed.push_back(d);
            }
        }
        if (!data.empty()) set(h, 16, data[0]);
    }
    void link(const adf_link& l) {
        const std::size_t slash = l.path.rfind('/');
        const std::uint32_t parent =
            folder(slash == std::string::npos ? "" : l.path.substr(0, slash));
        const std::string name = l.path.substr(slash + 1);
        // A soft link stores its target text from byte 24, where a directory keeps its hash table.
        if (l.soft) {
            const std::uint32_t n = header(parent, name, st_softlink);
            std::copy(l.target.begin(), l.target.end(), img.begin() + at(n, 24));
            layout.headers[l.path] = n;
            return;
        }
        // A hard link's target must already be in layout.headers, or map::at throws
        // std::out_of_range. Links are made after every file, so any file or folder can be a
        // target.
        const std::uint32_t target = layout.headers.at(l.target);
        const bool to_dir = dirs.count(l.target) != 0;
        // The -44 long points at the target. The new link goes to the head of the target's list at
        // -40, so links L1 then L2 to T leave T -> L2 -> L1.
        const std::uint32_t n = header(parent, name, to_dir ? st_linkdir : st_linkfile);
        set(n, -44, target);
        set(n, -40, get(target, -40)); // the target's links, newest first
        set(target, -40, n);
        layout.headers[l.path] = n;
    }
    void bitmap() {
        // The bitmap block is allocated after everything else, so it is already marked used. The
        // root's -200 long marks the bitmap valid and -196 points at the block.
        const std::uint32_t b = alloc();
        set(root, -200, 0xFFFFFFFF);
        set(root, -196, b);
        // A set bit is a free block, from block 2 on.
        for (std::uint32_t n = 2; n < blocks; ++n)
            if (!used[n]) {
                // Block n is bit n - 2 in the longs from byte 4: block 40 is bit 38, which is bit
                // 6 of the long at byte 8. Blocks whose bit would fall past the end of this one
                // block stay unmarked.
                const std::uint32_t bit = n - 2;
                const std::uint32_t word = 4 + (bit / 32) * 4;
                if (word + 4 <= bsize)
                    set(b, static_cast<int>(word),
                        get(b, static_cast<int>(word)) | (1u << (bit % 32)));
            }
        // The bitmap keeps its checksum at byte 0, not 20. The negated sum of the other longs
        // makes the block total zero.
        std::uint32_t sum = 0;
        for (int o = 4; o < static_cast<int>(bsize); o += 4) sum += get(b, o);
        set(b, 0, static_cast<std::uint32_t>(0u - sum));
    }
};

} // namespace

// The checksum is the long at byte 20. All other longs are summed and the negation stored, so the
// whole block sums to zero modulo 2^32.
void adf_fix_checksum(byte_vec& image, std::uint32_t n) {
    const std::size_t base = std::size_t{n} * bsize;
    auto get = [&](std::size_t a) {
        return (std::uint32_t{image[a]} << 24) | (std::uint32_t{image[a + 1]} << 16) |
               (std::uint32_t{image[a + 2]} << 8) | image[a + 3];
    };
    std::uint32_t sum = 0;
    for (std::size_t o = 0; o < bsize; o += 4)
        if (o != 20) sum += get(base + o);
    const std::uint32_t c = 0u - sum;
    image[base + 20] = static_cast<std::uint8_t>(c >> 24);
    image[base + 21] = static_cast<std::uint8_t>(c >> 16);
    image[base + 22] = static_cast<std::uint8_t>(c >> 8);
    image[base + 23] = static_cast<std::uint8_t>(c);
}

std::uint32_t adf_long(const byte_vec& image, std::uint32_t n, int offset) {
    const std::size_t a =
        std::size_t{n} * bsize +
        static_cast<std::size_t>(offset < 0 ? static_cast<int>(bsize) + offset : offset);
    return (std::uint32_t{image[a]} << 24) | (std::uint32_t{image[a + 1]} << 16) |
           (std::uint32_t{image[a + 2]} << 8) | image[a + 3];
}

void adf_set_long(byte_vec& image, std::uint32_t n, int offset, std::uint32_t v) {
    const std::size_t a =
        std::size_t{n} * bsize +
        static_cast<std::size_t>(offset < 0 ? static_cast<int>(bsize) + offset : offset);
    image[a] = static_cast<std::uint8_t>(v >> 24);
    image[a + 1] = static_cast<std::uint8_t>(v >> 16);
    image[a + 2] = static_cast<std::uint8_t>(v >> 8);
    image[a + 3] = static_cast<std::uint8_t>(v);
}

adf_image make_adf(const std::vector<adf_entry>& files, const adf_options& options) {
    writer w;
    w.blocks = options.blocks;
    w.dos = options.dos_type;
    w.img.assign(std::size_t{w.blocks} * bsize, 0);
    w.used.assign(w.blocks, false);
    w.used[0] = w.used[1] = true;
    // The root lies half-way, at (blocks + 1) / 2; 1760 blocks put it at 880.
    w.root = (2 + w.blocks - 1) / 2;
    w.used[w.root] = true;
    w.next_free = w.root + 1 < w.blocks ? w.root + 1 : 2;
    w.layout.root = w.root;
    w.img[0] = 'D', w.img[1] = 'O', w.img[2] = 'S', w.img[3] = static_cast<std::uint8_t>(w.dos);
    w.set(w.root, 0, t_header);
    // The root records its hash table size at offset 12.
    w.set(w.root, 12, ht);
    w.set(w.root, -4, static_cast<std::uint32_t>(st_root));
    w.write_name(w.root, "Fixture");
    w.dircache(w.root);
    // Order matters. Hard links look up headers made by folders and files. bitmap() must follow
    // every allocation and writes into the root, so checksums come last and the root's is computed
    // after the bitmap fields are set.
    for (const std::string& f : options.folders) w.folder(f);
    for (const adf_entry& f : files) w.file(f);
    for (const adf_link& l : options.links) w.link(l);
    w.bitmap();
    w.summed.push_back(w.root);
    for (const std::uint32_t n : w.summed) adf_fix_checksum(w.img, n);
    return {std::move(w.img), std::move(w.layout)};
}

byte_vec make_rdb(const std::vector<rdb_partition>& partitions) {
    std::uint32_t cylinders = 2;
    // There are at least two cylinders, or enough to hold the highest partition cylinder.
    for (const rdb_partition& p : partitions) cylinders = std::max(cylinders, p.high_cylinder + 1);
    byte_vec img(std::size_t{cylinders} * rdb_blocks_a_cylinder * bsize, 0);
    // RDB checksums cover the first 64 longs, the count written at offset 4, and live at offset 8.
    // That long is cleared first so its old value doesn't count.
    auto rdb_sum = [&](std::uint32_t n) {
        adf_set_long(img, n, 8, 0);
        std::uint32_t sum = 0;
        for (int o = 0; o < 64 * 4; o += 4) sum += adf_long(img, n, o);
        adf_set_long(img, n, 8, 0u - sum);
    };
    auto id = [&](std::uint32_t n, const char* four) {
        std::copy(four, four + 4, img.begin() + static_cast<std::ptrdiff_t>(n * bsize));
    };
    id(0, "RDSK");
    adf_set_long(img, 0, 4, 64);
    adf_set_long(img, 0, 16, bsize);
    adf_set_long(img, 0, 24, 0xFFFFFFFF);
    // Offset 28 points at the first PART block (block 1), or holds 0xFFFFFFFF when there are no
    // partitions. Partitions take blocks 1, 2 and onward, each chained at 16 to the next, and the
    // last ends with 0xFFFFFFFF.
    adf_set_long(img, 0, 28, partitions.empty() ? 0xFFFFFFFF : 1);
    adf_set_long(img, 0, 32, 0xFFFFFFFF);
    adf_set_long(img, 0, 64, cylinders);
    adf_set_long(img, 0, 68, rdb_blocks_a_cylinder);
    adf_set_long(img, 0, 72, 1);
    rdb_sum(0);
    for (std::uint32_t i = 0; i < partitions.size(); ++i) {
        const rdb_partition& p = partitions[i];
        const std::uint32_t n = 1 + i;
        id(n, "PART");
        adf_set_long(img, n, 4, 64);
        adf_set_long(img, n, 16, i + 1 < partitions.size() ? n + 1 : 0xFFFFFFFF);
        img[n * bsize + 36] = static_cast<std::uint8_t>(p.name.size());
        std::copy(p.name.begin(), p.name.end(), img.begin() + n * bsize + 37);
        // The environment table starts at byte 128. Its first long is the table length 16, and the
        // second is the block size in longs.
        const int env = 128;
        adf_set_long(img, n, env + 0 * 4, 16);
        adf_set_long(img, n, env + 1 * 4, bsize / 4);
        adf_set_long(img, n, env + 3 * 4, 1);
        adf_set_long(img, n, env + 4 * 4, 1);
        adf_set_long(img, n, env + 5 * 4, rdb_blocks_a_cylinder);
        adf_set_long(img, n, env + 6 * 4, 2);
        adf_set_long(img, n, env + 9 * 4, p.low_cylinder);
        adf_set_long(img, n, env + 10 * 4, p.high_cylinder);
        // The dos type is the first long of the volume image, or 0 for a volume shorter than 4
        // bytes.
        const std::uint32_t dos_type = p.volume.size() >= 4 ? adf_long(p.volume, 0, 0) : 0;
        adf_set_long(img, n, env + 16 * 4, dos_type);
        rdb_sum(n);
        const std::size_t at = std::size_t{p.low_cylinder} * rdb_blocks_a_cylinder * bsize;
        // The volume is copied from the partition's first cylinder and cut to fit its cylinders.
        const std::size_t room =
            std::size_t{p.high_cylinder - p.low_cylinder + 1} * rdb_blocks_a_cylinder * bsize;
        std::copy(p.volume.begin(),
                  p.volume.begin() + static_cast<std::ptrdiff_t>(std::min(room, p.volume.size())),
                  img.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return img;
}

byte_vec lha_stored(const std::vector<adf_entry>& files) {
    byte_vec out;
    for (const adf_entry& f : files) {
        // A CRC-16 over the data with the reflected polynomial 0xA001, starting from 0.
        std::uint16_t crc = 0;
        for (const std::uint8_t b : f.data) {
            crc ^= b;
            for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        }
        byte_vec h;
        const auto size = static_cast<std::uint32_t>(f.data.size());
        for (const char c : std::string("-lh0-")) h.push_back(static_cast<std::uint8_t>(c));
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(size >> (8 * i))); // packed
        for (int i = 0; i < 4; ++i)
            h.push_back(static_cast<std::uint8_t>(size >> (8 * i)));          // original
        for (const std::uint8_t b : {0x00, 0x00, 0x21, 0x54}) h.push_back(b); // MS-DOS time
        h.push_back(0x20);                                                    // attribute
        h.push_back(0x00);                                                    // header level 0
        h.push_back(static_cast<std::uint8_t>(f.path.size()));
        for (const char c : f.path) h.push_back(static_cast<std::uint8_t>(c == '/' ? '\\' : c));
        h.push_back(static_cast<std::uint8_t>(crc));
        h.push_back(static_cast<std::uint8_t>(crc >> 8));
        // Each header is prefixed by its length (22 bytes plus the name) and an 8-bit sum of its
        // bytes, and neither prefix byte is summed.
        std::uint8_t sum = 0;
        for (const std::uint8_t b : h) sum = static_cast<std::uint8_t>(sum + b);
        out.push_back(static_cast<std::uint8_t>(h.size()));
        out.push_back(sum);
        append(out, h);
        append(out, f.data);
    }
    // A zero header length ends the archive.
    out.push_back(0); // the end of the archive
    return out;
}

} // namespace fixture
