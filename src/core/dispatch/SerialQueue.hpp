#pragma once
#include <functional>
#include <memory>
#include <string>

#include "core/dispatch/Executor.hpp"
#include "core/dispatch/WorkerThreads.hpp"

namespace aidra {

// A labelled serial queue: work items run one at a time, in the order queued, on the
// queue's own thread. Destroying the queue runs what is already queued, then stops;
// timers still pending then never fire.
class SerialQueue final : public Executor {
public:
    using Work = Executor::Work;

    static std::shared_ptr<SerialQueue> make(std::string label);
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;
    void async(Work work);
    // Runs the work on the queue and waits for it; runs it inline when called on the queue.
    void sync(const Work& work);
    // True when the calling thread is this queue's thread.
    bool isCurrent() const override;

    void post(Work work) override { async(std::move(work)); }
    // Deadlines are kept by the process's timer thread, which posts each firing here.
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override;
    TimePoint now() const override { return SteadyClock::now(); }

private:
    detail::WorkerThreads threads_;
};

using QueueRef = std::shared_ptr<SerialQueue>;

}  // namespace aidra
