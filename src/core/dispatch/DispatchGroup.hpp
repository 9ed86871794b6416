#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "core/dispatch/SerialQueue.hpp"

namespace aidra {

// Counts work in flight; notifications run on their queue once the count falls to zero.
class DispatchGroup {
public:
    void enter();
    void leave();
    // Runs `work` on `queue` as soon as nothing is in flight (at once when nothing is).
    void notify(const QueueRef& queue, SerialQueue::Work work);
    bool waitFor(std::chrono::milliseconds timeout);
    int count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int count_ = 0;
    std::vector<std::pair<QueueRef, SerialQueue::Work>> waiting_;
};

}  // namespace aidra
