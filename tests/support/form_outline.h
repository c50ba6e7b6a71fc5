#pragma once
// What an IFF file holds, found by a walk over its chunk headers alone and
// apart from the converter's reader: tests on files nobody here wrote use it
// to know how many frames to expect.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fixture {

struct form_outline {
    std::string type;             // the outer FORM's type; empty when the file is no FORM
    std::size_t nested_forms = 0; // FORMs directly inside it that end within it
};
form_outline outline_of(std::span<const std::uint8_t> file);

// Frames the file holds: one per nested FORM of an ANIM, one for any other
// FORM (a picture), none for a file that is no FORM.
std::size_t frames_held(std::span<const std::uint8_t> file);

} // namespace fixture
