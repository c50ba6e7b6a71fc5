#pragma once
// What a thumbnailer may spend on one file. File managers run it on every
// file a user browses, so a hostile file must not hang it or exhaust memory.
#include <cstdint>

namespace celflip::thumbnail {

// Wall-clock and processor time (seconds): past either the program stops,
// removes the file it was writing and exits with status 1.
inline constexpr unsigned time_limit_seconds = 10;
// Address space of the whole process; an allocation past it fails, and the
// library answers "out of memory".
inline constexpr std::int64_t address_space_bytes = std::int64_t{1} << 30;
// The library's largest picture buffer (its default is 2 GiB): 128 MiB is a
// picture of 32 million pixels in RGBA, 8192 x 4096.
inline constexpr std::int64_t max_buffer_bytes = std::int64_t{128} << 20;
// Only so much of a file is read: the first frame of an animation is at its
// start, and a picture needs no more than its buffer's worth of data.
inline constexpr std::int64_t max_input_bytes = std::int64_t{256} << 20;

// Sets the time and memory limits and the handlers that end the program
// when a limit (or SIGTERM, SIGINT, SIGHUP, or SIGBUS from a file that
// shrank while mapped) stops it. Under AddressSanitizer and
// ThreadSanitizer, which reserve far more address space, the address-space
// limit is left as it was.
void arm_limits();

// The file to remove if the program is stopped while it writes it (null:
// none). The path is copied; it must be shorter than 4096 bytes.
void remove_if_stopped(const char* path);

} // namespace celflip::thumbnail
