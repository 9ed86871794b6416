#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/dispatch/Clock.hpp"
#include "core/dispatch/TimerTable.hpp"

namespace aidra {
namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One thread sleeps until the earliest deadline and posts due timers to their queues.
// It lives as long as the process: timers may be armed from static destructors' callers.
class SystemClock final : public Clock {
public:
    SystemClock() {
        std::thread([this] { run(); }).detach();
    }

    double now() const override { return steadySeconds(); }

    std::shared_ptr<Timer> schedule(const QueueRef& queue, double delay, std::optional<double> interval,
                                    std::function<void()> action) override {
        auto e = detail::makeEntry(queue, interval, std::move(action));
        {
            std::lock_guard lk(mutex_);
            table_.add(now() + std::max(0.0, delay), e);
        }
        wake_.notify_one();
        return e;
    }

private:
    void run() {
        std::unique_lock lk(mutex_);
        for (;;) {
            auto first = table_.earliest();
            if (!first) {
                wake_.wait(lk);
                continue;
            }
            double t = now();
            if (*first > t) {
                wake_.wait_for(lk, std::chrono::duration<double>(*first - t));
                continue;
            }
            double deadline = 0;
            while (auto e = table_.takeDue(t, &deadline)) e->post();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    detail::TimerTable table_;
};

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    // Never destroyed: its thread is detached and keeps using it.
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

}  // namespace aidra
