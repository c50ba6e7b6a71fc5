// Disk images as containers: an ADF (one AmigaDOS volume of 1760 or 3520
// blocks of 512 bytes, a DD or HD floppy), an HDF of one partition (the
// whole file is the volume), or an HDF with a Rigid Disk Block (rdb.cpp),
// whose partitions are read one after another, each file's path starting
// with the partition's name ("DH0/Pics/Title"). A volume's boot block names
// its file system: "DOS" and a flags byte of 0 to 7 (amiga_fs.h) is read;
// any other (PFS, SFS, a trackloader's boot code) is reported unsupported
// with its four bytes.
#include <string>

#include "container/amiga_fs.h"
#include "container/layer.h"
#include "container/rdb.h"
#include "container/sniff.h"

namespace celflip {
namespace {

constexpr std::uint8_t dos_max_flags = 7;

// "PFS\1": the four bytes of a boot block, unprintable ones as \N.
std::string dos_type_text(bytes boot) {
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = u8_at(boot, i);
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            text += '\\';
            text += std::to_string(c);
        }
    }
    return text;
}

struct open_volume {
    std::string prefix; // the partition's name and '/', or ""
    amiga_volume volume;
    volume_listing listing;
    block_set used;
    std::size_t next_file = 0;

    open_volume(std::string p, const amiga_volume& v) : prefix(std::move(p)), volume(v), used(v) {}
};

class disk_layer : public layer {
  public:
    // Reads the boot block; a volume of another file system adds a fault.
    void add_volume(std::string name, amiga_volume v, std::size_t max_files) {
        const std::string where = name;
        const bool dos = has_bytes(v.data, 0, 4) && u8_at(v.data, 0) == 'D' &&
                         u8_at(v.data, 1) == 'O' && u8_at(v.data, 2) == 'S' &&
                         u8_at(v.data, 3) <= dos_max_flags;
        if (!dos) {
            if (v.data.size() < 4)
                faults.add(decode_fault::ended_early, "boot block past the end of the image",
                           where);
            else
                faults.add(decode_fault::unsupported,
                           "file system " + dos_type_text(v.data) +
                               " (only AmigaDOS OFS and FFS are read)",
                           where);
            return;
        }
        v.dos_flags = u8_at(v.data, 3);
        if (!name.empty()) name += '/';
        auto& added = volumes_.emplace_back(std::move(name), v);
        added.listing = list_volume(added.volume, max_files, added.used);
        for (const container_fault& f : added.listing.faults.items())
            faults.add(f.kind, f.text, added.prefix + f.where);
    }

    bool next(member& out, unpack_budget& budget) override {
        while (current_ < volumes_.size()) {
            open_volume& v = volumes_[current_];
            if (v.next_file >= v.listing.files.size()) {
                ++current_;
                continue;
            }
            const amiga_file& file = v.listing.files[v.next_file++];
            const std::uint64_t size = std::min(file.size, volume_capacity(v.volume));
            if (!host_can_hold(size) || !budget.take(size)) {
                faults.add(decode_fault::unsupported, over_budget_text);
                return false;
            }
            out.path = v.prefix + file.path;
            read_amiga_file(v.volume, file, v.used, out.bytes, out.faults);
            budget.give_back(size - out.bytes.size()); // a file cut short
            return true;
        }
        return false;
    }

  private:
    std::vector<open_volume> volumes_; // no more are added once reading starts
    std::size_t current_ = 0;
};

} // namespace

std::unique_ptr<layer> open_disk_image(input_kind kind, bytes data, std::size_t max_files) {
    auto disk = std::make_unique<disk_layer>();
    if (kind == input_kind::non_dos_disk) {
        disk->faults.add(decode_fault::unsupported,
                         "not an AmigaDOS disk (a trackloader or another file system)");
        return disk;
    }
    if (kind == input_kind::hdf_rdb) {
        partition_table table = read_rdb(data);
        for (const container_fault& f : table.faults.items())
            disk->faults.add(f.kind, f.text, f.where);
        for (partition& p : table.partitions) disk->add_volume(p.name, p.volume, max_files);
        return disk;
    }
    amiga_volume v;
    v.data = data;
    v.block_size = amiga_sector_bytes;
    v.blocks = data.size() / amiga_sector_bytes;
    if (kind == input_kind::adf) {
        // A floppy cut short keeps the geometry of the floppy it was.
        v.blocks = (data.size() <= adf_dd_bytes ? adf_dd_bytes : adf_hd_bytes) / amiga_sector_bytes;
        if (data.size() != adf_dd_bytes && data.size() != adf_hd_bytes)
            disk->faults.add(decode_fault::ended_early, "disk image shorter than a floppy");
    }
    disk->add_volume("", v, max_files);
    return disk;
}

} // namespace celflip
