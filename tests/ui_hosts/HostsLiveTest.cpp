// The host list against the development service, with everything real below the screen: the
// console model over libcurl, its enrolment of the real aidra-host program on a screen and a
// keyring of its own, then that program running as an enrolled host. Its row shows it online
// with its key pinned, and connecting opens one session window whose session reaches the host
// and verifies it against the pin. The session window itself is recorded, not shown.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "console/enrolment/ViewerCeremonySessions.hpp"
#include "console/model/ConsoleModel.hpp"
#include "console/viewer/ViewerSession.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "devservice/ApiService.hpp"
#include "support/FakeBrowserOpener.hpp"
#include "support/FakeSettingsStore.hpp"
#include "support/HostProgram.hpp"
#include "support/QtTestApplication.hpp"
#include "support/RelayHarness.hpp"
#include "ui/hosts/HostTableModel.hpp"
#include "ui/hosts/HostTableView.hpp"
#include "ui/hosts/HostsView.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;
using devservice::ApiService;

// A session of the model's registry over a real viewer session; what it verified is kept.
class LiveSession final : public RegisteredSession {
public:
    // Builds a real viewer session over WebSocket transport on its own serial queue, with the main
    // executor as its callbacks, the same executor that run() drives; the handlers copy its phase
    // and verdicts into the public fields below.
    LiveSession(SessionSetup setup, std::shared_ptr<const PinStore> pins, ExecutorRef main)
        : id_(std::move(setup.id)), kind_(setup.kind) {
        ViewerSession::Services s;
        s.pins = std::move(pins);
        s.obtainGrant = std::move(setup.obtainGrant);
        s.makeTransport = WebSocketTransport::factory();
        s.pingClock = std::make_shared<SystemKeepAliveClock>();
        s.statsClock = std::make_shared<SystemKeepAliveClock>();
        s.executor = SerialQueue::make(ViewerSession::queueLabel());
        s.callbacks = std::move(main);
        session_ = ViewerSession::make(setup.kind, std::move(setup.endpoint), std::move(s));
        ViewerHandlers h;
        h.phase = [this](const SessionPhase& p) {
            phase = p;
            // std::exchange clears onEnded_ before calling it, so the callback fires at most once
            // even if further ended phases arrive.
            if (p.isEnded() && onEnded_) std::exchange(onEnded_, nullptr)();
        };
        h.verdict = [this](const HostVerdict& v) { verdicts.push_back(v); };
        session_->setHandlers(std::move(h));
    }
    // Clearing the handlers keeps the shared viewer session from calling back into this object,
    // which the handlers capture by this, once it is destroyed.
    ~LiveSession() override { session_->setHandlers({}); }

    const std::string& id() const override { return id_; }
    const SessionKind& kind() const override { return kind_; }
    bool isEnded() const override { return phase.isEnded(); }
    void setQuality(QualityMode mode) override { session_->setQuality(mode); }
    void setBackground(bool background) override { session_->setBackground(background); }
    void start() override { session_->start(); }
    void stop() override { session_->stop(); }
    void setOnEnded(std::function<void()> onEnded) override { onEnded_ = std::move(onEnded); }

    // On the model's thread.
    SessionPhase phase = SessionPhase::idle();
    std::vector<HostVerdict> verdicts;

private:
    std::string id_;
    SessionKind kind_;
    std::shared_ptr<ViewerSession> session_;
    std::function<void()> onEnded_;
};

class HostsLive : public ::testing::Test {
protected:
    // The dev service is started and its URL stored under the endpoint key before the model is
    // built, so the model talks to this service.
    void SetUp() override {
        service.start();
        defaults->setString(ConsoleModel::endpointKey, service.baseURL());
        ConsoleModelServices s;
        s.main = main;
        s.io = io;
        s.store = store;
        s.defaults = defaults;
        s.transport = std::make_shared<http::CurlHTTPTransport>();
        s.browser = browser;
        s.makeSession = [this](SessionSetup setup) {
            // Each session gets a PinStore over the same in-memory secret store as the model, so
            // it checks the host against the key the enrolment pinned; the session is also kept
            // for the test to inspect.
            auto session = std::make_shared<LiveSession>(std::move(setup), std::make_shared<PinStore>(store), main);
            sessions.push_back(session);
            return session;
        };
        // Enrolment ceremonies are real too: WebSocket transport, each on a new serial queue.
        s.ceremonies = std::make_shared<ViewerCeremonySessions>(
            WebSocketTransport::factory(), [] { return SerialQueue::make(ViewerSession::queueLabel()); });
        model = std::make_unique<ConsoleModel>(std::move(s));
    }
    void TearDown() override {
        // The view goes first, then the sessions are closed and the loop runs for 100 ms with a
        // predicate that never holds, so their closing work can be processed before the model is
        // destroyed.
        view.reset();
        if (model) model->closeAllSessions();
        run([] { return false; }, 100ms);
        model.reset();
        // Any protocol violation the dev service recorded during the test fails the test here.
        for (const auto& v : ApiService::of(service)->violations()) ADD_FAILURE() << "violation: " << v;
        service.stop();
    }

    // Runs the model's thread and Qt's events until `done`, at most `within`.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds within = kWait) {
        // Qt events are processed and done checked before the deadline on each pass, so a
        // condition that already holds returns true at once, and the model's thread runs in slices
        // of at most 20 ms between the checks.
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            QCoreApplication::processEvents();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            main->runUntil(done, 20ms);
        }
    }
    std::optional<HostSummary> listed(const std::string& id) const {
        for (const auto& h : model->hosts())
            if (h.id == id) return h;
        return std::nullopt;
    }
    QString cell(const std::string& hostID, int column) const {
        auto* table = view->table()->hostModel();
        const auto row = table->rowOf(hostID);
        // A host without a row gives an empty string, so run() predicates keep waiting instead of
        // failing outright.
        return row ? table->index(*row, column).data().toString() : QString();
    }

    // The model's own enrolment of the program, the person and the technician both confirming.
    std::string enrolTheProgram() {
        // No workspace: the program is enrolled on its own.
        auto enrolment = model->makeEnrolmentController(std::nullopt, std::nullopt);
        enrolment->open();
        EXPECT_TRUE(run([&] { return enrolment->step().kind() == EnrolmentStep::Case::waitingForClient; }));
        // The program is launched with the code from the ticket the service issued.
        const std::string code = enrolment->step().ticket()->code;
        auto host = computer.run({"--service", service.baseURL(), "--enrolment-code", code, "--name", "Poste de Léa",
                                  "--consent=accept"});
        // The program must reach its waiting prompt before the technician joins.
        EXPECT_TRUE(host->waitForOutput("Patientez.")) << host->output();
        enrolment->join();
        // The technician confirms only once the host's key has been announced, so the confirmation
        // pins it straight away.
        EXPECT_TRUE(run([&] { return enrolment->keyAnnounced(); })) << host->output();
        enrolment->confirmWordsMatch();
        EXPECT_TRUE(run([&] { return enrolment->isFinished(); }));
        EXPECT_EQ(host->wait(), 0) << host->output();
        const auto& outcome = enrolment->step().outcome();
        // Empty when the outcome carries no host ID; the test asserts the ID is not empty.
        return outcome && outcome->hostID ? *outcome->hostID : std::string();
    }

    HostComputer computer;
    devservice::DevService service{serviceOptions(false)};
    // Runs the model's work only inside run(), on the test thread.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    QueueRef io = SerialQueue::make("test.hosts.io");
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<FakeSettingsStore> defaults = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<FakeBrowserOpener> browser = std::make_shared<FakeBrowserOpener>();
    std::vector<std::shared_ptr<LiveSession>> sessions;
    std::unique_ptr<ConsoleModel> model;
    std::unique_ptr<ui::HostsView> view;
    // Session IDs for which the view asked to open a window; no window is actually opened.
    std::vector<std::string> windows;
};

TEST_F(HostsLive, AnEnrolledHostProgramIsOnlineAndConnectingOpensItsWindow) {
    model->signIn(ApiService::kManagerEmail, ApiService::kPassword);
    // Signing in alone is not enough: the host list must also have loaded before the view is
    // built.
    ASSERT_TRUE(run([&] { return model->auth() == AuthState::authenticated() && !model->hosts().empty(); }));
    ui::HostsViewHooks hooks;
    hooks.openSessionWindow = [this](const std::string& id) { windows.push_back(id); };
    view = std::make_unique<ui::HostsView>(*model, ui::HostsViewServices{main, io, {}, browser}, hooks);
    view->resize(860, 540);
    view->show();

    const std::string hostID = enrolTheProgram();
    ASSERT_FALSE(hostID.empty());
    ASSERT_TRUE(model->isPinned(hostID));
    // Run again without a code, the program starts as the now enrolled host.
    auto host = computer.run({"--service", service.baseURL(), "--consent=accept"});
    ASSERT_TRUE(host->waitForOutput("en attente de votre technicien.")) << host->output();
    // The view is refreshed so the model fetches the host list again and sees the program online.
    view->refresh();
    ASSERT_TRUE(run([&] { return listed(hostID) && listed(hostID)->online; }));
    ASSERT_TRUE(run([&] { return cell(hostID, ui::HostTableModel::stateColumn) == QStringLiteral("En ligne"); }))
        << cell(hostID, ui::HostTableModel::stateColumn).toStdString();
    EXPECT_EQ(cell(hostID, ui::HostTableModel::hostColumn), QStringLiteral("Poste de Léa"));
    EXPECT_EQ(cell(hostID, ui::HostTableModel::identityColumn), QStringLiteral("Clé épinglée"));
    saveCheckedPicture(*view, QStringLiteral("hosts-live-online"));

    // A double click connects: one window, for a session that reaches the host and verifies it.
    const int row = *view->table()->hostModel()->rowOf(hostID);
    // The double click lands on the centre of the host's row.
    QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, view->table()->rowRect(row).center());
    ASSERT_TRUE(run([&] { return !windows.empty(); }));
    ASSERT_EQ(sessions.size(), 1u);
    // Exactly one window was asked for, and it is for the one session the model created.
    EXPECT_EQ(windows, std::vector<std::string>{sessions[0]->id()});
    EXPECT_EQ(sessions[0]->kind(), SessionKind::enrolled(hostID, false));
    ASSERT_TRUE(run([&] { return !sessions[0]->verdicts.empty(); }));
    // The session checked the host's key against the pin exactly once and found it verified.
    EXPECT_EQ(sessions[0]->verdicts, std::vector<HostVerdict>{HostVerdict::verified()});
    // The host program prints the technician's name once the session has reached it.
    ASSERT_TRUE(host->waitForOutput("Technicien : Manon Responsable")) << host->output();
    EXPECT_FALSE(sessions[0]->isEnded());

    // SIGINT makes the host program exit with status 0, which ends the session on the technician's
    // side.
    host->signal(SIGINT);
    EXPECT_EQ(host->wait(), 0) << host->output();
    EXPECT_TRUE(run([&] { return sessions[0]->isEnded(); }));
}

}  // namespace
}  // namespace aidra::testing
