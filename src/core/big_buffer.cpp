#include "core/big_buffer.h"

#ifdef CELFLIP_HEAP_ONLY
// Every block comes from the heap (see big_buffer.h): these are never called
// but for a block of the largest size_t, and then they refuse it.
namespace celflip {

void* big_allocate(std::size_t) noexcept {
    return nullptr;
}

void big_deallocate(void*, std::size_t) noexcept {}

} // namespace celflip
#else
#include <sys/mman.h>

namespace celflip {
namespace {

constexpr std::size_t small_page = std::size_t{1} << 12;
constexpr std::size_t huge_page = std::size_t{1} << 21;

std::size_t round_up(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

// Most memory a block may take beyond its size to end on a whole huge page.
constexpr std::size_t most_waste = std::size_t{512} << 10;

// The length mapped for a block: whole huge pages when that wastes at most a
// quarter of the block and at most most_waste, else whole small pages (the
// tail then has small pages).
std::size_t mapped_length(std::size_t bytes) {
    const std::size_t huge = round_up(bytes, huge_page);
    const std::size_t waste = huge - bytes;
    return waste <= bytes / 4 && waste <= most_waste ? huge : round_up(bytes, small_page);
}

} // namespace

void* big_allocate(std::size_t bytes) noexcept {
    const std::size_t length = mapped_length(bytes);
    if (length < bytes || length + huge_page < length) return nullptr;
    // Map a huge page more than needed and trim both ends to the boundary.
    void* raw = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, huge_page);
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + huge_page;
    if (end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE); // a hint: failure only costs speed
    return block;
}

void big_deallocate(void* block, std::size_t bytes) noexcept {
    if (block) ::munmap(block, mapped_length(bytes));
}

} // namespace celflip
#endif
