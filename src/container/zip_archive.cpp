// zip archives, through libzip, read from the bytes in memory by their
// central directory. Each entry's size comes from the directory and is taken
// from the budget before the entry is unpacked, into a buffer that grows to
// that size as the data comes;
// libzip checks each entry's CRC-32 at its end. Entries whose names end in
// '/' are folders. Names are UTF-8 when they read as UTF-8 (the flag that
// says so is often missing) and Latin-1 otherwise, as Amiga zip tools wrote
// them. Encrypted entries and methods libzip cannot unpack are reported on
// the archive, by name.
#include <string>
#include <zip.h>

#include "container/latin1.h"
#include "container/layer.h"

namespace celflip {
namespace {

std::string entry_name(const char* raw) {
    const std::string_view name = raw ? raw : "";
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t n = utf8_sequence_length(name.substr(at));
        if (n == 0) return latin1_to_utf8(name);
        at += n;
    }
    return std::string(name);
}

class zip_layer : public layer {
  public:
    explicit zip_layer(bytes data) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            throw std::bad_alloc();
        }
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive_) {
            zip_source_free(source);
            const int code = zip_error_code_zip(&error);
            zip_error_fini(&error);
            if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
            faults.add(decode_fault::malformed, "zip directory damaged or missing");
            return;
        }
        zip_error_fini(&error);
        const zip_int64_t n = zip_get_num_entries(archive_, 0);
        count_ = n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    ~zip_layer() override {
        if (archive_) zip_discard(archive_);
    }
    zip_layer(const zip_layer&) = delete;
    zip_layer& operator=(const zip_layer&) = delete;

    bool next(member& out, unpack_budget& budget) override {
        while (next_ < count_) {
            const zip_uint64_t index = next_++;
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0) {
                faults.add(decode_fault::malformed, "zip directory entry damaged");
                continue;
            }
            std::string path = entry_name(st.name);
            if (!path.empty() && path.back() == '/') continue; // a folder
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
                faults.add(decode_fault::unsupported, "encrypted zip entry", path);
                continue;
            }
            if ((st.valid & ZIP_STAT_COMP_METHOD) &&
                !zip_compression_method_supported(st.comp_method, 0)) {
                faults.add(decode_fault::unsupported,
                           "zip compression method " + std::to_string(st.comp_method), path);
                continue;
            }
            const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            if (!host_can_hold(size) || !budget.take(size)) {
                faults.add(decode_fault::unsupported, over_budget_text, path);
                budget.exhaust();
                return false;
            }
            out.path = std::move(path);
            read_entry(index, size, out);
            budget.give_back(size - out.bytes.size());
            return true;
        }
        return false;
    }

  private:
    void read_entry(zip_uint64_t index, std::uint64_t size, member& out) {
        zip_file_t* f = zip_fopen_index(archive_, index, 0);
        if (!f) {
            out.faults.add(decode_fault::malformed, "zip entry damaged");
            return;
        }
        bool failed = !read_growing(size, out.bytes, [f](std::uint8_t* buf, std::size_t n) {
            return static_cast<long long>(zip_fread(f, buf, n));
        });
        const std::size_t got = out.bytes.size();
        if (!failed && got == size) {
            // The CRC is checked once the entry's end is read.
            std::uint8_t extra;
            if (zip_fread(f, &extra, 1) < 0) failed = true;
        }
        if (failed) {
            const int code = zip_error_code_zip(zip_file_get_error(f));
            if (code == ZIP_ER_MEMORY) {
                zip_fclose(f);
                throw std::bad_alloc();
            }
            out.faults.add(decode_fault::malformed,
                           code == ZIP_ER_CRC ? "zip data fails its CRC" : "zip data damaged");
        } else if (got < size) {
            out.faults.add(decode_fault::ended_early, "zip data ends before the entry's size");
        }
        zip_fclose(f);
    }

    zip_t* archive_ = nullptr;
    std::uint64_t count_ = 0;
    std::uint64_t next_ = 0;
};

} // namespace

bool zip_available() {
    return true;
}

std::unique_ptr<layer> open_zip(bytes data) {
    return std::make_unique<zip_layer>(data);
}

} // namespace celflip
