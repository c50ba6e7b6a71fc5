/*
 * Turns the text of --speed, --cycle-clock and --cycle-frames into convert_options; each setter
 * returns an empty string on success or the message to show. The speed is read as an exact count
 * of thousandths, so no decimal is rounded.
 */
#include "cli/cycle_options.h"

#include <charconv>

namespace celflip {
namespace {

constexpr std::uint64_t speed_thousandths_least = 1, speed_thousandths_most = 1000000;
constexpr std::uint64_t thousand = 1000;
constexpr std::size_t most_decimals = 3;

// Accepts only a non-empty run of digits consumed whole, so a sign, a space or a trailing
// character fails.
bool whole_number(std::string_view text, std::uint64_t& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// "2", "0.5", "1.25": thousandths of the factor, exactly.
bool parse_speed(std::string_view text, fraction& speed) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view decimals =
        dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    std::uint64_t units = 0, parts = 0;
    // At most seven whole digits keep units times 1000 far from overflow; an empty whole part, as
    // in ".5", fails.
    if (!whole_number(whole, units) || whole.size() > 7) return false;
    // A dot needs one to three digits after it, so "2." fails.
    if (dot != std::string_view::npos &&
        (decimals.size() > most_decimals || !whole_number(decimals, parts)))
        return false;
    // Pads the decimals to thousandths: "1.25" gives units 1 and parts 25, padded to 250, so 1250
    // thousandths.
    for (std::size_t i = decimals.size(); i < most_decimals; ++i) parts *= 10;
    const std::uint64_t thousandths = units * thousand + parts;
    if (thousandths < speed_thousandths_least || thousandths > speed_thousandths_most) return false;
    speed = make_fraction(thousandths, thousand);
    return true;
}

} // namespace

std::string set_speed(convert_options& options, std::string_view value) {
    if (!parse_speed(value, options.speed))
        return "--speed needs a number from 0.001 to 1000, with at most three decimals";
    return {};
}

std::string set_cycle_clock(convert_options& options, std::string_view value) {
    // Only the exact texts match, so "050" fails.
    if (value != "50" && value != "60") return "--cycle-clock needs 50 or 60";
    options.cycle_clock = value == "50" ? 50 : 60;
    return {};
}

std::string set_cycle_frames(convert_options& options, std::string_view value) {
    std::uint64_t frames = 0;
    // The bounds keep the narrowing to 32 bits exact.
    if (!whole_number(value, frames) || frames < 1 || frames > most_cycle_frames)
        return "--cycle-frames needs a whole number from 1 to " + std::to_string(most_cycle_frames);
    options.cycle_frames = static_cast<std::uint32_t>(frames);
    return {};
}

} // namespace celflip
