#pragma once
// The whole system on one machine: the development service in-process (its violations and
// relay hooks at hand), aidra-host run as a person runs it on an X server of its own, and
// the console application made in-process as its program makes it, on the technician's X
// server, over libcurl and WebSocket. Only the keychain (in memory), the user defaults (in
// memory) and the browser (which records the address it is asked to open) are the test's.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ConsoleApplication.hpp"
#include "HostDesktop.hpp"
#include "TechnicianDesk.hpp"
#include "console/session/SessionController.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "support/ChildProcess.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/HostProgram.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/hosts/HostsView.hpp"
#include "ui/session/SessionWindow.hpp"

namespace aidra::testing {

class WholeSystem : public ::testing::Test {
protected:
    static constexpr int kHostWidth = 1280, kHostHeight = 800;

    WholeSystem();
    ~WholeSystem() override;
    void SetUp() override;
    void TearDown() override;

    // Turns the event loop until `done` holds or `within` passes.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds within = kWait);

    // The console: its sign-in through the dev approval route, its pages and windows.
    void signIn(const std::string& email = devservice::ApiService::kManagerEmail);
    ui::HostsView* hostsView() const;
    ui::SessionWindow* sessionWindow(const std::string& id) const;
    std::shared_ptr<SessionController> controller(const std::string& id) const;
    // The session joined with the code through the host list's code sheet; its id.
    std::string joinByCode(const std::string& code);
    // Waits until the window shows the host's picture, and checks the six blocks on it.
    void expectHostPicture(ui::SessionWindow& window);

    // aidra-host on the host's computer (its screen and keyring) against the service, French
    // texts; what it is told comes through its standard input.
    std::unique_ptr<ChildProcess> startHost(std::vector<std::string> arguments);
    // Reads a program's output until `text` came, turning the console's event loop meanwhile.
    static bool printed(ChildProcess& program, const std::string& text,
                        std::chrono::milliseconds within = kWait);
    // The console's enrolment of aidra-host on the host's computer, the words confirmed at
    // both ends; the new host's id (empty when it failed).
    std::string enrolHost(const std::string& name);
    // The host's row in the list says it is online, and so does the list the view acts on (the
    // table is drawn from it a moment later).
    bool listedOnline(const std::string& hostID) const;
    // Refreshes the host list until it has the host online: a refresh already under way when the
    // host came (back) online may still list it offline, and a refresh asked for meanwhile is
    // that one.
    bool refreshUntilListedOnline(const std::string& hostID);
    // A double click on the host's row; the id of the session it opened (empty when none).
    std::string connectFromList(const std::string& hostID);
    // The session code it printed (waits for it); empty when none came.
    static std::string printedCode(ChildProcess& host);
    static std::string printedWords(const ChildProcess& host);
    // Reads the host program's output until `text` came, turning the console's event loop meanwhile.
    bool hostPrinted(const std::string& text, std::chrono::milliseconds within = kWait);

    // A client with aidra-host --code --consent=accept, the technician signed in and joined,
    // the client's screen live in the session window. The relay's session id in `relaySession`.
    struct LiveSession {
        std::string id;
        std::string relaySession;
        ui::SessionWindow* window = nullptr;
        std::shared_ptr<SessionController> controller;
    };
    LiveSession openLiveCodeSession();

    // <test program's folder>/artefacts/fr/<name>.png; a widget's picture is checked for
    // text that does not show whole.
    static QImage saveScreenshot(QWidget& widget, const QString& name);
    static void saveScreenshot(const QImage& image, const QString& name);

    devservice::DevService svc;
    std::shared_ptr<devservice::ApiService> api;
    HostComputer computer;
    XvfbServer& hostScreen = computer.screen;
    std::unique_ptr<HostDesktop> desktop;
    std::shared_ptr<FakeBrowserOpener> browser = std::make_shared<FakeBrowserOpener>();
    std::shared_ptr<FakeSettingsStore> defaults = std::make_shared<FakeSettingsStore>();
    std::unique_ptr<app::ConsoleApplication> console;
    std::unique_ptr<ChildProcess> host;
};

}  // namespace aidra::testing
