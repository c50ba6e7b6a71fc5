// Time and memory limits. A stop comes as a signal (SIGALRM from the
// wall-clock timer, SIGXCPU from the processor-time limit), whose handler
// may only use async-signal-safe calls: the path to remove is therefore kept
// in a fixed buffer of this file rather than passed in, the one piece of
// process state of the thumbnailer.
#include "thumbnail/limits.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CELFLIP_THUMBNAIL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CELFLIP_THUMBNAIL_SANITIZED 1
#endif
#endif

namespace celflip::thumbnail {
namespace {

constexpr std::size_t path_capacity = 4096;
char pending_path[path_capacity];
volatile std::sig_atomic_t has_pending = 0;

constexpr int exit_failed = 1;

void write_text(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

extern "C" void on_stop(int signal) {
    if (has_pending) ::unlink(pending_path);
    write_text(signal == SIGALRM || signal == SIGXCPU
                   ? "celflip-thumbnailer: stopped: time limit reached\n"
               : signal == SIGBUS ? "celflip-thumbnailer: stopped: the input changed\n"
                                  : "celflip-thumbnailer: stopped\n");
    ::_exit(exit_failed);
}

// Lowers a limit to `value`; a limit already lower stays.
void lower_limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) return;
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < hard) hard = current.rlim_max;
    if (soft > hard) soft = hard;
    if (current.rlim_cur != RLIM_INFINITY && current.rlim_cur < soft) soft = current.rlim_cur;
    const rlimit wanted{soft, hard};
    ::setrlimit(resource, &wanted);
}

} // namespace

void arm_limits() {
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGALRM, SIGXCPU, SIGTERM, SIGINT, SIGHUP, SIGBUS})
        sigaction(signal, &action, nullptr);
    // Processor time: SIGXCPU at the limit, and the kernel's SIGKILL a second
    // later should the handler not end the program.
    lower_limit(RLIMIT_CPU, time_limit_seconds, time_limit_seconds + 1);
#ifndef CELFLIP_THUMBNAIL_SANITIZED
    lower_limit(RLIMIT_AS, static_cast<rlim_t>(address_space_bytes),
                static_cast<rlim_t>(address_space_bytes));
#endif
    itimerval timer{};
    timer.it_value.tv_sec = time_limit_seconds;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void remove_if_stopped(const char* path) {
    has_pending = 0;
    if (!path || std::strlen(path) >= path_capacity) return;
    std::memcpy(pending_path, path, std::strlen(path) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst); // the path is whole before it counts
    has_pending = 1;
}

} // namespace celflip::thumbnail
