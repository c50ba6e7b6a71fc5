#pragma once
// Every entry of a container walk through the C API, copied out, for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "celflip/celflip.h"
#include "support/iff_writer.h"

namespace fixture {

struct walked_fault {
    celflip_status status;
    std::string text; // "malformed: a block is met twice"
    std::string where;
};

struct walked {
    std::string chain, path;
    byte_vec data;
    int depth = 0;
    celflip_input_kind holder = CELFLIP_INPUT_OTHER;
    celflip_input_kind kind = CELFLIP_INPUT_OTHER;
    bool is_container = false;
    std::vector<walked_fault> faults;

    // Whether a fault's text (and place, when given) is among the faults.
    bool has_fault(const std::string& text, const std::string& where = "*") const;
};

struct walk_result {
    celflip_status end = CELFLIP_END; // the status that ended the walk
    std::vector<walked> entries;

    // The file entries (not containers), by chain.
    const walked* file(const std::string& chain) const;
    std::vector<const walked*> files() const;
    std::vector<const walked*> containers() const;
};

walk_result walk_all(const byte_vec& input, const std::string& name,
                     const celflip_container_options* options = nullptr);

} // namespace fixture
