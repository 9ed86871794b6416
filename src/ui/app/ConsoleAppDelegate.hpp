#pragma once
// The application's delegate: whether the updater may start at all, whether a ready
// update must wait for the running sessions, and how the console quits while sessions
// are open (they are told to stop, and the process ends 0.3 s later).
//
//   ConsoleAppDelegate delegate({.main = executor, .settings = settings, .makeUpdater = factory,
//                                .terminate = [] { QCoreApplication::quit(); }});
//   delegate.applicationDidFinishLaunching();  // once the event loop runs
//   delegate.attach(model);                    // each time the main window appears
//   delegate.requestTermination();             // Quit, and the last window closed
//
// It holds the model weakly, and the model holds the update action only through a
// closure that holds the delegate weakly. Everything runs on the main thread.
#include <chrono>
#include <functional>
#include <memory>

#include "core/dispatch/Executor.hpp"
#include "ui/update/UpdateSettings.hpp"
#include "ui/update/Updater.hpp"

namespace aidra {
class ConsoleModel;
}

namespace aidra::ui {

class ConsoleAppDelegate final : public UpdaterDelegate {
public:
    struct Environment {
        ExecutorRef main;             // the main thread's timers
        UpdateSettings settings;      // read once launching has finished
        UpdaterFactory makeUpdater;   // the update framework
        std::function<void()> terminate;  // ends the application now
    };

    enum class TerminateReply { terminateNow, terminateLater };

    static constexpr std::chrono::milliseconds terminationDelay{300};
    static constexpr std::chrono::milliseconds installPollInterval{500};

    explicit ConsoleAppDelegate(Environment environment);
    ~ConsoleAppDelegate() override;

    // Starts the updater when the settings are valid; silent otherwise.
    void applicationDidFinishLaunching();
    void attach(const std::shared_ptr<ConsoleModel>& model);
    // Without a model or sessions: now. Otherwise every registered session is told to
    // stop, and the termination comes terminationDelay later.
    TerminateReply applicationShouldTerminate();
    // Quitting: asks applicationShouldTerminate and terminates now or later; a request
    // while a termination is already on its way changes nothing.
    void requestTermination();
    // Stops the install poll; a kept install is not run.
    void applicationWillTerminate();

    bool shouldPostponeRelaunch(std::function<void()> install) override;

    bool hasUpdater() const { return updaterController_ != nullptr; }
    bool relaunchPostponed() const { return deferredUpdate_ != nullptr; }
    bool terminationPending() const { return terminationPending_; }

private:
    struct Life {};
    void wireUpdateCheck();
    void installWhenIdle();
    void schedulePoll();
    bool sessionsRunning() const;

    Environment env_;
    std::weak_ptr<ConsoleModel> model_;
    std::unique_ptr<Updater> updaterController_;
    std::function<void()> deferredUpdate_;
    std::shared_ptr<Timer> deferredTimer_;
    std::shared_ptr<Timer> terminationTimer_;
    bool terminationPending_ = false;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

}  // namespace aidra::ui
