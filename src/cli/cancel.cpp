/*
 * Keeps a cancel request under one mutex so that it reaches whichever decoder is attached:
 * cancel() stops the one attached now, and a decoder attached after cancel() is stopped as
 * attach() stores it.
 */
#include "cli/cancel.h"

namespace celflip {

void cancel_token::attach(celflip_decoder* decoder) {
    const std::lock_guard<std::mutex> lock(mutex_);
    decoder_ = decoder;
    if (cancelled_) celflip_cancel(decoder_);
}

void cancel_token::detach() {
    const std::lock_guard<std::mutex> lock(mutex_);
    decoder_ = nullptr;
}

void cancel_token::cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    celflip_cancel(decoder_); // null is allowed
}

bool cancel_token::cancelled() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
}

} // namespace celflip
