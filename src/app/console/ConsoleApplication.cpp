/*
 * Builds the running console from options, falling back for each unset one to the Qt main
 * executor, system browser, desktop clipboard, standard settings or standardConsoleModelServices.
 * The constructor makes the executors, the update installer and an AppShell whose environment
 * builds the model and updater on demand, then installs the hosts page and session window
 * factories. launch shows the shell and defers the finish of launching to the event loop;
 * terminate gives the delegate its last word and destroys the shell; the relaunch calls forward to
 * the installer.
 */
#include "ConsoleApplication.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "UpdateBuildSettings.hpp"
#include "aidra/BuildConfig.hpp"
#include "console/enrolment/ViewerCeremonySessions.hpp"
#include "console/session/SessionControllerFactory.hpp"
#include "console/service/APIClient.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/dispatch/WorkerPool.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/proto/Base64.hpp"
#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/StandardSettings.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/QtBrowserOpener.hpp"
#include "ui/app/SessionWindowManager.hpp"
#include "ui/dispatch/QtMainExecutor.hpp"
#include "ui/hosts/HostsView.hpp"
#include "ui/session/QtPasteboard.hpp"
#include "ui/session/SessionCards.hpp"
#include "ui/session/SessionWindow.hpp"
#include "ui/update/ExecutableInstaller.hpp"
#include "ui/update/FeedUpdater.hpp"
#include "ui/update/UpdateDialogs.hpp"
#include "ui/workspaces/EnrolmentDestinationSheet.hpp"
#include "ui/workspaces/WorkspaceSheet.hpp"

namespace aidra::app {

ConsoleApplication::ConsoleApplication(ConsoleApplicationOptions o) {
    // Tests can pass their own main executor; otherwise the Qt one is made, and the callbacks
    // below capture this choice.
    const ExecutorRef main = o.main ? o.main : ui::QtMainExecutor::make();
    // Service calls block: a few at once, so that a slow one (a stalled host list) holds
    // back no other (a session's grant).
    const auto io = WorkerPool::make(settings::consoleIdentifier() + ".io", 4);
    // Update traffic runs on its own serial queue, apart from the io pool, so a feed download
    // waits behind no service call.
    const auto updatesIO = SerialQueue::make(settings::consoleIdentifier() + ".updates");
    const std::shared_ptr<BrowserOpener> browser = o.browser ? o.browser : std::make_shared<ui::QtBrowserOpener>();
    const std::shared_ptr<ClipboardAccess> pasteboard = o.pasteboard ? o.pasteboard : std::make_shared<ui::QtPasteboard>();
    settings::SettingsStore* defaults = o.defaults ? o.defaults : &settings::standardSettings();
    auto makeServices = o.makeServices ? std::move(o.makeServices) : standardConsoleModelServices;
    const auto dialogs = std::make_shared<ui::UpdateDialogs>();

    // The installer asks for termination through the shell's delegate; shell_ is tested because
    // the installer exists before the shell is made and after terminate resets it.
    installer_ = std::make_shared<ui::ExecutableInstaller>(ui::ExecutableInstaller::runningProgram(), [this] {
        if (shell_) shell_->delegate().requestTermination();
    });

    ui::AppShell::Environment environment;
    // Captures by value, as it runs after the constructor returns; each call builds new session
    // and ceremony factories, and the ceremony factory gets a maker of .enrolment serial queues
    // rather than one queue.
    environment.makeModel = [=] {
        SessionControllerServices services;
        services.main = main;
        services.pasteboard = pasteboard;
        services.makeTransport = WebSocketTransport::factory();
        auto sessions = sessionControllerFactory(std::move(services));
        auto ceremonies = std::make_shared<ViewerCeremonySessions>(WebSocketTransport::factory(), [] {
            return SerialQueue::make(settings::consoleIdentifier() + ".enrolment");
        });
        return std::make_shared<ConsoleModel>(makeServices(main, io, browser, std::move(sessions), std::move(ceremonies)));
    };
    environment.browser = browser;
    environment.defaults = defaults;
    environment.delegate.main = main;
    environment.delegate.settings = ui::UpdateSettings::ofBuild(kUpdateFeed, kUpdatePublicKey);
    environment.delegate.makeUpdater = [main, updatesIO, dialogs, installer = installer_](
                                           const ui::UpdateSettings& settings, ui::UpdaterDelegate& delegate) {
        ui::FeedUpdater::Environment e;
        e.main = main;
        e.io = updatesIO;
        e.transport = std::make_shared<http::CurlHTTPTransport>();
        e.prompt = dialogs;
        e.installer = installer;
        e.currentVersion = build::kVersion;
        e.userAgent = APIClient::consoleUserAgent();
        // The build's feed public key is kept in Base64 and decoded to raw bytes for the updater.
        return std::make_unique<ui::FeedUpdater>(*settings.feedAddress, *Base64::decode(*settings.publicKey), delegate,
                                                 std::move(e));
    };
    environment.delegate.terminate = [] { QCoreApplication::quit(); };

    shell_ = std::make_unique<ui::AppShell>(std::move(environment));
    dialogs->setParent(&shell_->mainWindow());
    // The page and window factories capture this raw shell pointer instead of this; it stays valid
    // while shell_ holds the shell.
    ui::AppShell* running = shell_.get();
    shell_->mainWindow().setHostsPageFactory([running, main, io, browser](QWidget* parent) -> QWidget* {
        ConsoleModel& model = *running->model();
        ui::HostsViewHooks hooks;
        hooks.openSessionWindow = [running](const std::string& id) { running->sessionWindows().open(id); };
        hooks.makeEnrolmentSheet = [&model](QWidget* p) -> QDialog* { return new ui::EnrolmentDestinationSheet(model, p); };
        hooks.makeWorkspaceSheet = [&model](QWidget* p) -> QDialog* { return new ui::WorkspaceSheet(model, p); };
        hooks.sessionCardState = ui::sessionCardState;
        hooks.makeSessionPreview = ui::makeSessionPreview;
        // HostsView gets the page's parent; the watcher is handed the view, and its callback calls
        // sessionsChanged on that view.
        auto* view = new ui::HostsView(model, {main, io, {}, browser}, std::move(hooks),
                                       running->commands().refreshAction(), std::nullopt, parent);
        new ui::SessionCardsWatcher(running->model(), [view] { view->sessionsChanged(); }, view);
        return view;
    });
    shell_->sessionWindows().setWindowFactory(
        [running](const std::string& id) -> QMainWindow* { return new ui::SessionWindow(running->model(), id); });
}

// Members would die in reverse order, installer_ first; resetting shell_ here destroys the shell
// while the installer, whose callback reads shell_, still exists.
ConsoleApplication::~ConsoleApplication() { shell_.reset(); }

void ConsoleApplication::launch() {
    shell_->show();
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, shell_.get(), [shell = shell_.get()] { shell->delegate().applicationDidFinishLaunching(); });
}

void ConsoleApplication::terminate() {
    shell_->delegate().applicationWillTerminate();
    // After this, shell(), launch and terminate must not be called again, since shell_ is null.
    shell_.reset();
}

bool ConsoleApplication::relaunchRequested() const { return installer_->relaunchRequested(); }

void ConsoleApplication::execInstalled(char** arguments) { installer_->execInstalled(arguments); }

}  // namespace aidra::app
