#include "core/dispatch/TimerThread.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace aidra::detail {

namespace {

class TimerThread {
public:
    static TimerThread& shared() {
        static auto* thread = new TimerThread;
        return *thread;
    }

    void add(TimePoint deadline, std::shared_ptr<TimerEntry> e) {
        {
            std::lock_guard lk(mutex_);
            byDeadline_.emplace(deadline, std::move(e));
        }
        wake_.notify_one();
    }

private:
    TimerThread() {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        std::unique_lock lk(mutex_);
        for (;;) {
            while (!byDeadline_.empty() && byDeadline_.begin()->second->cancelled) byDeadline_.erase(byDeadline_.begin());
            if (byDeadline_.empty()) {
                wake_.wait(lk);
                continue;
            }
            const TimePoint first = byDeadline_.begin()->first;
            if (first > SteadyClock::now()) {
                wake_.wait_until(lk, first);
                continue;
            }
            auto e = std::move(byDeadline_.begin()->second);
            byDeadline_.erase(byDeadline_.begin());
            // Equal deadlines keep their arming order (multimap), and each firing is handed
            // over before the next is looked at. Outside the lock: handing over may drop the
            // work, whose destructor may arm timers of its own.
            lk.unlock();
            e->target([e] {
                if (!e->cancelled) e->work();
            });
            e.reset();
            lk.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<TimePoint, std::shared_ptr<TimerEntry>> byDeadline_;
};

}  // namespace

void addSystemTimer(TimePoint deadline, std::shared_ptr<TimerEntry> entry) {
    TimerThread::shared().add(deadline, std::move(entry));
}

}  // namespace aidra::detail
