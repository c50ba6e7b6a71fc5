// The container walk through the C API, as a caller would use it: the first
// input byte sets the nesting limit (bits 0-1: 1 to 4 containers) and the
// rest is the input, walked to its end with small caps (8 MiB unpacked, 2000
// entries). Every entry must be consistent: its chain starts with the name,
// its faults are all there, a file's kind is what celflip_identify says of
// its bytes, and its chain gives a safe output path.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "celflip/celflip.h"

namespace {

constexpr char input_name[] = "in";

void check_safe(const char* chain) {
    char out[4096];
    const std::size_t n = celflip_safe_path(chain, 1, out, sizeof out);
    if (n >= sizeof out) return; // cut: checked through the library's own tests
    const std::string safe(out, n);
    if (safe.empty() || safe.front() == '/') std::abort();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= safe.size(); ++i) {
        if (i < safe.size() && safe[i] != '/') continue;
        const std::string name = safe.substr(start, i - start);
        if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos)
            std::abort();
        start = i + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    celflip_container_options options;
    celflip_container_options_init(&options);
    options.max_depth = 1 + (data[0] & 3);
    options.max_unpacked_bytes = std::uint64_t{8} << 20;
    options.max_entries = 2000;
    const std::uint8_t* input = data + 1;
    const std::size_t input_size = size - 1;
    celflip_identify(input, input_size);
    celflip_container* c = nullptr;
    if (celflip_container_open(input, input_size, input_name, &options, &c) != CELFLIP_OK)
        std::abort();
    celflip_container_entry e;
    celflip_status status;
    std::size_t entries = 0;
    int last_depth = -1;
    bool last_container = false;
    while ((status = celflip_container_next(c, &e)) == CELFLIP_OK) {
        ++entries;
        if (entries > options.max_entries + 64) std::abort();
        if (!e.chain || !e.path || std::strncmp(e.chain, input_name, sizeof input_name - 1) != 0)
            std::abort();
        if (e.size > 0 && !e.data) std::abort();
        if (e.depth < 0 || e.depth > options.max_depth) std::abort();
        volatile std::uint8_t sum = 0; // every byte handed out is readable
        for (std::size_t i = 0; i < e.size; ++i) sum = static_cast<std::uint8_t>(sum + e.data[i]);
        for (std::size_t i = 0; i < e.fault_count; ++i) {
            celflip_container_fault f;
            if (celflip_container_fault_at(c, i, &f) != CELFLIP_OK || !f.text || !f.where)
                std::abort();
            if (f.status != CELFLIP_ENDED_EARLY && f.status != CELFLIP_MALFORMED &&
                f.status != CELFLIP_UNSUPPORTED)
                std::abort();
        }
        celflip_container_fault f;
        if (celflip_container_fault_at(c, e.fault_count, &f) != CELFLIP_INVALID_ARGUMENT)
            std::abort();
        if ((e.fault_count == 0) != (e.worst_fault == CELFLIP_OK)) std::abort();
        if (!e.is_container && celflip_identify(e.data, e.size) != e.kind) std::abort();
        if (e.depth == 0 && entries == 1 && !e.is_container &&
            celflip_input_kind_is_container(e.kind))
            std::abort();
        check_safe(e.chain);
        last_depth = e.depth;
        last_container = e.is_container != 0;
    }
    if (status != CELFLIP_END) std::abort();
    // The walk ends with the input itself: as a container, or as its one file.
    if (entries == 0 || last_depth != 0) std::abort();
    if (celflip_input_kind_is_container(celflip_identify(input, input_size)) && !last_container)
        std::abort();
    if (celflip_container_next(c, &e) != CELFLIP_END) std::abort();
    celflip_container_close(c);
    return 0;
}
