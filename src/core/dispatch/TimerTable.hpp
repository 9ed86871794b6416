#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/dispatch/Clock.hpp"

namespace aidra::detail {

// One armed timer, shared by the clock's table and the handle given to the caller.
struct TimerEntry : Timer, std::enable_shared_from_this<TimerEntry> {
    // Hands one firing to the executor the timer runs on.
    std::function<void(std::function<void()>)> target;
    std::optional<double> interval;
    std::function<void()> action;
    std::atomic<bool> cancelled{false};

    void cancel() override { cancelled = true; }
    // Posts one firing; the cancel flag is checked again when it runs. `after` runs once
    // the firing ran or was skipped.
    void post(std::function<void()> after = {}) {
        target([self = shared_from_this(), after = std::move(after)] {
            if (!self->cancelled) self->action();
            if (after) after();
        });
    }
};

// Deadline-ordered timers; callers guard it with their own lock.
class TimerTable {
public:
    void add(double deadline, std::shared_ptr<TimerEntry> e) { byDeadline_.emplace(deadline, std::move(e)); }
    // Removes cancelled timers and returns the earliest live deadline.
    std::optional<double> earliest() {
        while (!byDeadline_.empty() && byDeadline_.begin()->second->cancelled) byDeadline_.erase(byDeadline_.begin());
        if (byDeadline_.empty()) return std::nullopt;
        return byDeadline_.begin()->first;
    }
    // Takes the earliest timer due at `t`, re-arming it when it repeats.
    std::shared_ptr<TimerEntry> takeDue(double t, double* deadline) {
        auto first = earliest();
        if (!first || *first > t) return nullptr;
        auto it = byDeadline_.begin();
        auto e = it->second;
        *deadline = it->first;
        byDeadline_.erase(it);
        if (e->interval) byDeadline_.emplace(*deadline + *e->interval, e);
        return e;
    }
    std::size_t liveCount() {
        std::size_t n = 0;
        for (auto& [_, e] : byDeadline_) n += e->cancelled ? 0 : 1;
        return n;
    }

private:
    std::multimap<double, std::shared_ptr<TimerEntry>> byDeadline_;
};

inline std::shared_ptr<TimerEntry> makeEntry(std::function<void(std::function<void()>)> target,
                                             std::optional<double> interval, std::function<void()> action) {
    auto e = std::make_shared<TimerEntry>();
    e->target = std::move(target);
    if (interval && *interval > 0) e->interval = interval;
    else if (interval) e->interval = 1e-3;  // a zero interval would spin
    e->action = std::move(action);
    return e;
}

inline std::shared_ptr<TimerEntry> makeEntry(const QueueRef& queue, std::optional<double> interval,
                                             std::function<void()> action) {
    return makeEntry([queue](std::function<void()> firing) { queue->async(std::move(firing)); }, interval,
                     std::move(action));
}

// The process's timer thread over the steady clock (seconds since its epoch): it posts
// each due firing to its target. Never destroyed.
void addSystemTimer(double deadline, std::shared_ptr<TimerEntry> entry);
double steadySeconds();

}  // namespace aidra::detail
