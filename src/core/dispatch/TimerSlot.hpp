#pragma once
#include <memory>
#include <mutex>
#include <utility>

#include "core/dispatch/Timer.hpp"

namespace aidra {

// Holds at most one armed timer; putting a new one in cancels the one it replaces. The lock
// guards only the reference: timers are cancelled outside it.
class TimerSlot {
public:
    ~TimerSlot() { clear(); }
    void replace(std::shared_ptr<Timer> timer) {
        std::shared_ptr<Timer> previous;
        {
            std::lock_guard lk(lock_);
            previous = std::exchange(timer_, std::move(timer));
        }
        if (previous) previous->cancel();
    }
    void clear() { replace(nullptr); }

private:
    std::mutex lock_;
    std::shared_ptr<Timer> timer_;
};

}  // namespace aidra
