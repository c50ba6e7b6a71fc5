#pragma once
// A conversion that may be stopped from another thread: the collection's
// clock stops a file that runs past its time limit. The conversion attaches
// each decoder it opens and detaches it before closing it; cancel() stops the
// attached decoder (celflip_cancel) and any attached later.
#include <mutex>

#include "celflip/celflip.h"

namespace celflip {

class cancel_token {
  public:
    void attach(celflip_decoder* decoder);
    void detach();
    void cancel();
    bool cancelled() const;

  private:
    mutable std::mutex mutex_;
    celflip_decoder* decoder_ = nullptr;
    bool cancelled_ = false;
};

} // namespace celflip
