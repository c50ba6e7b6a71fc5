// The pool, the order of the reports, the names of the files, the progress
// line, the summary and the JSON records.
#include "cli/collection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/cancel.h"
#include "cli/record.h"
#include "cli/terminal.h"

namespace celflip {
namespace {

using clock_type = std::chrono::steady_clock;

// Inputs done but not yet printed, per thread: their reports wait in memory
// (their files are already on disk), so this bounds the memory they hold.
constexpr std::size_t held_per_thread = 8;
constexpr auto progress_interval = std::chrono::milliseconds(100); // ten a second at most
constexpr const char* saving_prefix = "Saving as  ";
constexpr const char* saving_suffix = " ...";

void ignore_line(void*, const char*, std::size_t) {}

// One input on its way: converted by a thread of the pool, then printed.
struct slot {
    cancel_token cancel;
    job_outcome outcome;
    report held; // its report, when held (no sink: the lines are kept in its text)
    clock_type::time_point started;
    bool done = false;      // guarded by the pool's mutex
    bool cancelled = false; // the time limit was met (the printing thread's own)
};

// The names written in the run so far, as a file system that folds case
// would compare them.
class written_names {
  public:
    bool taken(const std::string& name) const { return names_.count(key(name)) > 0; }
    // The name written that `name` would have replaced.
    const std::string& written_as(const std::string& name) const { return names_.at(key(name)); }
    void add(const std::string& name) { names_.emplace(key(name), name); }

  private:
    static std::string key(const std::string& name) {
        std::string k = std::filesystem::path(name).lexically_normal().string();
        for (char& c : k)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return k;
    }
    std::unordered_map<std::string, std::string> names_; // by key
};

std::string with_addition(const std::string& name, std::size_t at, const std::string& addition) {
    std::string out = name;
    out.insert(std::min(at, out.size()), addition);
    return out;
}

// Moves the files of an input into place under their final names, choosing
// an addition when a name was written before in the run, and rewrites its
// report to match. Returns the addition (empty for none).
std::string place_files(job_outcome& job, written_names& taken, std::string& report_text) {
    std::vector<written_file>& files = job.written.files;
    std::string addition;
    const auto any_taken = [&](const std::string& add) {
        for (const written_file& f : files)
            if (taken.taken(with_addition(f.name, job.addition_at, add))) return true;
        return false;
    };
    const bool before_digit = !files.empty() && job.addition_at < files[0].name.size() &&
                              files[0].name[job.addition_at] >= '0' &&
                              files[0].name[job.addition_at] <= '9';
    for (int attempt = 1; any_taken(addition); ++attempt) // a new name each time: this ends
        addition = name_addition(job.base, attempt, before_digit);
    std::unordered_map<std::string, std::size_t> by_name;
    std::vector<std::string> failures(files.size());
    std::string first_taken;
    for (std::size_t i = 0; i < files.size(); ++i) {
        written_file& f = files[i];
        const std::string final_name = with_addition(f.name, job.addition_at, addition);
        if (first_taken.empty() && !addition.empty() && taken.taken(f.name))
            first_taken = taken.written_as(f.name);
        by_name.emplace(f.name, i);
        if (!f.temp.empty() && ::rename(f.temp.c_str(), final_name.c_str()) != 0) {
            failures[i] = "write " + final_name + ": " + std::strerror(errno);
            ::unlink(f.temp.c_str());
        }
        f.temp.clear();
        f.name = final_name;
        taken.add(final_name);
    }
    if (addition.empty() && std::all_of(failures.begin(), failures.end(),
                                        [](const std::string& s) { return s.empty(); }))
        return addition;
    // The report, line by line, with the names it gives changed.
    std::string text;
    bool noted = addition.empty();
    std::size_t at = 0;
    for (std::size_t end; (end = report_text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line = std::string_view{report_text}.substr(at, end - at);
        std::optional<std::size_t> file;
        if (line.starts_with(saving_prefix) && line.ends_with(saving_suffix)) {
            const std::string name{
                line.substr(std::strlen(saving_prefix),
                            line.size() - std::strlen(saving_prefix) - std::strlen(saving_suffix))};
            if (const auto found = by_name.find(name); found != by_name.end()) file = found->second;
        }
        if (!file) {
            text.append(line).push_back('\n');
            continue;
        }
        if (!noted) {
            text += "Name taken: " + first_taken +
                    " was written earlier in this run; this file's names add " + addition + "\n";
            noted = true;
        }
        text += saving_prefix + files[*file].name + saving_suffix + "\n";
        if (!failures[*file].empty()) {
            text += "Error Writing Save File:\n" + failures[*file] + "\n";
            job.written.failures.push_back(failures[*file]);
            job.problems.push_back(failures[*file]);
            job.exit_status = 1;
        }
    }
    report_text = std::move(text);
    // Files whose move failed are not there.
    std::vector<written_file> kept;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (failures[i].empty()) kept.push_back(std::move(files[i]));
    files = std::move(kept);
    return addition;
}

void pass_lines(std::string_view text, report& out) {
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        report_append(out, text.substr(at, end - at));
        report_end_line(out);
    }
}

// The lines of a report that name a fault, each after the input's path.
void pass_fault_lines(std::string_view text, const input_entry& entry, const job_outcome& job,
                      report& out) {
    std::unordered_set<std::string_view> faults;
    for (const fault_fact& f : job.facts.faults) faults.insert(f.text);
    for (const std::string& p : job.problems) faults.insert(p);
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        const std::string_view line = text.substr(at, end - at);
        if (faults.count(line) == 0) continue;
        report_append(out, entry.path);
        report_append(out, ": ");
        report_append(out, line);
        report_end_line(out);
    }
}

// The first fault of a failed input, for its line on standard error; for an
// input that held no picture, the line that says why (what came before it
// was its bytes read as IFF).
std::string first_fault(const job_outcome& job) {
    if (job.facts.no_picture && !job.facts.faults.empty()) return job.facts.faults.back().text;
    if (!job.facts.faults.empty()) return job.facts.faults.front().text;
    if (!job.problems.empty()) return job.problems.front();
    return "failed";
}

std::string summary_line(const char* name, std::uint64_t value) {
    return line_of(std::string{"--> "} + name + " ", ":", "", std::to_string(value));
}

void say_summary(const run_totals& t, report& out) {
    say(out, "Summary");
    const auto count = [&](input_status s) { return t.by_status[static_cast<std::size_t>(s)]; };
    for (const auto& [name, value] : {
             std::pair{"Files", t.files},
             {"Converted", count(input_status::converted)},
             {"Converted with damage", count(input_status::damaged)},
             {"Not pictures", count(input_status::not_a_picture)},
             {"Unsupported", count(input_status::unsupported)},
             {"Unreadable", count(input_status::unreadable)},
             {"Stopped (time limit)", count(input_status::stopped)},
             {"Not written", count(input_status::write_failed)},
             {"Skipped (not IFF)", t.skipped},
             {"Frames written", t.frames_written},
             {"Bytes written", t.bytes_written},
         }) {
        report_append(out, summary_line(name, value));
        report_end_line(out);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", t.milliseconds / 1000);
    report_append(out, line_of("--> Time ", ":", "", seconds));
    report_end_line(out);
}

// The run: the pool's threads take the inputs in order; this thread prints
// them in order, watches the time limit and draws the progress line.
class collection_run {
  public:
    collection_run(const input_list& inputs, const collection_settings& settings, run_io& io)
        : inputs_(inputs), settings_(settings), io_(io), slots_(inputs.entries.size()),
          live_(inputs.entries.size() == 1 && settings.text_reports && !settings.quiet),
          deferred_(inputs.entries.size() > 1 && !settings.job.describe),
          progress_(io.progress && inputs.entries.size() > 1) {}

    int run() {
        const auto started = clock_type::now();
        const std::size_t n = slots_.size();
        const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(settings_.jobs, n));
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            try {
                pool.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                if (pool.empty()) throw; // not even one: nothing can be converted
                break;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            wait_for(i);
            print(i);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                printed_ = i + 1;
            }
            wanted_.notify_all();
        }
        for (std::thread& t : pool) t.join();
        if (shown_) io_.progress(io_.progress_context, {});
        totals_.skipped = inputs_.skipped;
        totals_.milliseconds =
            std::chrono::duration<double, std::milli>(clock_type::now() - started).count();
        if (n > 1 && settings_.text_reports) say_summary(totals_, io_.out);
        if (settings_.json && settings_.json_summary) {
            report_append(*settings_.json, json_summary_record(totals_));
            report_end_line(*settings_.json);
        }
        return totals_.exit_status;
    }

  private:
    void work() {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wanted_.wait(lock, [&] {
                    return next_ >= slots_.size() ||
                           next_ < printed_ + held_per_thread * std::max(1u, settings_.jobs);
                });
                if (next_ >= slots_.size()) return;
                i = next_++;
                slots_[i] = std::make_unique<slot>();
                slots_[i]->started = clock_type::now();
                running_.push_back(i);
                current_ = i;
            }
            convert(i);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                slots_[i]->done = true;
                running_.erase(std::find(running_.begin(), running_.end(), i));
                ++finished_;
                finished_frames_ += slots_[i]->outcome.facts.frame_jiffies.size();
            }
            done_.notify_all();
        }
    }

    void convert(std::size_t i) {
        slot& s = *slots_[i];
        job_settings job = settings_.job;
        if (deferred_) job.defer_tag = std::to_string(i);
        job.banner = !settings_.quiet;
        report discard;
        discard.sink = ignore_line;
        report& out = live_ ? io_.out : settings_.text_reports ? s.held : discard;
        s.outcome = run_job(inputs_.entries[i], job, s.cancel, out);
    }

    // Waits for input i, meanwhile stopping inputs past the time limit and
    // drawing the progress line.
    void wait_for(std::size_t i) {
        const bool timed = progress_ || settings_.time_limit_seconds > 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!slots_[i] || !slots_[i]->done) {
            if (!timed) {
                done_.wait(lock);
                continue;
            }
            done_.wait_for(lock, progress_interval);
            const auto now = clock_type::now();
            if (settings_.time_limit_seconds > 0) {
                const auto limit = std::chrono::seconds(settings_.time_limit_seconds);
                for (const std::size_t r : running_)
                    if (!slots_[r]->cancelled && now - slots_[r]->started >= limit) {
                        slots_[r]->cancelled = true;
                        slots_[r]->cancel.cancel();
                    }
            }
            if (progress_ && now >= next_draw_) draw_progress(now);
        }
    }

    void draw_progress(clock_type::time_point now) {
        const double seconds =
            std::chrono::duration<double>(now - first_draw_.value_or(now)).count();
        if (!first_draw_) first_draw_ = now;
        next_draw_ = now + progress_interval;
        std::string line = "celflip: " + std::to_string(finished_) + "/" +
                           std::to_string(slots_.size()) + " files, " +
                           std::to_string(finished_frames_) + " frames";
        if (seconds > 0) {
            char rate[32];
            std::snprintf(rate, sizeof rate, ", %.1f files/s",
                          static_cast<double>(finished_) / seconds);
            line += rate;
        }
        line += ", " + terminal_safe(inputs_.entries[current_].path);
        // One terminal line: cut at a character's start.
        std::size_t cut =
            std::min(line.size(), io_.progress_width > 1 ? io_.progress_width - 1 : 0);
        while (cut > 0 && cut < line.size() &&
               (static_cast<std::uint8_t>(line[cut]) & 0xC0) == 0x80)
            --cut;
        line.resize(cut);
        io_.progress(io_.progress_context, line);
        shown_ = true;
    }

    void clear_progress() {
        if (!shown_) return;
        io_.progress(io_.progress_context, {});
        shown_ = false;
        next_draw_ = {}; // drawn again at the next wait
    }

    void print(std::size_t i) {
        slot& s = *slots_[i];
        job_outcome& job = s.outcome;
        const input_entry& entry = inputs_.entries[i];
        std::string addition;
        if (deferred_) addition = place_files(job, taken_, s.held.text);
        const input_status status = status_of(job);
        clear_progress();
        if (settings_.text_reports && !live_) {
            if (settings_.quiet)
                pass_fault_lines(s.held.text, entry, job, io_.out);
            else
                pass_lines(s.held.text, io_.out);
        }
        if (settings_.json) {
            report_append(*settings_.json, json_file_record({entry, job, status, addition}));
            report_end_line(*settings_.json);
        }
        if (job.exit_status != 0) {
            report_append(io_.err, "celflip: " + entry.path + ": " + first_fault(job));
            report_end_line(io_.err);
        }
        ++totals_.files;
        ++totals_.by_status[static_cast<std::size_t>(status)];
        totals_.frames_written +=
            settings_.job.options.format == output_format::apng
                ? (job.written.files.empty() ? 0 : job.facts.frame_jiffies.size())
                : job.written.files.size();
        for (const written_file& f : job.written.files) totals_.bytes_written += f.bytes;
        totals_.exit_status = std::max(totals_.exit_status, job.exit_status);
        // What is printed is let go: the run keeps nothing of an input but
        // its entry and the names it wrote.
        const std::lock_guard<std::mutex> lock(mutex_);
        slots_[i].reset();
    }

    const input_list& inputs_;
    const collection_settings& settings_;
    run_io& io_;
    // An input's slot is made when a thread takes it and let go once it is
    // printed, so that only the inputs in flight hold one.
    std::vector<std::unique_ptr<slot>> slots_;
    const bool live_, deferred_, progress_;

    std::mutex mutex_;
    std::condition_variable wanted_, done_;
    std::size_t next_ = 0, printed_ = 0, current_ = 0;
    std::vector<std::size_t> running_;
    std::uint64_t finished_ = 0, finished_frames_ = 0;

    // The printing thread's own.
    written_names taken_;
    run_totals totals_;
    bool shown_ = false;
    clock_type::time_point next_draw_{};
    std::optional<clock_type::time_point> first_draw_;
};

} // namespace

int run_collection(const input_list& inputs, const collection_settings& settings, run_io& io) {
    if (inputs.entries.empty()) {
        run_totals totals;
        totals.skipped = inputs.skipped;
        if (settings.text_reports) say_summary(totals, io.out);
        if (settings.json && settings.json_summary) {
            report_append(*settings.json, json_summary_record(totals));
            report_end_line(*settings.json);
        }
        return 0;
    }
    collection_run run(inputs, settings, io);
    return run.run();
}

} // namespace celflip
