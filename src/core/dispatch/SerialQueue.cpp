/*
 * One thread per queue runs items from a deque in a State shared by the queue, its thread and its
 * timer targets. async() appends and wakes the thread; sync() builds on async() and a promise;
 * postAt() hands deadlines to the process's timer thread, whose firings come back through a weakly
 * held State. A thread-local pointer to the running State answers isCurrent().
 */
#include "core/dispatch/SerialQueue.hpp"

#include "core/dispatch/TimerThread.hpp"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace aidra {

struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> items;
    bool stopping = false;
    std::thread thread;
};

namespace {
thread_local const void* currentQueueState = nullptr;
}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    // The thread holds the state, so a queue destroyed from its own thread can detach safely.
    state_->thread = std::thread([s = state_] {
        // Marks this thread as the queue's, for isCurrent() and so sync() runs inline here.
        currentQueueState = s.get();
        for (;;) {
            Work work;
            {
                std::unique_lock lk(s->mutex);
                s->wake.wait(lk, [&] { return s->stopping || !s->items.empty(); });
                // Leaves only when stopping and empty, so items queued before destruction still
                // run.
                if (s->items.empty()) break;
                work = std::move(s->items.front());
                s->items.pop_front();
            }
            // Exceptions are logged, not rethrown, so one failing item does not end the thread and
            // the items after it still run.
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "queue %s: uncaught exception: %s\n", s->label.c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "queue %s: uncaught exception\n", s->label.c_str());
            }
        }
        currentQueueState = nullptr;
    });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lk(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        // Joining from the queue's own thread, reached when work it runs drops the last owner,
        // would fail; the detached thread finishes the remaining items on the state it holds.
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(Work work) {
    // The work may own the queue and destroy it as soon as it runs: only the state,
    // kept alive here, is touched after queueing.
    auto s = state_;
    {
        std::lock_guard lk(s->mutex);
        s->items.push_back(std::move(work));
    }
    s->wake.notify_one();
}

void SerialQueue::sync(const Work& work) {
    // Inline on the queue's own thread, since waiting there for itself would never end.
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    // Rethrows here any exception the work threw on the queue.
    finished.get();
}

std::shared_ptr<Timer> SerialQueue::postAt(TimePoint deadline, Work work) {
    // The timer holds the queue weakly: firings due after the queue is gone are dropped.
    auto entry = std::make_shared<detail::TimerEntry>();
    entry->target = [weak = std::weak_ptr<State>(state_)](Work firing) {
        auto s = weak.lock();
        if (!s) return;
        {
            std::lock_guard lk(s->mutex);
            // A queue being destroyed takes no more firings.
            if (s->stopping) return;
            s->items.push_back(std::move(firing));
        }
        s->wake.notify_one();
    };
    entry->work = std::move(work);
    detail::addSystemTimer(deadline, entry);
    return entry;
}

bool SerialQueue::isCurrent() const { return currentQueueState == state_.get(); }

}  // namespace aidra
