#pragma once
// The threads behind SerialQueue and WorkerPool: items queued in order, taken by the first
// free of `count` threads. Destroying it runs what is already queued, then stops; timers
// still pending then never fire.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/dispatch/Executor.hpp"

namespace aidra::detail {

class WorkerThreads {
public:
    WorkerThreads(std::string label, int count);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    const std::string& label() const;
    void post(Executor::Work work);
    std::shared_ptr<Timer> postAt(TimePoint deadline, Executor::Work work);
    // True on one of these threads.
    bool isCurrent() const;

private:
    struct State {
        std::string label;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Executor::Work> items;
        bool stopping = false;
        std::vector<std::thread> threads;
    };
    std::shared_ptr<State> state_;
};

}  // namespace aidra::detail
