#include "core/dispatch/WorkerThreads.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/dispatch/TimerThread.hpp"

namespace aidra::detail {

namespace {
thread_local const void* currentState = nullptr;
}  // namespace

WorkerThreads::WorkerThreads(std::string label, int count) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    // Each thread holds the state, so that an owner destroyed from one of them can detach it.
    for (int i = 0; i < std::max(1, count); ++i) {
        state_->threads.emplace_back([s = state_] {
            currentState = s.get();
            for (;;) {
                Executor::Work work;
                {
                    std::unique_lock lk(s->mutex);
                    s->wake.wait(lk, [&] { return s->stopping || !s->items.empty(); });
                    if (s->items.empty()) break;
                    work = std::move(s->items.front());
                    s->items.pop_front();
                }
                try {
                    work();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "queue %s: uncaught exception: %s\n", s->label.c_str(), e.what());
                } catch (...) {
                    std::fprintf(stderr, "queue %s: uncaught exception\n", s->label.c_str());
                }
            }
            currentState = nullptr;
        });
    }
}

WorkerThreads::~WorkerThreads() {
    {
        std::lock_guard lk(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    for (auto& t : state_->threads) {
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
}

const std::string& WorkerThreads::label() const { return state_->label; }

void WorkerThreads::post(Executor::Work work) {
    // The work may own the queue and destroy it as soon as it runs: only the state, kept
    // alive here, is touched after queueing.
    auto s = state_;
    {
        std::lock_guard lk(s->mutex);
        s->items.push_back(std::move(work));
    }
    s->wake.notify_one();
}

std::shared_ptr<Timer> WorkerThreads::postAt(TimePoint deadline, Executor::Work work) {
    // The timer holds the threads weakly: firings due after they are gone are dropped.
    auto entry = std::make_shared<TimerEntry>();
    entry->target = [weak = std::weak_ptr<State>(state_)](Executor::Work firing) {
        auto s = weak.lock();
        if (!s) return;
        {
            std::lock_guard lk(s->mutex);
            if (s->stopping) return;
            s->items.push_back(std::move(firing));
        }
        s->wake.notify_one();
    };
    entry->work = std::move(work);
    addSystemTimer(deadline, entry);
    return entry;
}

bool WorkerThreads::isCurrent() const { return currentState == state_.get(); }

}  // namespace aidra::detail
