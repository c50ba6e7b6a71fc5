// Fractions of 64-bit integers, with 128-bit intermediate products held as
// two 64-bit words (high, low). Division is done a bit at a time: the
// callers divide at most a few thousand times a loop, so clarity wins over
// speed.
#include "core/exact_time.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace celflip {
namespace {

constexpr std::uint64_t all_ones = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t low_half = 0xFFFFFFFFu;
constexpr int half_bits = 32, word_bits = 64, wide_bits = 128;

struct wide {
    std::uint64_t hi = 0, lo = 0;
};

bool fits_narrow(const wide& a) {
    return a.hi == 0;
}

bool is_zero(const wide& a) {
    return a.hi == 0 && a.lo == 0;
}

bool less(const wide& a, const wide& b) {
    return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
}

wide multiply_wide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & low_half, a1 = a >> half_bits;
    const std::uint64_t b0 = b & low_half, b1 = b >> half_bits;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> half_bits) + (p01 & low_half) + (p10 & low_half);
    return {p11 + (p01 >> half_bits) + (p10 >> half_bits) + (middle >> half_bits),
            (p00 & low_half) | (middle << half_bits)};
}

// a + b, and whether it carried out of 128 bits.
wide add_wide(const wide& a, const wide& b, bool& carry) {
    const std::uint64_t lo = a.lo + b.lo;
    const std::uint64_t c = lo < a.lo ? 1 : 0;
    const std::uint64_t hi = a.hi + b.hi + c;
    carry = hi < a.hi || (hi == a.hi && c != 0);
    return {hi, lo};
}

// a - b, modulo 2^128.
wide subtract_wide(const wide& a, const wide& b) {
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

wide shift_left(const wide& a) {
    return {(a.hi << 1) | (a.lo >> (word_bits - 1)), a.lo << 1};
}

wide shift_right(const wide& a) {
    return {a.hi >> 1, (a.lo >> 1) | (a.hi << (word_bits - 1))};
}

struct quotient {
    wide q, r;
};

// n / d by long division, one bit at a time; d must not be 0.
quotient divide(const wide& n, const wide& d) {
    quotient out;
    for (int bit = wide_bits - 1; bit >= 0; --bit) {
        const bool top = (out.r.hi >> (word_bits - 1)) != 0;
        out.r = shift_left(out.r);
        const std::uint64_t word = bit >= word_bits ? n.hi : n.lo;
        out.r.lo |= (word >> (bit % word_bits)) & 1u;
        out.q = shift_left(out.q);
        // The remainder stays below d, so one subtraction is always enough;
        // `top` says it passed 2^128, where the wrapped subtraction is exact.
        if (top || !less(out.r, d)) {
            out.r = subtract_wide(out.r, d);
            out.q.lo |= 1u;
        }
    }
    return out;
}

wide gcd_wide(wide a, wide b) {
    while (!is_zero(b)) {
        if (fits_narrow(a) && fits_narrow(b)) return {0, std::gcd(a.lo, b.lo)};
        const wide r = divide(a, b).r;
        a = b;
        b = r;
    }
    return a;
}

std::optional<fraction> reduced(const wide& num, const wide& den) {
    if (is_zero(num)) return fraction{0, 1};
    const wide g = gcd_wide(num, den);
    const wide n = divide(num, g).q, d = divide(den, g).q;
    if (!fits_narrow(n) || !fits_narrow(d)) return std::nullopt;
    return fraction{n.lo, d.lo};
}

// num / den in lowest terms when that fits, else both terms shifted right
// together until they do.
fraction narrowed(wide num, wide den) {
    if (const auto exact = reduced(num, den)) return *exact;
    while (!fits_narrow(num) || !fits_narrow(den)) {
        num = shift_right(num);
        den = shift_right(den);
    }
    return den.lo == 0 ? fraction{all_ones, 1} : make_fraction(num.lo, den.lo);
}

std::uint64_t saturated(const wide& a) {
    return fits_narrow(a) ? a.lo : all_ones;
}

// The sum's terms over a common denominator, before reduction.
void common_terms(const fraction& a, const fraction& b, wide& an, wide& bn, wide& den) {
    const std::uint64_t g = std::gcd(a.den, b.den);
    an = multiply_wide(a.num, b.den / g);
    bn = multiply_wide(b.num, a.den / g);
    den = multiply_wide(a.den / g, b.den);
}

} // namespace

fraction make_fraction(std::uint64_t num, std::uint64_t den) {
    if (den == 0 || num == 0) return {0, 1};
    const std::uint64_t g = std::gcd(num, den);
    return {num / g, den / g};
}

int compare(const fraction& a, const fraction& b) {
    const wide left = multiply_wide(a.num, b.den), right = multiply_wide(b.num, a.den);
    return less(left, right) ? -1 : less(right, left) ? 1 : 0;
}

std::optional<fraction> add(const fraction& a, const fraction& b) {
    wide an, bn, den;
    common_terms(a, b, an, bn, den);
    bool carry = false;
    const wide sum = add_wide(an, bn, carry);
    if (carry) return std::nullopt;
    return reduced(sum, den);
}

std::optional<fraction> subtract(const fraction& a, const fraction& b) {
    wide an, bn, den;
    common_terms(a, b, an, bn, den);
    if (less(an, bn)) return std::nullopt;
    return reduced(subtract_wide(an, bn), den);
}

std::optional<fraction> multiply(const fraction& a, std::uint64_t k) {
    if (k == 0 || a.num == 0) return fraction{0, 1};
    const std::uint64_t g = std::gcd(k, a.den);
    const wide num = multiply_wide(a.num, k / g);
    if (!fits_narrow(num)) return std::nullopt;
    return fraction{num.lo, a.den / g};
}

std::optional<fraction> multiply(const fraction& a, const fraction& b) {
    if (a.num == 0 || b.num == 0) return fraction{0, 1};
    // Both are in lowest terms: crossing out the common factors leaves the
    // product in lowest terms too.
    const std::uint64_t g1 = std::gcd(a.num, b.den), g2 = std::gcd(b.num, a.den);
    const wide num = multiply_wide(a.num / g1, b.num / g2);
    const wide den = multiply_wide(a.den / g2, b.den / g1);
    if (!fits_narrow(num) || !fits_narrow(den)) return std::nullopt;
    return fraction{num.lo, den.lo};
}

std::optional<fraction> lcm(const fraction& a, const fraction& b) {
    if (a.num == 0 || b.num == 0) return std::nullopt;
    const wide num = multiply_wide(a.num / std::gcd(a.num, b.num), b.num);
    if (!fits_narrow(num)) return std::nullopt;
    return fraction{num.lo, std::gcd(a.den, b.den)};
}

fraction add_narrowed(const fraction& a, const fraction& b) {
    wide an, bn, den;
    common_terms(a, b, an, bn, den);
    bool carry = false;
    wide sum = add_wide(an, bn, carry);
    if (carry) { // halve both terms once to bring the sum back into 128 bits
        sum = shift_right(sum);
        sum.hi |= std::uint64_t{1} << (word_bits - 1);
        den = shift_right(den);
        if (is_zero(den)) return {all_ones, 1};
    }
    return narrowed(sum, den);
}

std::uint64_t floor_quotient(const fraction& a, const fraction& b) {
    const wide d = multiply_wide(a.den, b.num);
    if (is_zero(d)) return all_ones;
    return saturated(divide(multiply_wide(a.num, b.den), d).q);
}

std::uint64_t round_product(const fraction& a, std::uint64_t k) {
    // floor((2 a.num k + a.den) / (2 a.den)), with a.num k below 2^128.
    const wide product = multiply_wide(a.num, k);
    if ((product.hi >> (word_bits - 1)) != 0) return all_ones;
    bool carry = false;
    const wide n = add_wide(shift_left(product), {0, a.den}, carry);
    return saturated(divide(n, shift_left({0, a.den})).q);
}

namespace {

constexpr std::uint64_t milliseconds_a_second = 1000;

// The delay of a frame that cannot be written exactly: it aims at the
// frame's exact end from what has been written so far.
frame_delay aimed_delay(const fraction& end, const fraction& written) {
    if (compare(end, written) <= 0) return {1, static_cast<std::uint16_t>(delay_term_most)};
    const fraction target = subtract(end, written).value_or(fraction{});
    std::uint64_t den = delay_term_most;
    if (compare(target, fraction{1, 1}) >= 0)
        den = std::max<std::uint64_t>(1, floor_quotient(fraction{delay_term_most, 1}, target));
    const std::uint64_t num =
        std::clamp<std::uint64_t>(round_product(target, den), 1, delay_term_most);
    return {static_cast<std::uint16_t>(num), static_cast<std::uint16_t>(den)};
}

} // namespace

std::vector<frame_delay> sixteen_bit_delays(std::span<const fraction> boundaries) {
    std::vector<frame_delay> delays;
    if (boundaries.size() < 2) return delays;
    delays.reserve(boundaries.size() - 1);
    const fraction origin = boundaries.front();
    fraction written{};
    for (std::size_t j = 0; j + 1 < boundaries.size(); ++j) {
        const auto exact = subtract(boundaries[j + 1], boundaries[j]);
        frame_delay delay;
        if (exact && exact->num >= 1 && exact->num <= delay_term_most &&
            exact->den <= delay_term_most)
            delay = {static_cast<std::uint16_t>(exact->num),
                     static_cast<std::uint16_t>(exact->den)};
        else
            delay = aimed_delay(subtract(boundaries[j + 1], origin).value_or(fraction{}), written);
        written = add_narrowed(written, make_fraction(delay.num, delay.den));
        delays.push_back(delay);
    }
    return delays;
}

std::string seconds_text(const fraction& t) {
    const std::uint64_t ms = round_product(t, milliseconds_a_second);
    std::string text = std::to_string(ms / milliseconds_a_second);
    std::uint64_t rest = ms % milliseconds_a_second;
    if (rest == 0) return text;
    std::string digits = std::to_string(rest);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

} // namespace celflip
