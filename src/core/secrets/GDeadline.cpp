/*
 * A watcher thread sleeps until the deadline or until the destructor sets finished_; only a
 * timeout sets expired_ and cancels the cancellable.
 */
#include "core/secrets/GDeadline.hpp"

namespace aidra {

GDeadline::GDeadline(std::chrono::milliseconds timeout) : cancellable_(g_cancellable_new()) {
    watch_ = std::thread([this, until = std::chrono::steady_clock::now() + timeout] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, until, [this] { return finished_; })) return;
        expired_ = true;
        lock.unlock();
        // The mutex is released first, so expired() callers are not blocked while the cancellation
        // runs.
        g_cancellable_cancel(cancellable_);
    });
}

GDeadline::~GDeadline() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    // Joining before the unref keeps the watcher from cancelling a freed cancellable.
    watch_.join();
    g_object_unref(cancellable_);
}

bool GDeadline::expired() const {
    std::lock_guard lock(mutex_);
    return expired_;
}

}  // namespace aidra
