// The container walk as a source of inputs: listed once, read by a second
// walk that moves forward as the run asks for the entries.
#include "cli/container_inputs.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace celflip {
namespace {

// The container's own file is read whole, whatever its size (it is not
// counted in the unpacked limit): as much as this machine can address.
constexpr std::int64_t file_limit = std::numeric_limits<std::ptrdiff_t>::max();

// What the listing walk keeps of an entry: no bytes.
struct listed_entry {
    std::string chain;
    int depth = 0;
    bool is_container = false;
    celflip_input_kind kind = CELFLIP_INPUT_OTHER;
    celflip_status worst = CELFLIP_OK;
    std::uint64_t size = 0;
    std::vector<container_fault> faults;
    std::vector<std::string> holders; // innermost first while listing
};

std::vector<container_fault> faults_of(const celflip_container* walk, std::size_t count) {
    std::vector<container_fault> faults;
    for (std::size_t i = 0; i < count; ++i) {
        celflip_container_fault f;
        if (celflip_container_fault_at(walk, i, &f) == CELFLIP_OK)
            faults.push_back({f.status, f.text, f.where});
    }
    return faults;
}

// The second walk. read() is called by the run's threads, mostly in entry
// order; one mutex keeps the walk to one thread at a time.
class container_source final : public input_source {
  public:
    container_source(std::string path, const celflip_container_options& limits,
                     std::unordered_map<std::size_t, std::string> wanted)
        : path_(std::move(path)), limits_(limits), wanted_(std::move(wanted)),
          left_(wanted_.size()) {}
    ~container_source() override { celflip_container_close(walk_); }

    read_outcome read(const input_entry& entry, std::int64_t limit,
                      big_unset_vector& data) const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_) open();
        read_outcome outcome = failed_;
        if (outcome.result == read_result::ok) {
            if (const auto kept = kept_.find(entry.index); kept != kept_.end()) {
                data = std::move(kept->second);
                kept_.erase(kept);
            } else {
                outcome = walk_to(entry.index, data);
            }
            if (outcome.result == read_result::ok && static_cast<std::int64_t>(data.size()) > limit)
                outcome.result = read_result::too_long;
        }
        if (left_ > 0 && --left_ == 0) { // its last entry: the container is let go
            celflip_container_close(walk_);
            walk_ = nullptr;
            bytes_ = big_unset_vector{};
            kept_.clear();
        }
        return outcome;
    }

  private:
    void open() const {
        opened_ = true;
        failed_ = read_path(path_, file_limit, bytes_);
        if (failed_.result == read_result::too_long) failed_ = {read_result::failed, EFBIG, "read"};
        if (failed_.result == read_result::ok &&
            celflip_container_open(bytes_.data(), bytes_.size(), path_.c_str(), &limits_, &walk_) !=
                CELFLIP_OK)
            failed_ = {read_result::failed, ENOMEM, "read"};
    }

    // Walks on to entry `index`, keeping the wanted entries passed on the way.
    read_outcome walk_to(std::size_t index, big_unset_vector& data) const {
        while (walk_ && next_ <= index) {
            celflip_container_entry e;
            const celflip_status status = celflip_container_next(walk_, &e);
            const std::size_t at = next_++;
            const auto wanted = wanted_.find(at);
            // The file changed since it was listed: its entries are not the ones named.
            if (status != CELFLIP_OK || (wanted != wanted_.end() && wanted->second != e.chain))
                break;
            if (wanted == wanted_.end()) continue;
            big_unset_vector& into = at == index ? data : kept_[at];
            into.assign(e.data, e.data + e.size);
            if (at == index) return {};
        }
        return {read_result::failed, ESTALE, "read"};
    }

    const std::string path_;
    const celflip_container_options limits_;
    const std::unordered_map<std::size_t, std::string> wanted_; // entry -> its chain
    mutable std::mutex mutex_;
    mutable std::size_t left_; // entries not read yet
    mutable bool opened_ = false;
    mutable read_outcome failed_;
    mutable big_unset_vector bytes_;
    mutable celflip_container* walk_ = nullptr;
    mutable std::size_t next_ = 0; // the entry the walk gives next
    mutable std::unordered_map<std::size_t, big_unset_vector> kept_;
};

std::string last_component(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string safe_path(const std::string& path) {
    std::string out(celflip_safe_path(path.c_str(), 1, nullptr, 0), '\0');
    celflip_safe_path(path.c_str(), 1, out.data(), out.size() + 1);
    return out;
}

} // namespace

std::string container_fault_line(const container_fault& fault) {
    std::string line = "Container fault: " + fault.text;
    if (!fault.where.empty()) line += " (in " + fault.where + ")";
    return line;
}

container_listing list_container(input_list& list, const std::string& path,
                                 const std::string& below,
                                 const celflip_container_options& limits) {
    std::vector<listed_entry> listed;
    {
        big_unset_vector bytes;
        if (read_path(path, file_limit, bytes).result != read_result::ok)
            return container_listing::unreadable;
        celflip_container* walk = nullptr;
        if (celflip_container_open(bytes.data(), bytes.size(), path.c_str(), &limits, &walk) !=
            CELFLIP_OK)
            return container_listing::unreadable;
        celflip_container_entry e;
        celflip_status status;
        while ((status = celflip_container_next(walk, &e)) == CELFLIP_OK)
            listed.push_back({e.chain,
                              e.depth,
                              e.is_container != 0,
                              e.kind,
                              e.worst_fault,
                              e.size,
                              faults_of(walk, e.fault_count),
                              {}});
        celflip_container_close(walk);
        if (listed.size() == 1 && !listed[0].is_container) return container_listing::no_container;
        if (status != CELFLIP_END) { // out of memory: the rest is not listed
            listed.push_back(
                {path,
                 0,
                 true,
                 celflip_identify(bytes.data(), bytes.size()),
                 CELFLIP_UNSUPPORTED,
                 bytes.size(),
                 {{CELFLIP_UNSUPPORTED, "unsupported: out of memory; the rest is not read", ""}},
                 {}});
        }
    }
    // A container's entry comes after its files: those since the last entry
    // at its depth or above are inside it.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].is_container) continue;
        for (std::size_t j = i; j-- > 0 && listed[j].depth > listed[i].depth;)
            if (listed[j].holders.empty() || listed[j].holders.back() != listed[i].chain)
                listed[j].holders.push_back(listed[i].chain); // an ADZ and its ADF: one name
    }
    std::unordered_map<std::size_t, std::string> wanted;
    const std::size_t first = list.entries.size();
    const std::string folder =
        (below.empty() ? last_component(path) : below) + container_folder_suffix + "/";
    for (std::size_t i = 0; i < listed.size(); ++i) {
        listed_entry& l = listed[i];
        const bool iff = !l.is_container && l.kind == CELFLIP_INPUT_IFF;
        if (!iff && l.faults.empty()) {
            if (!l.is_container) ++list.skipped;
            continue;
        }
        auto part = std::make_unique<container_part>();
        std::reverse(l.holders.begin(), l.holders.end());
        part->containers = std::move(l.holders);
        if (l.is_container || celflip_input_kind_is_container(l.kind)) // one not opened too
            part->kind = celflip_input_kind_name(l.kind);
        part->faults = std::move(l.faults);
        part->worst = l.worst;
        part->size = l.size;
        part->convert = iff;
        input_entry entry{l.chain, below, path, nullptr, i, 0, part.get()};
        // Inside the container: a folder named after it. The input's own
        // unpacked bytes (a crunched or gzipped file) are named as the file.
        if (l.chain.size() > path.size()) {
            const std::string inside = safe_path(l.chain.substr(path.size() + 1));
            entry.naming = path + container_folder_suffix + "/" + inside;
            entry.below = folder + inside;
        }
        if (iff) wanted.emplace(i, l.chain);
        list.entries.push_back(std::move(entry));
        list.parts.push_back(std::move(part));
    }
    const input_source& source = *list.sources.emplace_back(
        std::make_unique<container_source>(path, limits, std::move(wanted)));
    for (std::size_t i = first; i < list.entries.size(); ++i) list.entries[i].source = &source;
    return container_listing::listed;
}

} // namespace celflip
