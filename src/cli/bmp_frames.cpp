// BMP frames written by a thread of their own, one frame behind the decoding.
//
// One frame at most is in flight: the caller decodes frame N + 1 while the
// thread writes frame N, then waits for that write before handing N + 1 over,
// so the extra memory is one pixel array. The first frame is written by the
// caller straight from the decoder's buffer: a single picture then costs no
// copy and no thread.
#include "cli/bmp_frames.h"

#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "cli/decoding.h"

namespace celflip {

bmp_frame_writer::bmp_frame_writer(const file_sink& sink, bool threaded)
    : sink_(sink), may_thread_(threaded && std::thread::hardware_concurrency() > 1) {}

bmp_frame_writer::~bmp_frame_writer() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    thread_.join();
}

void bmp_frame_writer::hold(void* context, const char* line, std::size_t length) {
    hold_report_line(static_cast<bmp_frame_writer*>(context)->held_, line, length);
}

void bmp_frame_writer::settle(report& out) {
    if (!handed_) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return !busy_; });
    }
    handed_ = false;
    if (!written_) failed_ = true;
    pass_held_lines(lines_.text, out);
    lines_.text.clear();
}

void bmp_frame_writer::put(const celflip_frame& frame, std::string name, report& out) {
    settle(out);
    pass_held_lines(held_, out);
    held_.clear();
    announce_file(state_, name, out);
    if (may_thread_ && frames_ > 0 && !thread_.joinable()) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            may_thread_ = false;
        }
    }
    ++frames_;
    // The thread is idle (settled above): its fields are this thread's until handed over.
    bool copied = thread_.joinable();
    if (copied) {
        try {
            pixels_.resize(frame.size); // not zeroed: every byte is copied over
        } catch (const std::bad_alloc&) {
            copied = false; // no room for a second frame: this one is written here
        }
    }
    if (!copied) {
        if (!write_bmp(frame.width, frame.height, {frame.pixels, frame.size}, name, sink_, out))
            failed_ = true;
        return;
    }
    width_ = frame.width;
    height_ = frame.height;
    if (frame.size > 0) std::memcpy(pixels_.data(), frame.pixels, frame.size);
    name_ = std::move(name);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        busy_ = true;
    }
    handed_ = true;
    wanted_.notify_one();
}

bool bmp_frame_writer::finish(report& out) {
    settle(out);
    pass_held_lines(held_, out);
    held_.clear();
    return !failed_;
}

void bmp_frame_writer::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [&] { return busy_ || stopping_; });
        if (!busy_) return;
        lock.unlock();
        written_ = write_bmp(width_, height_, pixels_, name_, sink_, lines_);
        lock.lock();
        busy_ = false;
        done_.notify_one();
    }
}

} // namespace celflip
