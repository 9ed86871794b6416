/*
 * Builds the console's parts in dependency order and wires their signals: the delegate first, then
 * the model from the environment's maker, then the commands, the session window manager and the
 * main window, all sharing the one model. Each appearance of the main window attaches the model to
 * the delegate. The Quit command and the last closed window both go through the delegate's
 * termination request, which ignores repeats.
 */
#include "ui/app/AppShell.hpp"

#include <QGuiApplication>
#include <stdexcept>

#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SessionWindowManager.hpp"

namespace aidra::ui {

AppShell::AppShell(Environment environment) {
    if (!environment.makeModel || !environment.browser || !environment.defaults)
        throw std::invalid_argument("AppShell needs a model maker, a browser and the defaults");
    delegate_ = std::make_unique<ConsoleAppDelegate>(std::move(environment.delegate));
    model_ = environment.makeModel();
    commands_ = new ConsoleCommands(model_, environment.browser, this);
    sessions_ = new SessionWindowManager(model_, *commands_, this);
    mainWindow_ = std::make_unique<MainWindow>(model_, *commands_, *environment.defaults);

    connect(mainWindow_.get(), &MainWindow::appeared, this, [this] { delegate_->attach(model_); });
    connect(commands_, &ConsoleCommands::quitRequested, this, [this] { delegate_->requestTermination(); });
    connect(commands_, &ConsoleCommands::mainWindowRequested, this, [this] {
        mainWindow_->show();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    });
    if (environment.quitWithLastWindow) {
        connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] { delegate_->requestTermination(); });
    }
}

// Sessions, then the main window, then the commands: both kinds of window carry the commands'
// actions in their menu bars.
AppShell::~AppShell() {
    // Windows first: they refer to the model and the commands.
    delete sessions_;
    sessions_ = nullptr;
    mainWindow_.reset();
    delete commands_;
    commands_ = nullptr;
}

void AppShell::show() { mainWindow_->show(); }

}  // namespace aidra::ui
