#pragma once
// An executor whose work runs on the application's main thread, inside the Qt event loop:
// the model, the session controllers and every widget live there, and the components
// below them deliver their results through it.
//
//   auto main = aidra::ui::QtMainExecutor::make();          // on the main thread, after QApplication
//   worker->post([main, result] { main->post([result] { model.apply(result); }); });
//   auto tick = main->postAfter(std::chrono::seconds(15), [&] { model.refresh(); });
//
// post and postAt are safe from any thread. Posted work runs in the order posted, each item
// as a queued call to the application object (a nested event loop runs it too); nothing
// runs without an application object. Timers keep their own deadline order, with one
// QTimer armed for the earliest; destroying the executor cancels the timers it still holds.
// Its time is the steady clock.
#include <memory>

#include "core/dispatch/Executor.hpp"

namespace aidra::ui {

class QtMainExecutor final : public Executor {
public:
    // On the main thread, with the application object made.
    static std::shared_ptr<QtMainExecutor> make();
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Work work) override;
    std::shared_ptr<Timer> postAt(TimePoint deadline, Work work) override;
    TimePoint now() const override { return SteadyClock::now(); }
    // True on the application's main thread.
    bool isCurrent() const override;

    // Timers armed and not cancelled.
    std::size_t pendingTimers() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace aidra::ui
