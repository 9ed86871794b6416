#pragma once
#include <memory>
#include <string>

#include "core/dispatch/Executor.hpp"
#include "core/dispatch/WorkerThreads.hpp"

namespace aidra {

// A labelled pool of threads for blocking calls (service requests) whose results hop back
// to a serial executor: items are taken in the order queued by the first free of its
// threads, so up to `threads` run at once and one slow call does not hold back the others.
// Unlike the other executors it gives no order between items. Destroying the pool runs
// what is already queued, then stops; timers still pending then never fire.
class WorkerPool final : public Executor {
public:
    static std::shared_ptr<WorkerPool> make(std::string label, int threads) {
        return std::make_shared<WorkerPool>(std::move(label), threads);
    }
    WorkerPool(std::string label, int threads) : threads_(std::move(label), threads) {}

    const std::string& label() const { return threads_.label(); }
    void post(Work work) override { threads_.post(std::move(work)); }
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override { return threads_.postAt(deadline, std::move(work)); }
    TimePoint now() const override { return SteadyClock::now(); }
    // True on any of the pool's threads.
    bool isCurrent() const override { return threads_.isCurrent(); }

private:
    detail::WorkerThreads threads_;
};

}  // namespace aidra
