// This computer's enrolment as a technician and the person at the host do it: on the console's
// side the enrolment controller over the real API client and ceremony sessions, through the
// development service and its relay; on the host's side the real aidra-host program, on a
// screen and a keyring of its own. Then the enrolled program's next session.
#include <gtest/gtest.h>

#include "console/enrolment/APIClientEnrolmentService.hpp"
#include "console/enrolment/EnrolmentController.hpp"
#include "console/enrolment/ViewerCeremonySessions.hpp"
#include "console/viewer/ViewerSession.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "devservice/ApiService.hpp"
#include "devservice/EnrolmentRoutes.hpp"
#include "support/HostProgram.hpp"
#include "support/RelayHarness.hpp"
#include "support/ViewerSessionRecord.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;
using devservice::ApiService;
using Case = EnrolmentStep::Case;

// Each test starts its own development service and logs the API client in as the manager. It
// builds an enrolment controller whose work only moves forward while the test pumps the manual
// executor `main`. The host side runs as separate child processes launched from `computer`.
class HostEnrolment : public ::testing::Test {
protected:
    void SetUp() override {
        // The service must be running before anything else is built, because the endpoint and the
        // client are both parsed from its base URL.
        service.start();
        api = ApiService::of(service);
        routes = devservice::EnrolmentRoutes::of(service);
        endpoint.emplace(ServerEndpoint::parse(service.baseURL()));
        client = std::make_shared<APIClient>(*endpoint, std::make_shared<http::CurlHTTPTransport>(), std::nullopt,
                                             APIClient::consoleUserAgent());
        // Login must end authenticated; a fatal failure here in SetUp keeps the test body from
        // running.
        ASSERT_TRUE(std::holds_alternative<LoginAuthenticated>(client->login(ApiService::kManagerEmail, ApiService::kPassword)));
        // The controller gets the main executor, an enrolment service that makes its API calls on
        // `worker`, and ceremony sessions that each get a fresh viewer serial queue. It also gets
        // the endpoint and the pin store. The last two callbacks read the live host list on each
        // call and count pin notifications in `pinnedCalls`.
        controller = EnrolmentController::make(
            {main, std::make_shared<APIClientEnrolmentService>(client, worker),
             std::make_shared<ViewerCeremonySessions>(WebSocketTransport::factory(),
                                                      [] { return SerialQueue::make(ViewerSession::queueLabel()); }),
             *endpoint, pins},
            std::nullopt, std::nullopt, [this] { return listedIDs(); }, [this] { ++pinnedCalls; });
    }
    // Any viewer session is stopped first. Then the controller is cancelled and `main` is pumped
    // until the cancel completion has run, so no controller work is still pending when the service
    // stops.
    void TearDown() override {
        if (session) session->stop();
        bool cancelled = false;
        controller->cancel([&] { cancelled = true; });
        EXPECT_TRUE(runUntil([&] { return cancelled; }));
        // Each protocol violation that the dev service recorded during the test becomes its own
        // failure.
        for (const auto& v : api->violations()) ADD_FAILURE() << "violation: " << v;
        service.stop();
    }

    // Asks the server on every call, so each call reflects enrolments and removals made since the
    // last one.
    std::set<std::string> listedIDs() {
        std::set<std::string> ids;
        for (const auto& h : client->listHosts()) ids.insert(h.id);
        return ids;
    }
    // Returns the first listed host with this ID, or nullopt when the server does not list it.
    std::optional<HostSummary> listed(const std::string& id) {
        for (const auto& h : client->listHosts())
            if (h.id == id) return h;
        return std::nullopt;
    }
    // Controller callbacks run only inside this pump; it returns false if `done` is still false
    // after kWait.
    bool runUntil(const std::function<bool()>& done) { return main->runUntil(done, kWait); }
    bool stepIs(Case c) const { return controller->step().kind() == c; }
    // The enrolment is open on the service: its code.
    std::string open() {
        // open() leaves the `opening` step only once the service has answered on `worker` and
        // `main` has been pumped. If no ticket arrives, the failed expectation has already been
        // recorded and an empty code is returned.
        controller->open();
        EXPECT_TRUE(runUntil([&] { return !stepIs(Case::opening); }));
        EXPECT_TRUE(stepIs(Case::waitingForClient)) << controller->step().failure();
        return controller->step().ticket() ? controller->step().ticket()->code : std::string();
    }
    // "Le client a saisi le code": the console joins and both ends show their words.
    void joinAndCompare(ChildProcess& host) {
        // The console joins only after the host has printed that it is waiting, so the host is
        // ready for the comparison.
        ASSERT_TRUE(host.waitForOutput("Patientez.")) << host.output();
        // The words as the sheet showed them: a host that refuses at once may end the
        // comparison before this test looks again.
        std::vector<std::string> w;
        // The observer fires on every step change. `w.empty()` keeps the first four-word
        // fingerprint seen while comparing, so a later refusal that moves the step on cannot erase
        // or replace it.
        controller->setObserver([&] {
            if (w.empty() && stepIs(Case::comparing) && controller->fingerprint().size() == 4) w = controller->fingerprint();
        });
        controller->join();
        const bool shown = runUntil([&] { return !w.empty(); });
        // The observer is cleared before `w`, which it captures by reference, goes out of scope.
        controller->setObserver({});
        ASSERT_TRUE(shown) << EnrolmentStep::name(controller->step().kind());
        ASSERT_TRUE(host.waitForOutput("Votre interlocuteur s'annonce sous le nom : ")) << host.output();
        // The host prints the four words joined by " · ": for the words a, b, c, d the expected
        // line is "a · b · c · d".
        EXPECT_EQ(HostComputer::printedWords(host), w[0] + " · " + w[1] + " · " + w[2] + " · " + w[3]);
    }

    HostComputer computer;
    devservice::DevService service{serviceOptions(false)};
    std::shared_ptr<ApiService> api;
    std::shared_ptr<devservice::EnrolmentRoutes> routes;
    std::optional<ServerEndpoint> endpoint;
    std::shared_ptr<APIClient> client;
    // Nothing scheduled on `main` runs until runUntil pumps it, so every test steps the controller
    // explicitly.
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    QueueRef worker = SerialQueue::make("test.enrolment.worker");
    // The pins are kept in memory and are fresh for each test, so pinnedHostIDs() starts empty.
    std::shared_ptr<PinStore> pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>());
    std::shared_ptr<EnrolmentController> controller;
    // Incremented by the controller's pin callback; a successful enrolment expects exactly one
    // call.
    int pinnedCalls = 0;
    std::shared_ptr<ViewerSession> session;
};

TEST_F(HostEnrolment, SameWordsAtBothEndsThePinOnlyAfterTheTechnicianConfirmsThenAVerifiedSession) {
    const std::string code = open();
    // The ticket's ID is kept so the test can later check that the service dropped the enrolment.
    const std::string enrolmentID = *controller->step().ticket()->id;
    // No --consent flag is given, so the host asks on its own input and waits for the "[o/n]"
    // answer below.
    auto host = computer.run({"--service", service.baseURL(), "--enrolment-code", code, "--name", "Poste de Léa"});
    joinAndCompare(*host);
    EXPECT_NE(host->output().find("Votre interlocuteur s'annonce sous le nom : Manon Responsable"), std::string::npos);
    ASSERT_TRUE(host->waitForOutput("[o/n]"));

    // The person at the host confirms first: the host enrols and announces its key, and the
    // console still pins nothing.
    host->write("o\n");
    // The key has been announced while the step is still `comparing`: the host's confirmation
    // alone pins nothing.
    ASSERT_TRUE(runUntil([&] { return controller->keyAnnounced(); })) << host->output();
    EXPECT_TRUE(stepIs(Case::comparing));
    EXPECT_TRUE(pins->pinnedHostIDs().empty());
    // The host exits 0 once it has enrolled, before the technician has confirmed anything.
    EXPECT_EQ(host->wait(), 0) << host->output();
    EXPECT_NE(host->output().find("Rattaché à : Ostrel Démo SA\nSous le nom : Poste de Léa\n"), std::string::npos)
        << host->output();
    // Exactly one enrolment was accepted; its host ID is what the pin and the host list must show.
    ASSERT_EQ(routes->accepted().size(), 1u);
    const std::string hostID = routes->accepted()[0].hostID;

    // The technician confirms: now the key is pinned.
    controller->confirmWordsMatch();
    ASSERT_TRUE(runUntil([&] { return controller->isFinished(); }));
    EXPECT_EQ(controller->step().outcome(), EnrolmentOutcome::pinned(hostID));
    EXPECT_EQ(pins->pinnedHostIDs(), std::set<std::string>{hostID});
    EXPECT_EQ(pinnedCalls, 1);
    // After completion the service no longer holds the enrolment record under its ID.
    EXPECT_EQ(api->enrolments().count(enrolmentID), 0u) << "a code serves once";
    const auto enrolled = listed(hostID);
    ASSERT_TRUE(enrolled);
    EXPECT_EQ(enrolled->name, "Poste de Léa");
    // The enrolling program has exited, so the newly listed host is offline.
    EXPECT_FALSE(enrolled->online);

    // Its next run is an enrolled host, online in the list; its session verifies against the pin.
    auto next = computer.run({"--service", service.baseURL(), "--consent=accept"});
    ASSERT_TRUE(next->waitForOutput("Poste « Poste de Léa » de Ostrel Démo SA : en attente de votre technicien."))
        << next->output();
    EXPECT_TRUE(listed(hostID)->online);
    ViewerSession::Services s;
    s.pins = pins;
    // Session grants are requested on `worker` through the logged-in client, for this host ID and
    // the key the session supplies.
    s.obtainGrant = grantOnWorker(worker, [this, hostID](const std::string& key) { return client->requestSession(hostID, key); });
    s.makeTransport = WebSocketTransport::factory();
    s.pingClock = std::make_shared<SystemKeepAliveClock>();
    s.statsClock = std::make_shared<SystemKeepAliveClock>();
    s.executor = SerialQueue::make(ViewerSession::queueLabel());
    s.callbacks = SerialQueue::make("test.enrolment.viewer.cb");
    auto record = std::make_shared<SessionRecord>();
    auto seen = std::make_shared<Waiter>();
    session = ViewerSession::make(SessionKind::enrolled(hostID, false), *endpoint, std::move(s));
    session->setHandlers(guardedHandlers(record, seen));
    session->start();
    // The test waits for the first host verdict, which the handlers record from the callback
    // queue.
    ASSERT_TRUE(seen->until([&] { return !record->verdicts.empty(); }));
    {
        // The record is read under the waiter's mutex because the handlers write to it from
        // another thread.
        std::lock_guard lock(seen->mutex());
        // Exactly one verdict was given, and it is `verified`, because the session checked the
        // host against the pin stored in `pins`.
        EXPECT_EQ(record->verdicts, std::vector<HostVerdict>{HostVerdict::verified()});
        EXPECT_EQ(record->count("phase:ended"), 0u) << record->events.back();
    }
    ASSERT_TRUE(next->waitForOutput("Technicien : Manon Responsable")) << next->output();
    // SIGINT ends the host cleanly with exit 0. The viewer must then see the session end exactly
    // once.
    next->signal(SIGINT);
    EXPECT_EQ(next->wait(), 0) << next->output();
    EXPECT_TRUE(seen->until([&] { return record->count("phase:ended") == 1; }));
}

TEST_F(HostEnrolment, WordsRefusedAtTheHostEnrolNothingAndExitThree) {
    const std::string code = open();
    // A snapshot of the host list is taken so the test can show afterwards that the refusal added
    // nothing.
    const auto before = listedIDs();
    // --consent=refuse makes the host answer "no" to the word comparison without waiting for
    // input.
    auto host = computer.run({"--service", service.baseURL(), "--enrolment-code", code, "--consent=refuse"});
    joinAndCompare(*host);
    // A refusal exits with status 3, distinct from the 0 of success and the 1 of a failed
    // completion.
    EXPECT_EQ(host->wait(), 3) << host->output();
    EXPECT_NE(host->output().find("Rattachement annulé : les quatre mots ne correspondaient pas."), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return controller->isFinished(); }));
    EXPECT_NE(controller->step().outcome()->severity, EnrolmentOutcome::Severity::success);
    EXPECT_FALSE(controller->step().outcome()->hostID);
    EXPECT_TRUE(pins->pinnedHostIDs().empty());
    // No completion call ever reached the service.
    EXPECT_EQ(routes->completionCount(), 0);
    EXPECT_EQ(listedIDs(), before);

    // Nothing was kept on this computer: a plain run is no enrolled host.
    auto plain = computer.run({"--unenrol"});
    EXPECT_EQ(plain->wait(), 0);
    EXPECT_NE(plain->output().find("Cet ordinateur n’est rattaché à aucune entreprise : rien à retirer."), std::string::npos)
        << plain->output();
}

// On a terminal, an answer begun before the words were printed is no answer to them: "o" typed
// while the program waits, Enter pressed once the words show, is an empty line, asked again.
TEST_F(HostEnrolment, OnATerminalAnAnswerTypedBeforeTheWordsIsNoAnswer) {
    auto host =
        computer.run({"--service", service.baseURL(), "--enrolment-code", open()}, ChildProcess::Input::terminal);
    ASSERT_TRUE(host->waitForOutput("Patientez.")) << host->output();
    host->write("o");
    // The echoed "o" follows the line ending in "partagé."; the terminal's output ends that line
    // with \r\n.
    ASSERT_TRUE(host->waitForOutput("partagé.\r\no")) << "the terminal echoed it: it holds it\n" << host->output();
    joinAndCompare(*host);
    ASSERT_TRUE(host->waitForOutput("[o/n]")) << host->output();
    host->write("\n");
    ASSERT_TRUE(host->waitForOutput("Répondez o (oui) ou n (non).")) << host->output();
    // The earlier "o" confirmed nothing.
    EXPECT_EQ(host->output().find("Mots confirmés"), std::string::npos) << host->output();
    host->write("o\n");
    EXPECT_EQ(host->wait(), 0) << host->output();
    EXPECT_NE(host->output().find("Rattaché à : Ostrel Démo SA"), std::string::npos) << host->output();
}

TEST_F(HostEnrolment, AnEnrolledComputerRefusesASecondEnrolmentUntilItIsRemoved) {
    auto host = computer.run({"--service", service.baseURL(), "--enrolment-code", open(), "--consent=accept"});
    joinAndCompare(*host);
    ASSERT_EQ(host->wait(), 0) << host->output();

    // This code was never opened; the program refuses with exit 1 and changes nothing.
    auto again = computer.run({"--service", service.baseURL(), "--enrolment-code", "123456"});
    EXPECT_EQ(again->wait(), 1);
    EXPECT_NE(again->output().find("Cet ordinateur est déjà rattaché à Ostrel Démo SA : rien n’a été changé."),
              std::string::npos)
        << again->output();

    // Removal succeeds with exit 0, which frees the computer for the next enrolment.
    auto removal = computer.run({"--unenrol"});
    EXPECT_EQ(removal->wait(), 0);
    EXPECT_NE(removal->output().find("Cet ordinateur n’est plus rattaché."), std::string::npos) << removal->output();

    // Ctrl-C while waiting for the technician abandons the new enrolment.
    controller->reset();
    auto waiting = computer.run({"--service", service.baseURL(), "--enrolment-code", open()});
    ASSERT_TRUE(waiting->waitForOutput("Patientez.")) << waiting->output();
    waiting->signal(SIGINT);
    // Interrupting while waiting exits with 3, the same status as a refusal.
    EXPECT_EQ(waiting->wait(), 3) << waiting->output();
    EXPECT_NE(waiting->output().find("Rattachement abandonné : rien n’a été enregistré."), std::string::npos);
}

TEST_F(HostEnrolment, AServiceThatCannotCompleteIsExplainedAndNothingIsKept) {
    auto host = computer.run({"--service", service.baseURL(), "--enrolment-code", open(), "--consent=accept"});
    // The completion route is set to answer 503 with this body before the host gets there.
    routes->inject("complete", {503, R"({"error":"unavailable"})", 1});
    joinAndCompare(*host);
    EXPECT_EQ(host->wait(), 1) << host->output();
    EXPECT_NE(host->output().find("Le rattachement n'a pas abouti\nNotre service ne répond pas pour le moment"),
              std::string::npos)
        << host->output();
    // The support line names the method, the path and the status that failed.
    EXPECT_NE(host->output().find("Pour le support : POST /api/enrolment/complete → 503"), std::string::npos);
    // The host closed the ceremony: the console ends it without a key.
    ASSERT_TRUE(runUntil([&] { return controller->isFinished(); }));
    // The console finishes with no host ID, because the host closed the ceremony after its
    // completion failed.
    EXPECT_FALSE(controller->step().outcome()->hostID);
    EXPECT_TRUE(pins->pinnedHostIDs().empty());
    auto plain = computer.run({"--unenrol"});
    EXPECT_EQ(plain->wait(), 0);
    // The failed completion stored nothing on the computer.
    EXPECT_NE(plain->output().find("rien à retirer"), std::string::npos) << plain->output();
}

}  // namespace
}  // namespace aidra::testing
