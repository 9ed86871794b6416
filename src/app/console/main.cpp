// aidra-console: the technician's console.
//
//   aidra-console [--service ADDRESS]
//
// --service chooses the service as the sign-in view's "Autre adresse…" would, and keeps
// the choice for the next launches (scripts/run.sh passes the local development service).
#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TerminationSignals.hpp"
#include "UpdateBuildSettings.hpp"
#include "aidra/BuildConfig.hpp"
#include "console/enrolment/ViewerCeremonySessions.hpp"
#include "console/model/ConsoleModel.hpp"
#include "console/session/SessionControllerFactory.hpp"
#include "console/service/APIClient.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/http/HTTPTransport.hpp"
#include "core/proto/Base64.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/StandardSettings.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/app/ConsoleCommands.hpp"
#include "ui/app/SessionWindowManager.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/QtBrowserOpener.hpp"
#include "ui/dispatch/QtMainExecutor.hpp"
#include "ui/hosts/HostsView.hpp"
#include "ui/language/QtSettingsStore.hpp"
#include "ui/session/QtPasteboard.hpp"
#include "ui/session/SessionCards.hpp"
#include "ui/session/SessionWindow.hpp"
#include "ui/update/ExecutableInstaller.hpp"
#include "ui/update/FeedUpdater.hpp"
#include "ui/update/UpdateDialogs.hpp"
#include "ui/workspaces/EnrolmentDestinationSheet.hpp"
#include "ui/workspaces/WorkspaceSheet.hpp"

namespace {

// Printed on stdout for --help and on stderr after an unknown argument.
constexpr const char* kUsage = "usage: aidra-console [--service ADDRESS]\n";

// Reads the command line (Qt's own options already taken out); false, after saying why,
// when the program must not start.
bool applyArguments(const QStringList& arguments, int& status) {
    // Index 0 is the program. --service takes the next argument, so a trailing --service with no
    // address falls to the unknown-argument error, status 2.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--service") && i + 1 < arguments.size()) {
            try {
                const auto endpoint = aidra::ServerEndpoint::parse(arguments[++i].toStdString());
                // The parsed address's baseURL is written to the standard settings under the
                // model's endpoint key, before any model exists, and stays for later launches.
                aidra::settings::standardSettings().setString(aidra::ConsoleModel::endpointKey, endpoint.baseURL());
            } catch (const aidra::ServerEndpoint::ParseError& error) {
                std::fprintf(stderr, "aidra-console: --service: %s\n", error.description().c_str());
                // Status 2 for a bad address as for an unknown argument; main returns it before
                // any window is made.
                status = 2;
                return false;
            }
            continue;
        }
        std::fprintf(stderr, "aidra-console: unknown argument %s\n%s", argument.toLocal8Bit().constData(), kUsage);
        status = 2;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace aidra;
    // Threads inherit the mask of the thread that creates them, so blocking here, before any
    // thread, leaves SIGINT and SIGTERM to the signalfd reader.
    app::TerminationSignals::block();
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        // --help or -h anywhere wins over every other argument and needs no display.
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    // First the identifier and the user defaults: the interface language is chosen from
    // them at the first text.
    settings::setApplicationIdentifier(settings::consoleIdentifier());
    ui::QtSettingsStore::installAsStandard();
    // The command line as it was, for a relaunch after an update.
    std::vector<std::string> original(argv, argv + argc);

    QApplication app(argc, argv);
    int status = 0;
    // QCoreApplication::arguments() lacks Qt's own options, so only ours are checked here.
    if (!applyArguments(QCoreApplication::arguments(), status)) return status;
    QApplication::setApplicationName(QStringLiteral("aidra-console"));
    QApplication::setDesktopFileName(QString::fromStdString(settings::consoleIdentifier()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/aidra/console/aidra-console.svg")));
    // Quitting on the last window goes through the delegate (sessions are closed first).
    QApplication::setQuitOnLastWindowClosed(false);

    const auto main = ui::QtMainExecutor::make();
    // One serial queue carries the service calls here, so they run one at a time.
    const auto io = SerialQueue::make(settings::consoleIdentifier() + ".io");
    const auto updatesIO = SerialQueue::make(settings::consoleIdentifier() + ".updates");
    const auto browser = std::make_shared<ui::QtBrowserOpener>();
    const auto dialogs = std::make_shared<ui::UpdateDialogs>();

    std::unique_ptr<ui::AppShell> shell;
    // Captures shell by reference: the callback may run before shell is assigned or after it is
    // reset, hence the null test.
    auto installer = std::make_shared<ui::ExecutableInstaller>(ui::ExecutableInstaller::runningProgram(), [&shell] {
        if (shell) shell->delegate().requestTermination();
    });

    ui::AppShell::Environment environment;
    // Captures main's locals by reference; they live until main returns, after the shell and its
    // environment are destroyed.
    environment.makeModel = [&] {
        // The other services keep their defaults.
        SessionControllerServices services;
        services.main = main;
        services.pasteboard = std::make_shared<ui::QtPasteboard>();
        services.makeTransport = WebSocketTransport::factory();
        auto sessions = sessionControllerFactory(std::move(services));
        auto ceremonies = std::make_shared<ViewerCeremonySessions>(WebSocketTransport::factory(), [] {
            return SerialQueue::make(settings::consoleIdentifier() + ".enrolment");
        });
        return std::make_shared<ConsoleModel>(
            standardConsoleModelServices(main, io, browser, std::move(sessions), std::move(ceremonies)));
    };
    environment.browser = browser;
    environment.defaults = &settings::standardSettings();
    environment.delegate.main = main;
    environment.delegate.settings = ui::UpdateSettings::ofBuild(app::kUpdateFeed, app::kUpdatePublicKey);
    environment.delegate.makeUpdater = [&](const ui::UpdateSettings& settings, ui::UpdaterDelegate& delegate) {
        ui::FeedUpdater::Environment e;
        e.main = main;
        e.io = updatesIO;
        e.transport = std::make_shared<http::CurlHTTPTransport>();
        e.prompt = dialogs;
        e.installer = installer;
        e.currentVersion = build::kVersion;
        e.userAgent = APIClient::consoleUserAgent();
        // The feed's public key is stored in Base64 and decoded here to the raw bytes FeedUpdater
        // takes.
        return std::make_unique<ui::FeedUpdater>(*settings.feedAddress, *Base64::decode(*settings.publicKey), delegate,
                                                 std::move(e));
    };
    environment.delegate.terminate = [] { QCoreApplication::quit(); };

    shell = std::make_unique<ui::AppShell>(std::move(environment));
    dialogs->setParent(&shell->mainWindow());
    ui::AppShell* running = shell.get();
    // The page factory captures the shell's raw pointer and executors by value; each call builds a
    // new HostsView with hooks that open session windows and make the enrolment and workspace
    // sheets on the model.
    shell->mainWindow().setHostsPageFactory([running, main, io, browser](QWidget* parent) -> QWidget* {
        ConsoleModel& model = *running->model();
        ui::HostsViewHooks hooks;
        hooks.openSessionWindow = [running](const std::string& id) { running->sessionWindows().open(id); };
        hooks.makeEnrolmentSheet = [&model](QWidget* p) -> QDialog* { return new ui::EnrolmentDestinationSheet(model, p); };
        hooks.makeWorkspaceSheet = [&model](QWidget* p) -> QDialog* { return new ui::WorkspaceSheet(model, p); };
        hooks.sessionCardState = ui::sessionCardState;
        hooks.makeSessionPreview = ui::makeSessionPreview;
        auto* view = new ui::HostsView(model, {main, io, {}, browser}, std::move(hooks),
                                       running->commands().refreshAction(), std::nullopt, parent);
        new ui::SessionCardsWatcher(running->model(), [view] { view->sessionsChanged(); }, view);
        return view;
    });
    shell->sessionWindows().setWindowFactory(
        [running](const std::string& id) -> QMainWindow* { return new ui::SessionWindow(running->model(), id); });
    // Lives until main returns; a signal asks the delegate to terminate, the same path as the
    // installer's request.
    app::TerminationSignals termination([&shell] { shell->delegate().requestTermination(); });
    shell->show();
    // Launching has finished once the event loop runs.
    QTimer::singleShot(0, shell.get(), [&shell] { shell->delegate().applicationDidFinishLaunching(); });

    const int result = app.exec();
    // After the loop comes the delegate's last word, then the shell and every window are destroyed
    // before a possible relaunch.
    shell->delegate().applicationWillTerminate();
    shell.reset();

    if (installer->relaunchRequested()) {
        // Rebuilds a null-terminated argv from the copy taken before Qt; the pointers stay valid
        // while original lives.
        std::vector<char*> arguments;
        for (auto& a : original) arguments.push_back(a.data());
        arguments.push_back(nullptr);
        // execInstalled replaces the process and returns only on failure, which is reported before
        // main returns the loop's result.
        installer->execInstalled(arguments.data());
        std::fputs("aidra-console: the updated program could not be started\n", stderr);
    }
    return result;
}
