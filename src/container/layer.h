#pragma once
// One open container, as the walk (walk.cpp) sees it: something that hands
// out the files inside it one at a time. Each container kind has its own
// file (disk_image.cpp, lha_archive.cpp, zip_archive.cpp, gzip.cpp,
// crunched.cpp); a build without the library a kind needs opens it as a
// layer that holds nothing but a fault saying so.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container/fault_list.h"
#include "container/kinds.h"
#include "core/bytes.h"

namespace celflip {

// Bytes the walk may still unpack for one top-level container. Every
// unpacked size is taken from it before its buffer is allocated; once a take
// fails, the walk stops.
class unpack_budget {
  public:
    explicit unpack_budget(std::uint64_t bytes) : left_(bytes) {}
    // Takes n bytes; false (and exhausted from then on) when fewer are left.
    bool take(std::uint64_t n) {
        if (exhausted_ || n > left_) {
            exhausted_ = true;
            return false;
        }
        left_ -= n;
        return true;
    }
    // Returns bytes taken for a buffer that came out smaller.
    void give_back(std::uint64_t n) { left_ += n; }
    // Stops the walk: a container went past the limit.
    void exhaust() { exhausted_ = true; }
    bool exhausted() const { return exhausted_; }
    std::uint64_t left() const { return left_; }

  private:
    std::uint64_t left_;
    bool exhausted_ = false;
};

inline constexpr const char* over_budget_text =
    "unpacked bytes past the limit for one container; the rest is not read";

// Whether a buffer of n bytes can be asked for on this host at all.
inline bool host_can_hold(std::uint64_t n) {
    return n <= static_cast<std::uint64_t>(PTRDIFF_MAX);
}

// Reads up to `announced` bytes from `read` (which fills a buffer and returns
// how many bytes it wrote, 0 at the end, or -1 on an error) into `out`. The
// buffer grows as it fills, so that a header announcing far more than the
// data holds costs no more than the data; returns false on an error.
template <class Read>
bool read_growing(std::uint64_t announced, std::vector<std::uint8_t>& out, Read read) {
    constexpr std::size_t first_bytes = std::size_t{1} << 16;
    std::size_t filled = 0;
    while (filled < announced) {
        if (filled == out.size()) {
            const std::uint64_t grown = std::min<std::uint64_t>(
                announced, std::max<std::uint64_t>(first_bytes, out.size() * std::uint64_t{2}));
            out.resize(static_cast<std::size_t>(grown));
        }
        const long long n = read(out.data() + filled, out.size() - filled);
        if (n < 0) {
            out.resize(filled);
            return false;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return true;
}

// One file inside a container.
struct member {
    std::string path;                // UTF-8, '/' between folders; "" in a single-file layer
    std::vector<std::uint8_t> bytes; // the file's bytes, as far as they could be read
    fault_list faults;               // damage met in this file
};

class layer {
  public:
    virtual ~layer() = default;
    // The next file inside, into `out` (emptied first); false when there are
    // no more, or when the budget ran out (with a fault in `faults`).
    virtual bool next(member& out, unpack_budget& budget) = 0;

    fault_list faults; // damage that hits the container rather than one file in it
};

// A layer that holds nothing more.
class empty_layer : public layer {
  public:
    bool next(member&, unpack_budget&) override { return false; }
};

// A layer of one unnamed file: the bytes a single-file container unpacked to.
class single_file_layer : public layer {
  public:
    explicit single_file_layer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool next(member& out, unpack_budget&) override;

    bool handed_out = false;

  private:
    std::vector<std::uint8_t> bytes_;
};

// Opening each kind; `data` stays in place while the layer is open. A
// container that cannot be opened gives a layer whose faults say why.
std::unique_ptr<layer> open_disk_image(input_kind kind, bytes data, std::size_t max_files);
std::unique_ptr<layer> open_gzip(bytes data, unpack_budget& budget);
std::unique_ptr<layer> open_crunched(input_kind kind, bytes data, unpack_budget& budget);
std::unique_ptr<layer> open_lha(bytes data);
std::unique_ptr<layer> open_zip(bytes data);

// Whether this build reads the kind (a build without liblhasa, libancient,
// libzip or zlib does not read what needs it).
bool lha_available();
bool crunched_available();
bool zip_available();
bool gzip_available();

// A layer that only holds "unsupported: ...".
std::unique_ptr<layer> unsupported_layer(const char* text);

} // namespace celflip
