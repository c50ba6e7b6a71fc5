// The chunks inside a group, with the padding of its kind.
#include "iff/group.h"

#include <algorithm>
#include <cstring>

#include "iff/chunk.h"
#include "iff/chunk_ids.h"

namespace celflip {
namespace {

// An ID byte must lie in the printable ASCII range 0x20 to 0x7E; a blank may stand inside an ID
// but may not open it.
constexpr std::uint8_t id_first = 0x20, id_last = 0x7E, id_blank = 0x20;

// Reads the four ID bytes with no bounds check of its own; next() calls it only after has_bytes
// has confirmed a whole chunk header at `at`.
bool printable_id(bytes input, std::size_t at) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t c = u8_at(input, at + i);
        if (c < id_first || c > id_last || (i == 0 && c == id_blank)) return false;
    }
    return true;
}

} // namespace

// Any ID other than FOR4, CAT4 or LIS4 gets form_alignment.
std::size_t alignment_of(const fourcc& group_id) {
    for (const fourcc& wide : {id_for4, id_cat4, id_lis4})
        if (same_id(group_id, wide)) return for4_alignment;
    return form_alignment;
}

bool is_group_chunk(const fourcc& id) {
    return same_id(id, id_form) || same_id(id, id_for4);
}

namespace {
constexpr fourcc file_group_ids[] = {id_form, id_list, id_cat, id_for4, id_cat4, id_lis4, id_for8};
} // namespace

bool is_file_group_id(const fourcc& id) {
    for (const fourcc& group : file_group_ids)
        if (same_id(id, group)) return true;
    return false;
}

// Only the first n bytes are compared, so a two-byte head matches any group ID that begins with
// those two bytes.
bool opens_iff_file(bytes head) {
    const std::size_t n = std::min<std::size_t>(head.size(), 4);
    if (n == 0) return false;
    for (const fourcc& group : file_group_ids)
        if (std::memcmp(head.data(), group.c, n) == 0) return true;
    return false;
}

// Both bounds are clamped to the input's size, so a group size that overruns the input stops the
// walk at the input's end.
group_children::group_children(bytes input, std::size_t begin, std::size_t end,
                               std::size_t alignment)
    : input_(input), at_(std::min(begin, input.size())), end_(std::min(end, input.size())),
      alignment_(alignment) {}

group_step group_children::next(group_child& out) {
    if (at_ >= end_) return group_step::end;
    if (!has_bytes(input_, at_, chunk_header_bytes)) {
        // Jumping to the input's end makes every later next() return end instead of reporting the
        // same fault again.
        at_ = input_.size();
        return group_step::header_cut_short;
    }
    if (!printable_id(input_, at_)) {
        at_ = input_.size();
        return group_step::bad_id;
    }
    out.id = fourcc_at(input_, at_);
    out.size = be32_at(input_, at_ + 4);
    out.start = at_;
    const std::size_t data_at = at_ + chunk_header_bytes;
    // left may be 0 when the header ends exactly at the input's end; data is then empty.
    const std::size_t left = input_.size() - data_at;
    // The data is clipped to what the input holds; cut_short() compares this length with the
    // declared size.
    out.data = input_.subspan(data_at, std::min<std::size_t>(out.size, left));
    // The padded size, in 64 bits: a size near 2^32 must not wrap.
    const std::uint64_t padded =
        (std::uint64_t{out.size} + alignment_ - 1) / alignment_ * alignment_;
    // For example, size 5 with alignment 2 pads to 6; a padded size that reaches or passes the
    // input's end moves to the end, so the next call returns end.
    at_ = padded >= left ? input_.size() : data_at + static_cast<std::size_t>(padded);
    return group_step::child;
}

} // namespace celflip
