#pragma once
// Storage for the large buffers of a conversion: the input, the planar
// buffers and the frame file. Blocks of big_block_bytes and more are mapped
// straight from the kernel at a 2 MiB boundary and marked for transparent huge
// pages, so that the first touch of a multi-megabyte buffer costs a few page
// faults instead of hundreds (Linux with huge pages in "madvise" mode, the
// Debian default). Smaller blocks come from the ordinary heap.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace celflip {

// Under AddressSanitizer every block comes from the heap, so that reads and
// writes past a buffer still hit its red zones. So it does everywhere but on
// Linux on x86-64, where the huge-page mapping is made and measured (other
// systems lack MADV_HUGEPAGE; a 32-bit host has little address space to
// spare; WebAssembly's mmap is emulated on the heap, which cannot give back
// part of a block as the alignment trim does), and when the build asks for it
// (CELFLIP_HEAP_ONLY).
#if defined(__SANITIZE_ADDRESS__)
#define CELFLIP_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELFLIP_HEAP_ONLY 1
#endif
#endif
#if !(defined(__linux__) && defined(__x86_64__))
#ifndef CELFLIP_HEAP_ONLY
#define CELFLIP_HEAP_ONLY 1
#endif
#endif
#ifdef CELFLIP_HEAP_ONLY
inline constexpr std::size_t big_block_bytes = static_cast<std::size_t>(-1);
#else
inline constexpr std::size_t big_block_bytes = std::size_t{1} << 20;
#endif

// Both throw nothing: big_allocate returns null when the kernel refuses.
void* big_allocate(std::size_t bytes) noexcept;
void big_deallocate(void* block, std::size_t bytes) noexcept;

template <class T> struct big_allocator {
    using value_type = T;
    big_allocator() = default;
    template <class U> big_allocator(const big_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < big_block_bytes) return std::allocator<T>{}.allocate(n);
        void* block = big_allocate(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < big_block_bytes)
            std::allocator<T>{}.deallocate(p, n);
        else
            big_deallocate(p, n * sizeof(T));
    }
    template <class U> bool operator==(const big_allocator<U>&) const noexcept { return true; }
};

using big_vector = std::vector<std::uint8_t, big_allocator<std::uint8_t>>;

// The same storage, but resize() leaves new bytes as they are instead of
// zeroing them: for a buffer that is filled straight away (the input, by read).
template <class T> struct big_unset_allocator : big_allocator<T> {
    template <class U> struct rebind { using other = big_unset_allocator<U>; };
    big_unset_allocator() = default;
    template <class U> big_unset_allocator(const big_unset_allocator<U>&) noexcept {}
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using big_unset_vector = std::vector<std::uint8_t, big_unset_allocator<std::uint8_t>>;

} // namespace celflip
