#pragma once
// Faults met in a container or in one file of it. Each keeps its kind apart
// (core/status.h: input ended early, malformed, unsupported), a text of fixed
// wording (a few name a value read from the data, such as a file system's
// four bytes), and where inside the container it was met ("" for the
// container as a whole). The same fault met again at the same place is kept
// once, and a list holds at most max_faults, so that a hostile container
// cannot grow it without bound.
#include <cstddef>
#include <string>
#include <vector>

#include "core/status.h"

namespace celflip {

struct container_fault {
    decode_fault kind = decode_fault::malformed;
    std::string text;
    std::string where;
};

class fault_list {
  public:
    static constexpr std::size_t max_faults = 32;

    void add(decode_fault kind, std::string text, std::string where = {});
    void add(const decode_status& status, std::string where = {}) {
        if (!status.ok()) add(status.fault, status.detail, std::move(where));
    }
    const std::vector<container_fault>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    // The most serious kind held (decode_fault::none when empty).
    decode_fault worst() const;

  private:
    std::vector<container_fault> items_;
};

// "malformed: hash chain meets a block twice", as core/status.h words it.
std::string describe(const container_fault& fault);

} // namespace celflip
