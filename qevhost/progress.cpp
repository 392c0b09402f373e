// The progress line's ticker: a thread that redraws the line until the run stops it.
#include "qevhost/progress.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qevhost {

// Holds what the ticker thread and the public methods share; mutex guards phase, stopping and
// shown. The constructor starts the thread only when enabled, so a null state_ turns every other
// method into a no-op, both for a disabled line and after Stop. Run redraws on each timeout and
// erases a line still showing when it ends.
struct ProgressLine::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::string phase;
    bool stopping = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::thread ticker;

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait releases the mutex, which lets Phase and Clear in between redraws. At 200 ms a
        // tick, the ticks before 1000 ms draw nothing.
        while (!wake.wait_for(lock, kProgressRefresh, [this] { return stopping; })) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (elapsed < kProgressDelay) continue;
            // \r and "erase to the end of the line": the line is redrawn in place.
            std::fprintf(stderr, "\r\033[K%s", ProgressText(phase, elapsed).c_str());
            std::fflush(stderr);
            shown = true;
        }
        if (shown) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }
};

ProgressLine::ProgressLine(bool enabled) {
    if (!enabled) return;
    state_ = std::make_unique<State>();
    state_->ticker = std::thread([s = state_.get()] { s->Run(); });
}

ProgressLine::~ProgressLine() { Stop(); }

void ProgressLine::Phase(const std::string& what) {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->phase = what;
}

void ProgressLine::Clear() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    state_->shown = false;
}

void ProgressLine::Stop() {
    if (!state_) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    // The lock is already released here: Run must retake the mutex to see stopping, so joining
    // while holding it would deadlock. State is freed only after the join, because the thread uses
    // it through a raw pointer.
    state_->wake.notify_one();
    state_->ticker.join();
    state_.reset();
}

}  // namespace qevhost
