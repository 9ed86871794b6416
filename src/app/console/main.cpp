// aidra-console: the technician's console.
//
//   aidra-console [--service ADDRESS]
//
// --service chooses the service as the sign-in view's "Autre adresse…" would, and keeps
// the choice for the next launches (scripts/run.sh passes the local development service).
#include <QApplication>
#include <QIcon>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ConsoleApplication.hpp"
#include "TerminationSignals.hpp"
#include "console/model/ConsoleModel.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "core/settings/ApplicationIdentifier.hpp"
#include "core/settings/StandardSettings.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/language/QtSettingsStore.hpp"

namespace {

constexpr const char* kUsage = "usage: aidra-console [--service ADDRESS]\n";

// Reads the command line (Qt's own options already taken out); false, after saying why,
// when the program must not start.
bool applyArguments(const QStringList& arguments, int& status) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--service") && i + 1 < arguments.size()) {
            try {
                const auto endpoint = aidra::ServerEndpoint::parse(arguments[++i].toStdString());
                aidra::settings::standardSettings().setString(aidra::ConsoleModel::endpointKey, endpoint.baseURL());
            } catch (const aidra::ServerEndpoint::ParseError& error) {
                std::fprintf(stderr, "aidra-console: --service: %s\n", error.description().c_str());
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
    app::TerminationSignals::block();
    // Answered before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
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
    if (!applyArguments(QCoreApplication::arguments(), status)) return status;
    QApplication::setApplicationName(QStringLiteral("aidra-console"));
    QApplication::setDesktopFileName(QString::fromStdString(settings::consoleIdentifier()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/aidra/console/aidra-console.svg")));
    // Quitting on the last window goes through the delegate (sessions are closed first).
    QApplication::setQuitOnLastWindowClosed(false);

    app::ConsoleApplication console;
    app::TerminationSignals termination([&console] { console.shell().delegate().requestTermination(); });
    console.launch();

    const int result = app.exec();
    console.terminate();

    if (console.relaunchRequested()) {
        std::vector<char*> arguments;
        for (auto& a : original) arguments.push_back(a.data());
        arguments.push_back(nullptr);
        console.execInstalled(arguments.data());
        std::fputs("aidra-console: the updated program could not be started\n", stderr);
    }
    return result;
}
