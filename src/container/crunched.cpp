// Crunched files and DMS disk archives, through libancient (C++, throws: every
// call is inside a try). One file unpacks to one file, whose bytes take the
// place of the packed ones:
//   PP20    PowerPacker: 4 efficiency bytes, a bit stream read backwards, the
//           unpacked size in the last 4 bytes (24 bits) and the bits to skip
//   PX20    PowerPacker with a password: refused (libancient 2.0 reads no PX20)
//   XPKF    XPK: 8 the method id (SQSH, NUKE, ...), 12 the unpacked size
//   IMP!    Imploder (and clones ATN!, ...): 4 the unpacked size
//   DMS!    DiskMasher: tracks of a floppy; libancient gives the tracks held
//           and their place in the disk image, which is rebuilt whole (tracks
//           not in the archive are zeros). An archive packed with a password
//           is read without it (libancient finds the key); one it cannot
//           read is reported as password-protected
// libancient checks the sizes it is given against its own limit (16 MiB) and
// tells the unpacked size before unpacking, so the budget is taken first. A
// checksum that fails is reported and the unpacked bytes still used.
#include <ancient/ancient.hpp>
#include <new>
#include <string>

#include "container/layer.h"

namespace celflip {
namespace {

std::unique_ptr<layer> failed(decode_fault kind, const char* text) {
    auto l = std::make_unique<empty_layer>();
    l->faults.add(kind, text);
    return l;
}

const char* damaged_text(input_kind kind) {
    switch (kind) {
    case input_kind::dms:
        return "DMS data damaged";
    case input_kind::powerpacker:
        return "PowerPacker data damaged";
    case input_kind::xpk:
        return "XPK data damaged";
    default:
        return "Imploder data damaged";
    }
}

// DMS header: the info bits at 10 (16 bits); bit 1 marks an archive packed
// with a password. libancient finds the key itself; only when that fails is
// the archive reported as protected.
constexpr std::size_t dms_info_at = 10;
constexpr std::uint16_t dms_encrypted_bit = 2;

bool dms_encrypted(bytes packed) {
    return (be16_at(packed, dms_info_at) & dms_encrypted_bit) != 0;
}

const char* checksum_text(input_kind kind) {
    return kind == input_kind::dms ? "DMS data fails its CRC" : "crunched data fails its checksum";
}

} // namespace

bool crunched_available() {
    return true;
}

std::unique_ptr<layer> open_crunched(input_kind kind, bytes packed, unpack_budget& budget) {
    if (kind == input_kind::powerpacker_encrypted)
        return unsupported_layer("password-protected PowerPacker (PX20)");
    try {
        std::unique_ptr<ancient::Decompressor> d;
        try {
            d = std::make_unique<ancient::Decompressor>(packed.data(), packed.size(), true, true);
        } catch (const ancient::VerificationError&) {
            return failed(decode_fault::malformed, checksum_text(kind));
        } catch (const ancient::Error&) {
            if (kind == input_kind::dms && dms_encrypted(packed))
                return failed(decode_fault::unsupported, "password-protected DMS");
            if (kind == input_kind::xpk && packed.size() >= 12) {
                // An XPK method libancient does not know, named by its id.
                std::string id(reinterpret_cast<const char*>(packed.data() + 8), 4);
                for (char& c : id)
                    if (static_cast<unsigned char>(c) < 0x20 ||
                        static_cast<unsigned char>(c) >= 0x7F)
                        c = '?';
                auto l = std::make_unique<empty_layer>();
                l->faults.add(decode_fault::unsupported,
                              "XPK method " + id + " or damaged XPK data");
                return l;
            }
            return failed(decode_fault::malformed, damaged_text(kind));
        }
        const std::uint64_t raw = d->getRawSize().value_or(ancient::Decompressor::getMaxRawSize());
        const std::uint64_t image = d->getImageSize().value_or(0);
        const std::uint64_t size = std::max(raw, image);
        if (!host_can_hold(size) || !budget.take(size)) {
            budget.exhaust();
            return failed(decode_fault::unsupported, over_budget_text);
        }
        fault_list faults;
        std::vector<std::uint8_t> out;
        try {
            out = d->decompress(true);
        } catch (const ancient::VerificationError&) {
            faults.add(decode_fault::malformed, checksum_text(kind));
            out = d->decompress(false);
        }
        if (d->getImageSize() && d->getImageOffset()) {
            // A disk archive: place the tracks held in a whole image.
            const std::size_t offset = *d->getImageOffset(), whole = *d->getImageSize();
            if (offset > whole || out.size() > whole - offset) {
                faults.add(decode_fault::malformed, damaged_text(kind));
            } else if (offset != 0 || out.size() != whole) {
                std::vector<std::uint8_t> disk(whole, 0);
                std::copy(out.begin(), out.end(),
                          disk.begin() + static_cast<std::ptrdiff_t>(offset));
                out = std::move(disk);
            }
        }
        if (out.size() < size)
            budget.give_back(size - out.size());
        else
            budget.take(out.size() - size);
        auto l = std::make_unique<single_file_layer>(std::move(out));
        l->faults = std::move(faults);
        return l;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // Anything else libancient throws: the data could not be unpacked.
        if (kind == input_kind::dms && dms_encrypted(packed))
            return failed(decode_fault::unsupported, "password-protected DMS");
        return failed(decode_fault::malformed, damaged_text(kind));
    }
}

} // namespace celflip
