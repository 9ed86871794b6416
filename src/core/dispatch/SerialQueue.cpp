#include "core/dispatch/SerialQueue.hpp"

#include <future>

namespace aidra {

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

SerialQueue::SerialQueue(std::string label) : threads_(std::move(label), 1) {}

SerialQueue::~SerialQueue() = default;

const std::string& SerialQueue::label() const { return threads_.label(); }

void SerialQueue::async(Work work) { threads_.post(std::move(work)); }

void SerialQueue::sync(const Work& work) {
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
    finished.get();
}

std::shared_ptr<Timer> SerialQueue::postAt(TimePoint deadline, Work work) { return threads_.postAt(deadline, std::move(work)); }

bool SerialQueue::isCurrent() const { return threads_.isCurrent(); }

}  // namespace aidra
