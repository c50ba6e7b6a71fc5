#pragma once
// BMP frame files written behind the decoding: while a thread of its own
// writes frame N, the caller goes on to decode frame N + 1. The report still
// comes out as one thread would make it, since the decoder's lines of a frame
// are held (hold) until the frames before it are written and reported.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "celflip/celflip.h"
#include "cli/frame_files.h"
#include "core/big_buffer.h"
#include "core/report.h"

namespace celflip {

class bmp_frame_writer {
  public:
    // `threaded` false, a single processor, or a thread the system refuses:
    // every frame is written before put() returns.
    bmp_frame_writer(const file_sink& sink, bool threaded);
    ~bmp_frame_writer();
    bmp_frame_writer(const bmp_frame_writer&) = delete;
    bmp_frame_writer& operator=(const bmp_frame_writer&) = delete;

    // The decoder's report lines go here (a celflip_options report function
    // with this writer as its context) and are passed on to `out` at put()
    // and finish(), after the frames before them.
    static void hold(void* context, const char* line, std::size_t length);

    // Reports and writes a frame (BGR24 bottom-up) under `name`: the
    // frames before it first, then the held lines, then its "Saving as"
    // line. The first frame is written here from the decoder's buffer; the
    // later ones are copied and written by the thread.
    void put(const celflip_frame& frame, std::string name, report& out);

    // Waits for the last frame, then passes on its lines and the held ones.
    // Returns false when any frame could not be written.
    bool finish(report& out);

  private:
    void settle(report& out); // waits for the frame being written, passes its lines
    void work();

    file_sink sink_;
    bool may_thread_;
    std::int64_t frames_ = 0;
    bmp_writer_state state_;
    std::string held_; // the decoder's lines not yet out, each ended by '\n'
    bool failed_ = false;

    // The frame handed to the thread: its own copy of the pixels (the one
    // frame in flight beside the decoder's), its name, and the lines of its write.
    std::int32_t width_ = 0, height_ = 0;
    big_unset_vector pixels_;
    std::string name_;
    report lines_;
    bool written_ = false;
    bool handed_ = false; // a frame was handed over and its lines not yet passed on

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wanted_, done_;
    bool busy_ = false; // a frame is handed over and not yet written
    bool stopping_ = false;
};

} // namespace celflip
