/*
 * Counts outstanding work items. notify() runs work at once when the count is zero; otherwise it
 * holds the work until the leave that brings the count to zero, which also wakes waitFor.
 */
#include "core/dispatch/DispatchGroup.hpp"

namespace aidra {

void DispatchGroup::enter() {
    std::lock_guard lk(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<QueueRef, SerialQueue::Work>> ready;
    {
        std::lock_guard lk(mutex_);
        // A leave without a matching enter keeps the count at zero rather than letting it go
        // negative.
        if (count_ > 0) --count_;
        if (count_ == 0) ready.swap(waiting_);
    }
    if (ready.empty() && count() != 0) return;
    idle_.notify_all();
    // Held work is sent to its queues only after the mutex is released.
    for (auto& [queue, work] : ready) queue->async(std::move(work));
}

void DispatchGroup::notify(const QueueRef& queue, SerialQueue::Work work) {
    {
        std::lock_guard lk(mutex_);
        if (count_ != 0) {
            waiting_.emplace_back(queue, std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

bool DispatchGroup::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mutex_);
    return idle_.wait_for(lk, timeout, [&] { return count_ == 0; });
}

int DispatchGroup::count() const {
    std::lock_guard lk(mutex_);
    return count_;
}

}  // namespace aidra
