#pragma once
// Exact times for colour cycling: seconds as fractions of two 64-bit
// integers in lowest terms. Step periods (16384 / (60 x rate) s, or a
// Graphicraft time in microseconds), the instants at which ranges step, the
// length of a whole loop and the delays of its frames are all such
// fractions; no floating point is used, so every platform (32-bit builds and
// WebAssembly included) gets the same frames and the same delays.
//
// Products are formed in 128 bits (a portable pair of 64-bit words, as not
// every target has a 128-bit integer type), so comparisons and quotients
// never overflow. A result that does not fit 64 bits in lowest terms is
// refused (std::nullopt); `add_narrowed` instead keeps a close fraction that
// does fit, for running sums that may lose precision but must go on.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace celflip {

struct fraction {
    std::uint64_t num = 0;
    std::uint64_t den = 1; // never 0

    friend bool operator==(const fraction&, const fraction&) = default;
};

// num / den in lowest terms; a den of 0 gives 0 (callers never pass one).
fraction make_fraction(std::uint64_t num, std::uint64_t den);

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const fraction& a, const fraction& b);

std::optional<fraction> add(const fraction& a, const fraction& b);
// a - b; std::nullopt also when b is above a.
std::optional<fraction> subtract(const fraction& a, const fraction& b);
std::optional<fraction> multiply(const fraction& a, std::uint64_t k);
std::optional<fraction> multiply(const fraction& a, const fraction& b);
// The least common multiple of two positive fractions in lowest terms, the
// smallest fraction both divide a whole number of times:
// lcm(a/b, c/d) = lcm(a, c) / gcd(b, d).
std::optional<fraction> lcm(const fraction& a, const fraction& b);

// a + b exactly when the result fits in lowest terms, else the exact terms
// shifted right together until they fit: a relative error below 2^-31 for
// any sum under 2^32 (seconds: 136 years).
fraction add_narrowed(const fraction& a, const fraction& b);

// floor(a / b) for b above 0, at most UINT64_MAX.
std::uint64_t floor_quotient(const fraction& a, const fraction& b);
// a x k rounded to the nearest whole number, halves up; at most UINT64_MAX.
std::uint64_t round_product(const fraction& a, std::uint64_t k);

// A frame's display time as an animated PNG's fcTL holds it: num / den
// seconds in two 16-bit numbers; den is never 0 (which APNG reads as 1/100).
inline constexpr std::uint64_t delay_term_most = 65535;
struct frame_delay {
    std::uint16_t num = 1;
    std::uint16_t den = 1;
};

// The delays of frames whose boundaries are e(0) < e(1) < ... < e(n): frame
// j shows from e(j) to e(j + 1). Where d = e(j+1) - e(j) in lowest terms has
// both terms at most 65535 it is written as it is. Otherwise the frame aims
// at its exact end: target = e(j+1) - e(0) minus the delays written so far;
// den = 65535 when target < 1, else floor(65535 / target) (at least 1); num
// = round(target x den), from 1 to 65535. Every frame boundary then stays
// within 1 / (2 den) s of exact, with no drift over the frames (a frame
// longer than 65535 s, which APNG cannot hold, is written as 65535 s).
std::vector<frame_delay> sixteen_bit_delays(std::span<const fraction> boundaries);

// Seconds to the millisecond, rounded, without trailing zeros: "4.48", "3.2", "0.017", "60".
std::string seconds_text(const fraction& t);

} // namespace celflip
