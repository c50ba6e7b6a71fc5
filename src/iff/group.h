#pragma once
// The chunks inside one group chunk (FORM or FOR4), listed one at a time for
// the picture families that are read whole before they are drawn (Maya,
// CD-i, RGFX). A chunk inside a FORM is padded to an even length, inside a
// FOR4 (Maya) to a multiple of 4. A chunk is listed while its header starts
// before the group's end; its data may run past that end (SView5 writes
// RGFX files whose FORM size leaves out two chunks, so that RBOD ends past
// it) but never past the end of the input, where it is cut short. An ID must
// be four printable characters, not starting with a blank.
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "core/fourcc.h"

namespace celflip {

inline constexpr std::size_t form_alignment = 2, for4_alignment = 4;

// The padding of the chunks inside a group chunk of this ID: 4 for FOR4,
// CAT4 and LIS4, 2 for the others.
std::size_t alignment_of(const fourcc& group_id);

struct group_child {
    fourcc id{};
    std::uint32_t size = 0;
    std::size_t start = 0; // of its header, in the input
    bytes data;            // as much of it as the input holds
    bool cut_short() const { return data.size() < size; }
};

enum class group_step {
    child,            // a chunk was read
    end,              // the group's end (or the input's, after a whole chunk)
    header_cut_short, // the input ends inside a chunk header
    bad_id,           // a chunk ID that is not four printable characters
};

class group_children {
  public:
    // The group's chunks run from `begin` (after its type) to `end` of the input.
    group_children(bytes input, std::size_t begin, std::size_t end, std::size_t alignment);
    group_step next(group_child& out);
    // Where reading stands: after the last chunk read and its padding, within the input.
    std::size_t position() const { return at_; }

  private:
    bytes input_;
    std::size_t at_, end_, alignment_;
};

// FORM or FOR4: a chunk whose data is a form type and the chunks inside it.
bool is_group_chunk(const fourcc& id);

// The IDs an IFF file opens with: FORM, LIST, CAT, and Maya's FOR4, CAT4,
// LIS4 and FOR8.
bool is_file_group_id(const fourcc& id);

// Whether `head`, the first bytes of an input, opens an IFF file: its first
// four bytes are one of those IDs, or, when it is shorter, as one of them
// begins. An empty input does not.
bool opens_iff_file(bytes head);

} // namespace celflip
