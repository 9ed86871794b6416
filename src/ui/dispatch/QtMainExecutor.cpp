#include "ui/dispatch/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace aidra::ui {

namespace {

struct Entry final : Timer {
    Executor::Work work;
    std::atomic<bool> cancelled{false};
    void cancel() override { cancelled = true; }
};

bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `work` on the main thread, in the order of such calls.
void toMainThread(std::function<void()> work) {
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace

struct QtMainExecutor::Core {
    mutable std::mutex mutex;
    std::map<std::pair<TimePoint, std::uint64_t>, std::shared_ptr<Entry>> timers;  // by deadline, then order
    std::uint64_t nextSequence = 0;
    QTimer* timer = nullptr;  // main thread only

    // The last owner may let go on any thread, or on the main thread inside the timer's own
    // signal: the timer's event loop deletes it later.
    ~Core() {
        if (timer) timer->deleteLater();
    }

    // Under mutex: drops cancelled timers at the front; the earliest live one, if any.
    std::shared_ptr<Entry> earliest(TimePoint* deadline) {
        while (!timers.empty() && timers.begin()->second->cancelled) timers.erase(timers.begin());
        if (timers.empty()) return nullptr;
        *deadline = timers.begin()->first.first;
        return timers.begin()->second;
    }

    // Main thread: arms the QTimer for the earliest deadline, or stops it.
    void rearm() {
        TimePoint deadline;
        bool any = false;
        {
            std::lock_guard lk(mutex);
            any = earliest(&deadline) != nullptr;
        }
        if (!any) {
            timer->stop();
            return;
        }
        const auto delay = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        timer->start(static_cast<int>(std::clamp<long long>(delay, 0, INT_MAX)));
    }

    // Main thread: runs what is due, one at a time in deadline order, then rearms.
    void fire() {
        for (;;) {
            std::shared_ptr<Entry> due;
            {
                std::lock_guard lk(mutex);
                TimePoint deadline;
                due = earliest(&deadline);
                if (!due || deadline > SteadyClock::now()) break;
                timers.erase(timers.begin());
            }
            if (!due->cancelled) due->work();
        }
        rearm();
    }
};

std::shared_ptr<QtMainExecutor> QtMainExecutor::make() { return std::make_shared<QtMainExecutor>(); }

QtMainExecutor::QtMainExecutor() : core_(std::make_shared<Core>()) {
    core_->timer = new QTimer;
    core_->timer->setSingleShot(true);
    core_->timer->setTimerType(Qt::PreciseTimer);
    if (auto* app = QCoreApplication::instance()) core_->timer->moveToThread(app->thread());
    std::weak_ptr<Core> weak = core_;
    QObject::connect(core_->timer, &QTimer::timeout, core_->timer, [weak] {
        if (auto core = weak.lock()) core->fire();
    });
}

QtMainExecutor::~QtMainExecutor() {
    std::lock_guard lk(core_->mutex);
    for (auto& [_, entry] : core_->timers) entry->cancel();
    core_->timers.clear();
}

void QtMainExecutor::post(Work work) { toMainThread(std::move(work)); }

std::shared_ptr<Timer> QtMainExecutor::postAt(TimePoint deadline, Work work) {
    auto entry = std::make_shared<Entry>();
    entry->work = std::move(work);
    {
        std::lock_guard lk(core_->mutex);
        core_->timers.emplace(std::pair{deadline, core_->nextSequence++}, entry);
    }
    if (onMainThread()) {
        core_->rearm();
    } else {
        toMainThread([weak = std::weak_ptr<Core>(core_)] {
            if (auto core = weak.lock()) core->rearm();
        });
    }
    return entry;
}

bool QtMainExecutor::isCurrent() const { return onMainThread(); }

std::size_t QtMainExecutor::pendingTimers() const {
    std::lock_guard lk(core_->mutex);
    std::size_t n = 0;
    for (const auto& [_, entry] : core_->timers) n += entry->cancelled ? 0 : 1;
    return n;
}

}  // namespace aidra::ui
