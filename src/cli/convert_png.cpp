// --format png: one PNG file a frame. The frames are pulled from the library
// as palette indexes where they have them (RGB or RGBA otherwise) and
// compressed by the encoder of src/output.
//
// Compressing takes far longer than decoding, so the frames after the first
// are compressed by worker threads, one a processor besides this one, while
// this thread decodes the next ones (and compresses too while it waits); each frame's pixels are
// copied for its worker. The files are written here, in frame order, and the report comes out
// exactly as one thread would make it: the decoder's lines of a frame and its "Saving as" line are
// held until the frames before it are written.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "celflip/celflip.h"
#include "cli/convert_file.h"
#include "cli/decoding.h"
#include "output/frame_png.h"
#include "output/png.h"

namespace celflip {
namespace {

constexpr unsigned max_workers = 8;
constexpr std::size_t frames_in_flight_per_worker = 3;

// One frame on its way: a copy of what the encoder needs, the report lines
// that come before its file, and, once a worker is done, the file.
struct frame_job {
    celflip_frame frame{};
    std::vector<std::uint8_t> pixels, palette;
    png_metadata metadata;
    png_method method = png_method::deflate;
    std::string name;
    std::string lines; // the report before the file is written, line by line
    std::vector<std::uint8_t> file;
    std::string error;
    bool done = false; // guarded by the pool's mutex
};

// Worker threads that compress the jobs handed to them, in any order.
class encoder_pool {
  public:
    // Starts up to `count` workers; fewer (none) when the system refuses.
    explicit encoder_pool(unsigned count) {
        try {
            for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
        }
    }
    ~encoder_pool() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wanted_.notify_all();
        for (std::thread& t : workers_) t.join();
    }
    encoder_pool(const encoder_pool&) = delete;
    encoder_pool& operator=(const encoder_pool&) = delete;

    std::size_t workers() const { return workers_.size(); }

    void submit(frame_job* job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(job);
        }
        wanted_.notify_one();
    }
    // Waits until the job is done, meanwhile encoding, with `memory`, jobs
    // that no worker has taken yet: this thread has nothing else to do, and
    // so the pool needs a worker fewer than there are processors.
    void wait_for(const frame_job& job, png_memory& memory) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!job.done) {
            if (queue_.empty()) {
                finished_.wait(lock, [&] { return job.done || !queue_.empty(); });
                continue;
            }
            frame_job* other = queue_.front();
            queue_.pop_front();
            lock.unlock();
            encode(*other, memory);
            lock.lock();
            other->done = true;
        }
    }
    static void encode(frame_job& job, png_memory& memory) {
        job.error =
            encode_png(png_picture_of(job.frame), job.metadata, job.method, job.file, &memory);
    }

  private:
    void work() {
        png_memory memory; // this worker's own
        for (;;) {
            frame_job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wanted_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = queue_.front();
                queue_.pop_front();
            }
            encode(*job, memory);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            finished_.notify_one(); // only the decoding thread waits
        }
    }

    std::mutex mutex_;
    std::condition_variable wanted_, finished_;
    std::deque<frame_job*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Keeps the decoder's report lines until they may go out.
void hold_line(void* context, const char* line, std::size_t length) {
    hold_report_line(*static_cast<std::string*>(context), line, length);
}

// A copy of the frame that outlives the decoder's next call.
void hold_frame(const celflip_frame& frame, frame_job& job) {
    job.frame = frame;
    job.pixels.assign(frame.pixels, frame.pixels + frame.size);
    job.frame.pixels = job.pixels.data();
    if (frame.palette) {
        job.palette.assign(frame.palette, frame.palette + 3 * 256);
        job.frame.palette = job.palette.data();
    }
    job.frame.mask = nullptr; // not needed: the alpha is in RGBA frames
}

} // namespace

int convert_to_png(bytes input, std::string_view path, const convert_options& options,
                   report& out) {
    std::string held; // report lines not yet out
    celflip_decoder* decoder = open_decoding(input, options, CELFLIP_INDEXED8, hold_line, &held);
    if (!decoder) {
        pass_held_lines(held, out);
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    std::vector<celflip_text> texts(celflip_text_count(decoder));
    for (std::size_t i = 0; i < texts.size(); ++i) celflip_text_at(decoder, i, &texts[i]);
    const std::string stem = output_stem(path, options.output_dir);
    bmp_writer_state writer;
    bool failed = false;
    png_memory memory;                // for the frames encoded here
    std::optional<png_method> method; // chosen on the first frame, kept for the others
    // Jobs outlive the pool, which is stopped (its workers joined) first.
    std::deque<std::unique_ptr<frame_job>> in_flight, spare;
    std::optional<encoder_pool> pool;

    // Writes the oldest frame once it is encoded, after its report lines.
    const auto write_oldest = [&] {
        frame_job& job = *in_flight.front();
        if (pool) pool->wait_for(job, memory);
        pass_held_lines(job.lines, out);
        if (!job.error.empty()) {
            report_encode_error(job.name, job.error, out);
            failed = true;
        } else if (!save_file(job.name, job.file, options.sink, out)) {
            failed = true;
        }
        spare.push_back(std::move(in_flight.front())); // its buffers serve again
        in_flight.pop_front();
    };

    celflip_frame frame;
    celflip_status status;
    while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK) {
        std::unique_ptr<frame_job> job;
        if (spare.empty()) {
            job = std::make_unique<frame_job>();
        } else {
            job = std::move(spare.front());
            spare.pop_front();
            job->file.clear();
            job->error.clear();
            job->done = false;
        }
        job->name = stem + std::to_string(frame.number) + ".png";
        job->metadata = png_metadata_of(frame, texts.data(), texts.size());
        job->lines.clear();
        job->lines.swap(held); // held is empty again
        report lines;          // no sink: the lines are kept in its text
        announce_file(writer, job->name, lines);
        job->lines += lines.text;
        if (!method) {
            // The first frame: tried both ways here, and the choice kept.
            png_method used = png_method::deflate;
            job->frame = frame;
            job->error =
                encode_smallest_png(png_picture_of(frame), job->metadata, job->file, used, &memory);
            method = used;
            job->done = true;
            in_flight.push_back(std::move(job));
            write_oldest();
            continue;
        }
        job->method = *method;
        if (!pool) {
            const unsigned processors = std::thread::hardware_concurrency();
            pool.emplace(options.png_threads >= 0
                             ? static_cast<unsigned>(options.png_threads)
                             : std::min(processors > 1 ? processors - 1 : 0, max_workers));
        }
        if (pool->workers() == 0) {
            job->frame = frame;
            encoder_pool::encode(*job, memory);
            job->done = true;
            in_flight.push_back(std::move(job));
            write_oldest();
            continue;
        }
        hold_frame(frame, *job);
        pool->submit(job.get());
        in_flight.push_back(std::move(job));
        while (in_flight.size() > frames_in_flight_per_worker * (pool->workers() + 1))
            write_oldest();
    }
    while (!in_flight.empty()) write_oldest();
    pool.reset();
    pass_held_lines(held, out);
    if (close_decoding(decoder, status, out)) failed = true;
    return failed ? exit_failed : exit_ok;
}

} // namespace celflip
