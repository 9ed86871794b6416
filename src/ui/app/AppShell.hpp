#pragma once
// The running console: the application delegate, the one model, the menu commands, the
// main window and the session windows, wired together. The program's entry makes one
// after the application object and shows it:
//
//   ui::AppShell shell({.main = executor, .makeModel = ..., .browser = ..., .defaults = ..., .delegate = ...});
//   shell.show();
//   QTimer::singleShot(0, [&] { shell.delegate().applicationDidFinishLaunching(); });
//
// Quitting (the Quit command, or the last window closed) goes through the delegate, which
// closes open sessions first. The model is made once, here, and lives as long as the shell.
#include <QObject>

#include <functional>
#include <memory>

#include "console/model/BrowserOpener.hpp"
#include "console/model/ConsoleModel.hpp"
#include "ui/app/ConsoleAppDelegate.hpp"

namespace aidra::settings {
class SettingsStore;
}

namespace aidra::ui {

class ConsoleCommands;
class MainWindow;
class SessionWindowManager;

class AppShell : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<std::shared_ptr<ConsoleModel>()> makeModel;
        std::shared_ptr<BrowserOpener> browser;   // the help link's browser
        settings::SettingsStore* defaults = nullptr;  // the language preference
        ConsoleAppDelegate::Environment delegate;
        // Quitting follows the last window closed (a windowless console would keep
        // polling the service with nothing on screen).
        bool quitWithLastWindow = true;
    };

    explicit AppShell(Environment environment);
    ~AppShell() override;

    void show();

    ConsoleAppDelegate& delegate() { return *delegate_; }
    const std::shared_ptr<ConsoleModel>& model() const { return model_; }
    ConsoleCommands& commands() { return *commands_; }
    MainWindow& mainWindow() { return *mainWindow_; }
    SessionWindowManager& sessionWindows() { return *sessions_; }

private:
    std::unique_ptr<ConsoleAppDelegate> delegate_;
    std::shared_ptr<ConsoleModel> model_;
    ConsoleCommands* commands_ = nullptr;
    SessionWindowManager* sessions_ = nullptr;
    std::unique_ptr<MainWindow> mainWindow_;
};

}  // namespace aidra::ui
