// The container walk (walk.h): a stack of open containers, each handing out
// its files one at a time, so that only the file being handed out is held
// beside the containers open around it.
#include "container/walk.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "container/sniff.h"

namespace celflip {

// One open container on the walk's stack. `data` views `own` when the container was unpacked from
// another, and views the caller's input for the outermost frame. `holder` is the kind of the frame
// below at push time, or other for the outermost. `depth` is the stack size at push, so the
// outermost frame is 0.
struct container_walk::frame {
    std::vector<std::uint8_t> own; // the container's bytes when it was unpacked from another
    bytes data;
    input_kind kind = input_kind::other;
    input_kind holder = input_kind::other;
    std::string chain, path;
    int depth = 0;
    fault_list faults; // the container's own: those of the file it was, then its layer's
    std::unique_ptr<layer> reader;
};

namespace {

constexpr const char* memory_text = "not enough memory to unpack";
constexpr const char* too_deep_text = "containers nested deeper than the limit";
constexpr const char* too_many_text = "more entries than the limit; the rest is not read";

// Disk images get the count of files still allowed, clamped to SIZE_MAX so a 64-bit limit fits
// `size_t`. Every kind not named here goes to `open_crunched`, including DMS, PowerPacker, XPK and
// Imploder.
std::unique_ptr<layer> open_layer(input_kind kind, bytes data, unpack_budget& budget,
                                  std::uint64_t files_left) {
    switch (kind) {
    case input_kind::adf:
    case input_kind::non_dos_disk:
    case input_kind::hdf_rdb:
    case input_kind::hdf_partition:
        return open_disk_image(
            kind, data, static_cast<std::size_t>(std::min<std::uint64_t>(files_left, SIZE_MAX)));
    case input_kind::gzip:
        return open_gzip(data, budget);
    case input_kind::lha:
        return open_lha(data);
    case input_kind::zip:
        return open_zip(data);
    default:
        return open_crunched(kind, data, budget);
    }
}

} // namespace

container_walk::container_walk(bytes input, std::string name, const walk_options& options)
    : input_(input), name_(std::move(name)), options_(options),
      budget_(options.max_unpacked_bytes) {}

container_walk::~container_walk() = default;

void container_walk::push(std::vector<std::uint8_t> own, bytes data, input_kind kind,
                          std::string chain, std::string path, fault_list faults) {
    auto f = std::make_unique<frame>();
    f->own = std::move(own);
    // The view is made from `f->own` after the move, so it points at the vector the frame keeps
    // rather than at the caller's.
    f->data = f->own.empty() ? data : bytes{f->own};
    f->kind = kind;
    f->holder = stack_.empty() ? input_kind::other : stack_.back()->kind;
    f->chain = std::move(chain);
    f->path = std::move(path);
    f->depth = static_cast<int>(stack_.size());
    f->faults = std::move(faults);
    // The entries left under `max_entries`, or 0 once it is reached. For example, 100000 allowed
    // with 99990 read gives 10.
    const std::uint64_t files_left =
        entries_ < options_.max_entries ? options_.max_entries - entries_ : 0;
    // An allocation failure while opening leaves an empty layer and a fault on the container. The
    // walk goes on and still gives the container's own entry.
    try {
        f->reader = open_layer(kind, f->data, budget_, files_left);
    } catch (const std::bad_alloc&) {
        f->reader = std::make_unique<empty_layer>();
        f->faults.add(decode_fault::unsupported, memory_text);
    }
    stack_.push_back(std::move(f));
}

// The container's own entry, given after everything it held. The frame is kept in `closed_` so
// that `out.data` and `out.faults` stay valid until the next call. The layer's faults are appended
// after those the container came with.
void container_walk::close_top(walk_entry& out) {
    closed_ = std::move(stack_.back());
    stack_.pop_back();
    for (const container_fault& f : closed_->reader->faults.items())
        closed_->faults.add(f.kind, f.text, f.where);
    out.chain = closed_->chain;
    out.path = closed_->path;
    out.data = closed_->data;
    out.depth = closed_->depth;
    out.holder = closed_->holder;
    out.kind = closed_->kind;
    out.is_container = true;
    out.faults = &closed_->faults;
}

bool container_walk::next(walk_entry& out) {
    // Releasing the previous entry's frame and member here is why an entry's data and faults last
    // only until the next call.
    closed_.reset();
    current_ = member{};
    out = walk_entry{};
    // On the first call only. A non-container input is one entry, and the stack stays empty, so
    // the next call returns false.
    if (!started_) {
        started_ = true;
        const input_kind kind = sniff(input_);
        if (!is_container(kind)) {
            out.chain = name_;
            out.data = input_;
            out.kind = kind;
            out.faults = &single_faults_;
            return true;
        }
        push({}, input_, kind, name_, "", {});
    }
    while (!stack_.empty()) {
        frame& top = *stack_.back();
        bool got = false;
        // Once stopped or out of budget, no layer is read again. Each frame left then closes in
        // turn and gives its own entry, so the walk unwinds instead of ending abruptly.
        if (!stopped_ && !budget_.exhausted()) {
            if (entries_ >= options_.max_entries) {
                // Recorded on the top layer, so the fault reaches that container's entry when it
                // closes.
                top.reader->faults.add(decode_fault::unsupported, too_many_text);
                stopped_ = true;
            } else {
                try {
                    current_ = member{};
                    got = top.reader->next(current_, budget_);
                } catch (const std::bad_alloc&) {
                    top.reader->faults.add(decode_fault::unsupported, memory_text, current_.path);
                    current_ = member{};
                    stopped_ = true;
                }
            }
        }
        if (!got) {
            close_top(out);
            return true;
        }
        ++entries_;
        const input_kind kind = sniff(current_.bytes);
        std::string chain = top.chain;
        // A member without a path, as from gzip or the crunchers, keeps its container's chain and
        // path.
        if (!current_.path.empty()) chain += ":" + current_.path;
        std::string path = current_.path.empty() ? top.path : current_.path;
        // With `max_depth` 8 and 8 frames open, a further container is not opened: it is handed
        // out as a file carrying the too-deep fault.
        if (is_container(kind) && static_cast<int>(stack_.size()) < options_.max_depth) {
            bytes data{current_.bytes};
            push(std::move(current_.bytes), data, kind, std::move(chain), std::move(path),
                 std::move(current_.faults));
            continue;
        }
        if (is_container(kind)) current_.faults.add(decode_fault::unsupported, too_deep_text);
        out.chain = std::move(chain);
        out.path = std::move(path);
        out.data = current_.bytes;
        out.depth = static_cast<int>(stack_.size());
        out.holder = top.kind;
        out.kind = kind;
        out.is_container = is_container(kind);
        out.faults = &current_.faults;
        return true;
    }
    return false;
}

bool single_file_layer::next(member& out, unpack_budget&) {
    if (handed_out) return false;
    handed_out = true;
    // Moved out, so the layer no longer holds the bytes once they are handed out; a second call
    // returns false.
    out.bytes = std::move(bytes_);
    return true;
}

std::unique_ptr<layer> unsupported_layer(const char* text) {
    auto l = std::make_unique<empty_layer>();
    l->faults.add(decode_fault::unsupported, text);
    return l;
}

} // namespace celflip
