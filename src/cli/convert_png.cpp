// --format png: one PNG file a frame. The frames are pulled from the library
// as palette indexes where they have them (RGB or RGBA otherwise) and
// compressed by the encoder of src/output.
//
// Compressing takes far longer than decoding, so the frames after the first
// are compressed by worker threads, one a processor besides this one, while
// this thread decodes the next ones (and compresses too while it waits); each
// frame's pixels are copied for its worker. The files are written here, in
// frame order, and the report comes out exactly as one thread would make it:
// the decoder's lines of a frame and its "Saving as" line are held until the
// frames before it are written.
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

#include "api/frame_png.h"
#include "api/png_ranges.h"
#include "celflip/celflip.h"
#include "cli/convert_png.h"
#include "cli/decoding.h"
#include "cli/output_names.h"
#include "output/png.h"

namespace celflip {
namespace {

constexpr unsigned max_workers = 8;
constexpr std::size_t frames_in_flight_per_worker = 3;

// One frame on its way: the frame (its pixels copied when it goes to a
// worker), the report lines that come before its file, and, once encoded, the
// file.
struct frame_job {
    frame_image image;
    std::vector<std::uint8_t> pixels, palette;
    png_metadata metadata;
    png_method method = png_method::deflate;
    std::string name;
    std::string lines; // the report before the file is written, line by line
    std::vector<std::uint8_t> file;
    write_status status;
    bool done = false; // guarded by the pool's mutex

    void encode(png_memory& memory) {
        status = encode_png(image, metadata, {method}, file, &memory);
    }
    // Makes the frame its own, so that it outlives the decoder's next call.
    void hold() {
        const auto first = image.first_row - image.storage.data();
        pixels.assign(image.storage.begin(), image.storage.end());
        image.storage = pixels;
        image.first_row = pixels.data() + first;
        palette.assign(image.palette.begin(), image.palette.end());
        image.palette = palette;
    }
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
            other->encode(memory);
            lock.lock();
            other->done = true;
        }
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
            job->encode(memory);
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

// The frames of one input on their way to files: encoded here or by the
// pool, written in frame order.
class png_frames {
  public:
    png_frames(const convert_options& options, std::string base, std::vector<celflip_text> texts,
               report& out, const celflip_decoder* decoder = nullptr)
        : options_(options), base_(std::move(base)), texts_(std::move(texts)), out_(out),
          decoder_(decoder) {}
    ~png_frames() { pool_.reset(); } // the workers are joined before the jobs go

    // Takes the next frame, after the decoder's lines held in `held`.
    void put(const celflip_frame& frame, std::string& held) {
        std::unique_ptr<frame_job> job = next_job();
        job->name = output_file_name(base_, options_.names, frame.number, ".png");
        job->image = image_of(frame);
        job->metadata = png_metadata_of(frame, texts_.data(), texts_.size());
        add_range_chunk(decoder_, frame, job->metadata);
        job->lines.clear();
        job->lines.swap(held); // held is empty again
        report lines;          // no sink: the lines are kept in its text
        announce_file(writer_, job->name, lines);
        job->lines += lines.text;
        if (!method_) {
            // The first frame: tried both ways here, and the choice kept.
            png_method used = png_method::deflate;
            job->status = encode_smallest_png(job->image, job->metadata, job->file, used, &memory_);
            method_ = used;
            return write_now(std::move(job));
        }
        job->method = *method_;
        if (!pool_) pool_.emplace(worker_count());
        if (pool_->workers() == 0) {
            job->encode(memory_);
            return write_now(std::move(job));
        }
        job->hold();
        pool_->submit(job.get());
        in_flight_.push_back(std::move(job));
        while (in_flight_.size() > frames_in_flight_per_worker * (pool_->workers() + 1))
            write_oldest();
    }

    // Writes what is left. Returns false when any frame could not be written.
    bool finish() {
        while (!in_flight_.empty()) write_oldest();
        return !failed_;
    }

  private:
    unsigned worker_count() const {
        if (options_.png_threads >= 0) return static_cast<unsigned>(options_.png_threads);
        const unsigned processors = std::thread::hardware_concurrency();
        return std::min(processors > 1 ? processors - 1 : 0, max_workers);
    }

    std::unique_ptr<frame_job> next_job() {
        if (spare_.empty()) return std::make_unique<frame_job>();
        std::unique_ptr<frame_job> job = std::move(spare_.front());
        spare_.pop_front();
        job->file.clear();
        job->status = write_ok;
        job->done = false;
        return job;
    }

    void write_now(std::unique_ptr<frame_job> job) {
        job->done = true;
        in_flight_.push_back(std::move(job));
        write_oldest();
    }

    // Writes the oldest frame once it is encoded, after its report lines.
    void write_oldest() {
        frame_job& job = *in_flight_.front();
        if (pool_) pool_->wait_for(job, memory_);
        pass_held_lines(job.lines, out_);
        if (!job.status.ok()) {
            report_encode_error(job.name, job.status.detail, options_.sink, out_);
            failed_ = true;
        } else if (!save_file(job.name, job.file, options_.sink, out_)) {
            failed_ = true;
        }
        spare_.push_back(std::move(in_flight_.front())); // its buffers serve again
        in_flight_.pop_front();
    }

    const convert_options& options_;
    const std::string base_; // the path the names derive from
    const std::vector<celflip_text> texts_;
    report& out_;
    bmp_writer_state writer_;
    png_memory memory_;                // for the frames encoded here
    std::optional<png_method> method_; // chosen on the first frame, kept for the others
    // Jobs outlive the pool, which is stopped (its workers joined) first.
    std::deque<std::unique_ptr<frame_job>> in_flight_, spare_;
    std::optional<encoder_pool> pool_;
    bool failed_ = false;
    const celflip_decoder* decoder_; // for the colour ranges of a still picture
};

} // namespace

bool png_available() {
    return true;
}

int convert_to_png(bytes input, std::string_view path, const convert_options& options,
                   report& out) {
    std::string held; // report lines not yet out
    celflip_decoder* decoder = open_decoding(input, options, CELFLIP_INDEXED8, hold_line, &held);
    if (!decoder) {
        pass_held_lines(held, out);
        say(out, no_memory_to_decode);
        return exit_failed;
    }
    bool failed = false;
    celflip_status status;
    {
        png_frames frames(options, output_base(path, options.output_dir, {}),
                          decoder_texts(decoder), out, decoder);
        celflip_frame frame;
        while ((status = celflip_next_frame(decoder, &frame)) == CELFLIP_OK)
            frames.put(frame, held);
        failed = !frames.finish();
    }
    pass_held_lines(held, out);
    if (close_decoding(decoder, status, options, out)) failed = true;
    return failed ? exit_failed : exit_ok;
}

} // namespace celflip
