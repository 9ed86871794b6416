/*
 * Builds the whole system afresh for each test and drives it the way the two people would. SetUp
 * starts the in-process service, writes its address into the console's settings, launches the
 * console with the test's own secret store, settings and browser, and waits for the sign-in
 * screen. The helpers act through the console's widgets and the service's dev routes: signing in,
 * joining by code, double-clicking a host row. They then poll the event loop until windows,
 * sessions or host output appear. TearDown closes sessions before the console goes, prints the
 * host's output when a test failed, and turns the service's recorded violations into failures.
 */
#include "SystemFixture.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "core/http/HTTPTransport.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "support/ScreenPicture.hpp"
#include "ui/app/AppShell.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SessionWindowManager.hpp"
#include "ui/hosts/CodeSheet.hpp"
#include "ui/hosts/HostTableModel.hpp"
#include "ui/hosts/HostTableView.hpp"
#include "ui/signin/LoginView.hpp"

namespace aidra::testing {

using namespace std::chrono_literals;
using devservice::ApiService;

namespace {

devservice::DevServiceOptions serviceOptions() {
    devservice::DevServiceOptions o;
    // Port 0 takes any free port; everything else reads the address back through svc.baseURL()
    // once start() has run.
    o.port = 0;
    return o;
}

}  // namespace

WholeSystem::WholeSystem() : svc(serviceOptions()) {}

WholeSystem::~WholeSystem() = default;

void WholeSystem::SetUp() {
    ::signal(SIGPIPE, SIG_IGN);  // a host program that ended no longer reads its input
    // The service must be started before ApiService::of and baseURL() are used, and its address
    // must be in the defaults before the console is made from them.
    svc.start();
    api = ApiService::of(svc);
    desktop = std::make_unique<HostDesktop>(hostScreen.display(), kHostWidth, kHostHeight);
    defaults->setString(ConsoleModel::endpointKey, svc.baseURL());

    app::ConsoleApplicationOptions o;
    o.browser = browser;
    o.defaults = defaults.get();
    // The application hands in its executors, browser opener and session factories; only the
    // secret store, the settings and a real libcurl transport are chosen here.
    o.makeServices = [this](ExecutorRef main, ExecutorRef io, std::shared_ptr<BrowserOpener> opener, SessionFactory sessions,
                            std::shared_ptr<CeremonySessionFactory> ceremonies) {
        ConsoleModelServices s;
        s.main = std::move(main);
        s.io = std::move(io);
        s.store = std::make_shared<InMemorySecretStore>();
        s.defaults = defaults;
        s.transport = std::make_shared<http::CurlHTTPTransport>();
        s.browser = std::move(opener);
        s.makeSession = std::move(sessions);
        s.ceremonies = std::move(ceremonies);
        return s;
    };
    console = std::make_unique<app::ConsoleApplication>(std::move(o));
    console->launch();
    // signIn relies on the login view, which exists only once the main window is on its sign-in
    // screen.
    ASSERT_TRUE(waitFor([&] { return console->shell().mainWindow().screen() == ui::MainWindow::Screen::signIn; }));
}

void WholeSystem::TearDown() {
    if (console) {
        // Sessions are closed while the console still runs, and deferred deletions are flushed so
        // no widget from this test outlives its application objects.
        console->shell().model()->closeAllSessions();
        console->terminate();
        console.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What the client's program said tells most about a failed run.
    if (HasFailure() && host) {
        // The text is not one the host is expected to print; the call only gathers what arrived
        // within 300 ms before the output is dumped.
        host->waitForOutput("\x01", std::chrono::milliseconds(300));  // what it wrote since the last read
        std::cerr << "aidra-host said:\n" << host->output() << "\n";
    }
    host.reset();
    // Violations are read only after the console and host are gone, so anything they did last is
    // counted; the service stops last.
    for (const auto& v : api->violations()) ADD_FAILURE() << "service violation: " << v;
    svc.stop();
}

bool WholeSystem::waitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
    // qWaitFor turns the event loop between checks, so the console keeps working while the test
    // waits.
    return QTest::qWaitFor(done, static_cast<int>(within.count()));
}

void WholeSystem::signIn(const std::string& email) {
    auto& window = console->shell().mainWindow();
    ASSERT_NE(window.loginView(), nullptr);
    window.loginView()->signInButton()->click();
    ASSERT_TRUE(waitFor([&] { return window.loginView() && window.loginView()->codePanel()->isVisibleTo(window.loginView()); }));
    const std::string code = window.loginView()->codeLabel()->text().toStdString();
    // The fake browser records each address it is asked to open; exactly one means the sign-in
    // started one web page.
    ASSERT_EQ(browser->opened.size(), 1u);
    // The web page's confirmation, as a person gives it on the page the browser opened.
    http::HTTPRequest approve;
    approve.method = "POST";
    approve.url = svc.baseURL() + "/dev/desktop-login/approve";
    approve.headers = {{"Content-Type", "application/json"}};
    approve.body = nlohmann::json{{"user_code", code}, {"email", email}}.dump();
    // Posts the displayed user code with the email straight to the service, standing in for the
    // person on that page; 204 is its success answer.
    ASSERT_EQ(http::CurlHTTPTransport().send(approve).status, 204);
    // Sign-in counts as done only once the hosts page shows and the model has finished its first
    // refresh.
    ASSERT_TRUE(waitFor([&] { return hostsView() != nullptr && console->shell().model()->lastRefresh().has_value(); }));
}

ui::HostsView* WholeSystem::hostsView() const {
    auto& window = console->shell().mainWindow();
    return window.screen() == ui::MainWindow::Screen::hosts ? qobject_cast<ui::HostsView*>(window.currentPage()) : nullptr;
}

ui::SessionWindow* WholeSystem::sessionWindow(const std::string& id) const {
    return qobject_cast<ui::SessionWindow*>(console->shell().sessionWindows().window(id));
}

std::shared_ptr<SessionController> WholeSystem::controller(const std::string& id) const {
    return std::dynamic_pointer_cast<SessionController>(console->shell().model()->sessionController(id));
}

std::string WholeSystem::joinByCode(const std::string& code) {
    ui::HostsView* hosts = hostsView();
    if (!hosts) return {};
    // The new session is the one id missing from this snapshot. It is looked for right after the
    // click, without waiting, so the join must register it in the model before click() returns;
    // only its window is waited for.
    const auto before = console->shell().model()->sessions();
    QAction* byCode = hosts->actionsMenu()->findChild<QAction*>(QStringLiteral("actionsCode"));
    if (!byCode) return {};
    byCode->trigger();
    auto* sheet = qobject_cast<ui::CodeSheet*>(hosts->sheetDialog());
    if (!sheet) return {};
    sheet->codeField()->setText(QString::fromStdString(code));
    sheet->joinButton()->click();
    for (const auto& entry : console->shell().model()->sessions()) {
        const std::string& id = entry.first;
        if (!before.contains(id)) return waitFor([&] { return sessionWindow(id) != nullptr; }) ? id : std::string();
    }
    return {};
}

void WholeSystem::expectHostPicture(ui::SessionWindow& window) {
    ui::SessionContent* content = window.content();
    ASSERT_NE(content, nullptr);
    ui::RemoteDisplayView* live = content->liveView();
    // Each block's centre shows its colour once the picture has settled (the encoder's
    // first frames may still be refining).
    const auto matches = [&](const QImage& shot, QString* why) {
        const QRect image = live->imageRect();
        if (image.isEmpty()) return false;
        for (std::size_t k = 0; k < HostDesktop::blocks.size(); ++k) {
            const QPointF f = HostDesktop::blockCentre(k);
            const QColor seen = shot.pixelColor(QPoint(image.left() + static_cast<int>(f.x() * image.width()),
                                                       image.top() + static_cast<int>(f.y() * image.height())));
            const QColor want(static_cast<QRgb>(HostDesktop::blocks[k]));
            if (std::abs(seen.red() - want.red()) > 16 || std::abs(seen.green() - want.green()) > 16 ||
                std::abs(seen.blue() - want.blue()) > 16) {
                if (why) *why = QStringLiteral("block %1: %2 for %3").arg(k).arg(seen.name(), want.name());
                return false;
            }
        }
        return true;
    };
    QString why;
    // Polling passes no reason; after a timeout one more grab fills `why` with the first block
    // that failed.
    const bool shown = waitFor([&] { return content->showsLiveImage() && matches(live->grab().toImage(), nullptr); });
    if (!shown) matches(live->grab().toImage(), &why);
    EXPECT_TRUE(shown) << why.toStdString();
    // The drawn picture must keep the host's shape, 1280/800 = 1.6, within 0.02.
    EXPECT_NEAR(static_cast<double>(live->imageRect().width()) / live->imageRect().height(),
                static_cast<double>(kHostWidth) / kHostHeight, 0.02);
}

std::unique_ptr<ChildProcess> WholeSystem::startHost(std::vector<std::string> arguments) {
    // Every host run is pointed at this test's service, before the caller's own arguments.
    arguments.insert(arguments.begin(), {"--service", svc.baseURL()});
    return computer.run(std::move(arguments));
}

bool WholeSystem::printed(ChildProcess& program, const std::string& text, std::chrono::milliseconds within) {
    // Each read waits only 20 ms, so the event loop keeps turning between reads.
    return waitFor([&] { return program.waitForOutput(text, std::chrono::milliseconds(20)); }, within);
}

std::string WholeSystem::enrolHost(const std::string& name) {
    auto enrolment = console->shell().model()->makeEnrolmentController(std::nullopt, std::nullopt);
    enrolment->open();
    // The steps run in order: code issued, host started with it and waiting ("Patientez."),
    // console joins, key announced, words confirmed, then the host must exit with status 0.
    if (!waitFor([&] { return enrolment->step().kind() == EnrolmentStep::Case::waitingForClient; })) {
        ADD_FAILURE() << "no enrolment code";
        return {};
    }
    auto enrolling = startHost({"--enrolment-code", enrolment->step().ticket()->code, "--name", name, "--consent=accept"});
    EXPECT_TRUE(printed(*enrolling, "Patientez.")) << enrolling->output();
    enrolment->join();
    EXPECT_TRUE(waitFor([&] { return enrolment->keyAnnounced(); })) << enrolling->output();
    enrolment->confirmWordsMatch();
    EXPECT_TRUE(waitFor([&] { return enrolment->isFinished(); }));
    std::optional<int> status;
    EXPECT_TRUE(waitFor([&] { return (status = enrolling->wait(std::chrono::milliseconds(20))).has_value(); }));
    EXPECT_EQ(status, 0) << enrolling->output();
    const auto& outcome = enrolment->step().outcome();
    // Empty when the enrolment finished without an outcome or a host id.
    return outcome && outcome->hostID ? *outcome->hostID : std::string();
}

bool WholeSystem::listedOnline(const std::string& hostID) const {
    ui::HostsView* hosts = hostsView();
    if (!hosts) return false;
    const auto listed = hosts->filteredHosts();
    const auto host = std::ranges::find(listed, hostID, &HostSummary::id);
    if (host == listed.end() || !host->online) return false;
    auto* table = hosts->table()->hostModel();
    const auto row = table->rowOf(hostID);
    // The row must also read "En ligne" in the state column, since the table can lag the filtered
    // list.
    return row && table->index(*row, ui::HostTableModel::stateColumn).data().toString() == QStringLiteral("En ligne");
}

bool WholeSystem::refreshUntilListedOnline(const std::string& hostID) {
    ConsoleModel& model = *console->shell().model();
    hostsView()->refreshAction()->trigger();
    // While a refresh is in flight nothing more is asked for; once it ends without the host online
    // another is triggered. At most one refresh is asked for at a time.
    return waitFor([&] {
        if (model.refreshing()) return false;
        if (listedOnline(hostID)) return true;
        hostsView()->refreshAction()->trigger();
        return false;
    });
}

std::string WholeSystem::connectFromList(const std::string& hostID) {
    ui::HostsView* hosts = hostsView();
    if (!hosts) return {};
    const auto row = hosts->table()->hostModel()->rowOf(hostID);
    if (!row) return {};
    const auto before = console->shell().model()->sessions();
    // The double click lands at the centre of the host's row in the table's viewport.
    QTest::mouseDClick(hosts->table()->viewport(), Qt::LeftButton, {}, hosts->table()->rowRect(*row).center());
    std::string opened;
    waitFor([&] {
        for (const auto& [id, session] : console->shell().model()->sessions())
            if (!before.contains(id) && sessionWindow(id)) opened = id;
        return !opened.empty();
    });
    return opened;
}

std::string WholeSystem::printedCode(ChildProcess& host) {
    // The regex needs "technicien : " followed by exactly six digits before " (valable"; any other
    // form gives an empty code.
    if (!host.waitForOutput(" (valable ")) return {};
    static const std::regex code("technicien : ([0-9]{6}) \\(valable");
    std::smatch m;
    const std::string& out = host.output();
    return std::regex_search(out, m, code) ? m[1].str() : std::string();
}

std::string WholeSystem::printedWords(const ChildProcess& host) {
    // Matches either capitalisation and takes the rest of that line.
    static const std::regex words("[Ll]es quatre mots : ([^\n]+)\n");
    std::smatch m;
    const std::string& out = host.output();
    return std::regex_search(out, m, words) ? m[1].str() : std::string();
}

bool WholeSystem::hostPrinted(const std::string& text, std::chrono::milliseconds within) {
    // Same polling as printed(), on the fixture's own host program, which must have been started.
    return waitFor([&] { return host->waitForOutput(text, std::chrono::milliseconds(20)); }, within);
}

WholeSystem::LiveSession WholeSystem::openLiveCodeSession() {
    LiveSession s;
    host = startHost({"--code", "--consent=accept"});
    const std::string code = printedCode(*host);
    EXPECT_EQ(code.size(), 6u) << host->output();
    devservice::HostQuery byCode;
    byCode.sessionCode = code;
    // The relay session is looked up by code before sign-in; if the service has no presence for it
    // yet, relaySession stays empty.
    if (const auto presence = svc.tickets().findHost(byCode)) s.relaySession = presence->sessionID;
    signIn();
    s.id = joinByCode(code);
    s.window = sessionWindow(s.id);
    s.controller = controller(s.id);
    // On failure the partly filled session is returned; callers check its controller before use.
    if (!s.window || !s.controller) {
        ADD_FAILURE() << "no session window for the code";
        return s;
    }
    EXPECT_TRUE(waitFor([&] { return s.controller->isLive(); })) << host->output();
    expectHostPicture(*s.window);
    return s;
}

QImage WholeSystem::saveScreenshot(QWidget& widget, const QString& name) { return saveCheckedPicture(widget, name); }

void WholeSystem::saveScreenshot(const QImage& image, const QString& name) {
    // Pictures go under the test program's folder in artefacts/fr, created on demand; a failed
    // save is not reported.
    const QString dir = QApplication::applicationDirPath() + QStringLiteral("/artefacts/fr");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

}  // namespace aidra::testing
