#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gio/gio.h>

namespace aidra {

// A GCancellable that cancels itself once `timeout` has passed: every GIO/D-Bus
// call given it fails (G_IO_ERROR_CANCELLED) instead of waiting longer.
// Destroying it before the time stops the watch without cancelling.
class GDeadline {
public:
    explicit GDeadline(std::chrono::milliseconds timeout);
    ~GDeadline();
    GDeadline(const GDeadline&) = delete;
    GDeadline& operator=(const GDeadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    // Whether the time ran out (and the cancellable was cancelled for it).
    bool expired() const;

private:
    GCancellable* cancellable_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool expired_ = false;
    std::thread watch_;
};

}  // namespace aidra
