#pragma once
// The running console, wired: the model over the service client and the keychain, the
// sessions and enrolment ceremonies over WebSocket, the application shell with its main
// window, the host list page and the session windows, and the software updates. The
// program's entry makes one after the application object; the end-to-end tests make one
// in-process with a few services of their own.
//
//   aidra::app::ConsoleApplication console;
//   console.launch();
//   return app.exec();
#include <functional>
#include <memory>
#include <string>

#include "console/model/ConsoleModel.hpp"
#include "core/clipboard/ClipboardAccess.hpp"
#include "core/dispatch/Executor.hpp"

namespace aidra::settings {
class SettingsStore;
}

namespace aidra::ui {
class AppShell;
class ExecutableInstaller;
}  // namespace aidra::ui

namespace aidra::app {

struct ConsoleApplicationOptions {
    // Each left empty is the running console's own: the Qt main thread, the system browser,
    // the desktop clipboard, the process's user defaults, and standardConsoleModelServices
    // (the console's keychain, a libcurl transport).
    ExecutorRef main;
    std::shared_ptr<BrowserOpener> browser;
    std::shared_ptr<ClipboardAccess> pasteboard;
    settings::SettingsStore* defaults = nullptr;
    std::function<ConsoleModelServices(ExecutorRef main, ExecutorRef io, std::shared_ptr<BrowserOpener> browser,
                                       SessionFactory sessions, std::shared_ptr<CeremonySessionFactory> ceremonies)>
        makeServices;
};

class ConsoleApplication {
public:
    // Needs the application object.
    explicit ConsoleApplication(ConsoleApplicationOptions options = {});
    ~ConsoleApplication();
    ConsoleApplication(const ConsoleApplication&) = delete;
    ConsoleApplication& operator=(const ConsoleApplication&) = delete;

    // Shows the main window; launching finishes once the event loop runs.
    void launch();
    // After the event loop: the delegate's last word, then every window goes.
    void terminate();

    ui::AppShell& shell() { return *shell_; }
    // An installed update asked for a relaunch of the program.
    bool relaunchRequested() const;
    // Replaces this process with the installed program; returns only when that fails.
    void execInstalled(char** arguments);

private:
    std::unique_ptr<ui::AppShell> shell_;
    std::shared_ptr<ui::ExecutableInstaller> installer_;
};

}  // namespace aidra::app
