// The host session runtime through the development relay, over real WebSocket connections,
// against the console's viewer session engine: announcements for each identity, consent and
// its refusals, forced access, chat, the local stop and reconnection. Capture and encoding
// are fakes here (the Xvfb test runs the real ones).
#include <gtest/gtest.h>

#include "console/viewer/ViewerSession.hpp"
#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeH264EncoderBackend.hpp"
#include "support/FakeMediaCapture.hpp"
#include "support/RuntimeEvents.hpp"
#include "support/TestViewer.hpp"
#include "support/TicketGrant.hpp"
#include "support/ViewerSessionRecord.hpp"
#include "support/Waiter.hpp"

// Ticket queries and requests are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;
using Phase = SessionPhase::Case;

// One host ID ties the pieces together: enrol() enrols the identity under it and pins its public
// key for it, and join() names it in SessionKind::enrolled.
constexpr const char* kHostID = "6b1c1b3e-2d4f-4a8e-9c1d-3f2e1a0b9c8d";

// Keeps what the injector posts; the test waits for it.
class WaitingPoster final : public InputPoster {
public:
    // Answers yes to every event, so no refusal here can explain a missing input.
    bool canCreate(const InputEvent&) override { return true; }
    // Recording goes through the Waiter that waitFor() waits on; events() copies under the same
    // mutex, so a test gets a snapshot while the injector may still be posting.
    void post(const InputEvent& e) override { w_.update([&] { events_.push_back(e); }); }
    bool waitFor(std::size_t n) { return w_.until([&] { return events_.size() >= n; }); }
    std::vector<InputEvent> events() {
        std::lock_guard lk(w_.mutex());
        return events_;
    }

private:
    Waiter w_;
    std::vector<InputEvent> events_;
};

// The technician's console: one viewer session, granted by the service's ticket book.
class Console {
public:
    // Each console has its own grant queue, callback queue and session queue; a forced console
    // passes the reason that the forced test later finds in ForcedSessionStarted. Handlers and
    // sinks record into rec under seen and are set before start().
    Console(devservice::DevService& svc, std::shared_ptr<PinStore> pins, SessionKind kind, devservice::HostQuery query,
            bool forced = false) {
        ViewerSession::Services s;
        s.pins = std::move(pins);
        s.obtainGrant = ticketGrant(svc, worker_, query, forced,
                                    forced ? std::optional<std::string>("Caisse bloquée") : std::nullopt);
        s.makeTransport = WebSocketTransport::factory();
        s.pingClock = std::make_shared<SystemKeepAliveClock>();
        s.statsClock = std::make_shared<SystemKeepAliveClock>();
        s.executor = SerialQueue::make(ViewerSession::queueLabel());
        s.callbacks = callbacks_;
        session = ViewerSession::make(std::move(kind), ServerEndpoint::parse(svc.baseURL()), std::move(s));
        session->setHandlers(guardedHandlers(rec, seen));
        session->setMediaSinks(guardedSinks(rec, seen));
        session->start();
    }
    ~Console() {
        // Waits for the ending, so that no session work outlives the test.
        session->stop();
        // The wait's result is not checked, so a session that never ends is not reported from
        // here.
        seen->until([&] { return !rec->phases.empty() && rec->phases.back().isEnded(); });
    }

    // Compares only the latest recorded phase, so a phase passed through and left before the check
    // is not seen; on a timeout every recorded event is reported as a failure to show where the
    // session stopped.
    bool reached(Phase phase) {
        const bool ok = seen->until([&] { return !rec->phases.empty() && rec->phases.back().kind() == phase; });
        if (!ok) {
            std::lock_guard lk(seen->mutex());
            for (const auto& e : rec->events) ADD_FAILURE() << e;
        }
        return ok;
    }
    template <class P>
    bool until(P&& pred) {
        return seen->until([&] { return pred(*rec); });
    }
    ViewerEnding ending() {
        std::lock_guard lk(seen->mutex());
        return rec->ending();
    }
    // Joins the four words of the first fingerprint with " · ", the form the host's consent
    // question is compared with; at() throws when fewer were recorded.
    std::string words() {
        std::lock_guard lk(seen->mutex());
        const auto& w = rec->fingerprints.at(0);
        return w.at(0) + " · " + w.at(1) + " · " + w.at(2) + " · " + w.at(3);
    }
    // Runs f on the record under seen's mutex and returns whatever f returns, so checks on several
    // fields see one consistent state.
    template <class F>
    auto read(F&& f) {
        std::lock_guard lk(seen->mutex());
        return f(*rec);
    }

    std::shared_ptr<ViewerSession> session;
    // seen and rec are shared with the guarded handlers and sinks; every reader here locks seen's
    // mutex before touching rec.
    std::shared_ptr<Waiter> seen = std::make_shared<Waiter>();
    std::shared_ptr<SessionRecord> rec = std::make_shared<SessionRecord>();

private:
    QueueRef worker_ = SerialQueue::make("test.console.grants");
    QueueRef callbacks_ = SerialQueue::make("test.console.cb");
};

class HostRuntimeRelay : public ::testing::Test {
protected:
    // Each test gets a fresh development service, started before anything connects to it.
    void SetUp() override {
        svc = std::make_unique<devservice::DevService>(serviceOptions(false));
        svc->start();
    }
    void TearDown() override {
        // Consoles go first: each destructor waits for its session to end. The runtime is stopped
        // only if its tunnel is still open, and tests that reset it themselves skip this step.
        consoles.clear();
        if (runtime && runtime->tunnel()->state() != AidraTunnel::State::closed) {
            runtime->stop();
            runtime->waitFor(kWait);
        }
        runtime.reset();
        svc->stop();
    }

    // The identity lives in memory only; its public key is pinned under kHostID in the fixture's
    // PinStore, which every console made by join() shares.
    void enrol(bool forceAllowed) {
        identity = std::make_shared<HostIdentity>(std::make_shared<InMemorySecretStore>());
        identity->enrol(kHostID, std::nullopt, "Boulangerie Favre", "Caisse 2", forceAllowed);
        pins->pin(*identity->publicKey(), kHostID);
    }

    void start(std::optional<std::string> enrolmentCode = std::nullopt) {
        // A fresh event log for each start, so counts and lists such as all<SessionCodeReady>()
        // cover only the latest runtime, even when a test restarts it.
        events = std::make_shared<RuntimeEvents>();
        AgentRuntime::Configuration c;
        c.url = svc->agentURL();
        c.displays = {DisplayInfo{0, 7, 1280, 800, 1280, 800, 0, 0, 1.0, "Écran intégré"},
                      DisplayInfo{1, 8, 1920, 1080, 1920, 1080, 1280, 0, 1.0, "Écran externe 2"}};
        c.identity = identity;
        c.enrolmentCode = std::move(enrolmentCode);
        c.reconnection = AgentRuntime::Reconnection::automatic();
        c.present = events->present();
        c.makeTransport = WebSocketTransport::factory();
        c.makeEncoder = AgentRuntime::encoderFactory(fakeEncoderFactory(script));
        // Every injector the runtime makes, for whatever geometry, posts into the one shared
        // WaitingPoster.
        c.makeInjector = [poster = poster](const PointerGeometry& g) {
            return std::make_shared<InputInjector>(g, poster, [] { return true; }, [] { return false; });
        };
        c.clipboard = std::make_shared<ClipboardGuard>(std::make_shared<FakeClipboard>());
        c.makeCapture = captures.factory();
        c.makeMosaic = [m = mosaics.factory()](const MosaicLayout& layout, const std::vector<DisplayInfo>&,
                                               std::int64_t fps, MediaCapture::SampleHandler s,
                                               MediaCapture::FailureHandler f) {
            // The mosaic goes through the second fake factory, sized from the layout rather than
            // from any one display.
            return m(layout.displayInfo(), CaptureOptions{fps, layout.width, layout.height, true, 5}, std::move(s),
                     std::move(f));
        };
        // The ManualExecutor fills three of the five slots, so work and timers posted there run
        // only when the test advances it, as the chat test and reconnect() do; the others are real
        // queues.
        c.executors = {clock, callbacks, clock, clock, tasks};
        runtime = AgentRuntime::make(std::move(c));
        runtime->setOnConsentRequested(events->consent());
        runtime->start();
    }
    void stopAndWait() {
        runtime->stop();
        ASSERT_TRUE(runtime->waitFor(kWait));
    }

    // The relay's session announcement of connection n (1-based) reached the application.
    std::string waitForSession(std::size_t n = 1) {
        // Waits for the n-th announcement of either kind, since an enrolled host and a code host
        // announce differently; an absent sessionInfo yields an empty ID.
        EXPECT_TRUE((events->waitForEither<events::SessionCodeReady, events::EnrolledHostWaiting>(n)));
        const auto info = runtime->tunnel()->sessionInfo();
        return info ? info->sessionID : std::string();
    }
    Console& join(const std::string& sessionID, bool forced = false) {
        // An enrolled identity gets an enrolled console for kHostID, with the forced flag; no
        // identity or an unenrolled one gets a code console. Consoles are owned by the fixture, so
        // the returned reference lasts until TearDown.
        const auto kind = identity && identity->state().isEnrolled() ? SessionKind::enrolled(kHostID, forced)
                                                                     : SessionKind::code();
        consoles.push_back(std::make_unique<Console>(*svc, pins, kind, devservice::HostQuery{.sessionID = sessionID}, forced));
        return *consoles.back();
    }
    // The console waits for consent and the host has asked for it.
    Console& joinAndAsk(const std::string& sessionID) {
        auto& console = join(sessionID);
        EXPECT_TRUE(console.reached(Phase::awaitingConsent));
        // The fixture counts questions across joins, so a second joinAndAsk in one test waits for
        // a second question rather than seeing the first again.
        EXPECT_TRUE(events->waitForQuestions(++questions));
        return console;
    }

    std::unique_ptr<devservice::DevService> svc;
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbacks = SerialQueue::make(tunnelQueueLabel("cb"));
    QueueRef tasks = SerialQueue::make("test.runtime.tasks");
    std::shared_ptr<RuntimeEvents> events = std::make_shared<RuntimeEvents>();
    std::shared_ptr<FakeEncoderScript> script = std::make_shared<FakeEncoderScript>();
    std::shared_ptr<WaitingPoster> poster = std::make_shared<WaitingPoster>();
    FakeCaptureFactory captures, mosaics;
    std::shared_ptr<HostIdentity> identity;
    std::shared_ptr<PinStore> pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>());
    std::shared_ptr<AgentRuntime> runtime;
    std::vector<std::unique_ptr<Console>> consoles;
    std::size_t questions = 0;
};

TEST_F(HostRuntimeRelay, EachIdentityAnnouncesItselfAsItShould) {
    // Enrolled: verified against the console's pinned key; the displays with all screens last.
    enrol(false);
    start();
    auto sessionID = waitForSession();
    auto waiting = events->all<events::EnrolledHostWaiting>();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].hostName, "Caisse 2");
    EXPECT_EQ(waiting[0].tenant, "Boulangerie Favre");
    auto& enrolled = join(sessionID);
    ASSERT_TRUE(enrolled.reached(Phase::awaitingConsent));
    enrolled.read([](const SessionRecord& r) {
        EXPECT_EQ(r.verdicts.at(0), HostVerdict::verified());
        const auto& d = r.displays.at(0);
        // Two displays plus one entry for all screens: three, the last with id 255.
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[2].id, 255);
        EXPECT_EQ(d[2].name, "Tous les écrans");
    });
    stopAndWait();

    // An enrolment code: the relay finds the host by it; no attestation goes with it, even
    // from an enrolled host.
    start("314159");
    sessionID = waitForSession();
    // Found by the enrolment code even though the identity is still the enrolled one from the
    // first part; its presence must carry no identity.
    auto presence = svc->tickets().findHost({.enrolmentCode = "314159"});
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->sessionID, sessionID);
    EXPECT_FALSE(presence->identity);
    stopAndWait();

    // Not enrolled (with its billing proof) or without identity: a session code, and no
    // attestation for the console.
    for (bool withIdentity : {true, false}) {
        // true gives an identity that was never enrolled, false none at all; both must announce a
        // code.
        identity = withIdentity ? std::make_shared<HostIdentity>(std::make_shared<InMemorySecretStore>()) : nullptr;
        start();
        sessionID = waitForSession();
        auto ready = events->all<events::SessionCodeReady>();
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_TRUE(SessionPayload::isValidCode(ready[0].code));
        // The code lasts 600 seconds as announced, and the ticket book resolves the same code to
        // the same session.
        EXPECT_EQ(ready[0].expiresIn, 600);
        EXPECT_EQ(ready[0].sessionID, sessionID);
        EXPECT_EQ(svc->tickets().findHost({.sessionCode = ready[0].code})->sessionID, sessionID);
        auto& console = join(sessionID);
        ASSERT_TRUE(console.reached(Phase::awaitingConsent));
        // No attestation reached the console, so it recorded no host verdict.
        EXPECT_TRUE(console.read([](const SessionRecord& r) { return r.verdicts.empty(); }));
        stopAndWait();
    }
}

TEST_F(HostRuntimeRelay, ConsentGrantedSharesTheScreenAndLetsTheTechnicianIn) {
    start();
    auto& console = joinAndAsk(waitForSession());
    // The host asks its question with the same four words the console shows, joined the same way.
    EXPECT_EQ(events->questions()[0], console.words());
    runtime->grantConsent(events->question());
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    EXPECT_EQ(events->count<events::SharingStarted>(), 1u);
    // A frame from the first fake capture is what the console then waits on to go live and record
    // its first sample, a keyframe.
    captures[0].deliver(0xFF204060);
    ASSERT_TRUE(console.reached(Phase::live));
    ASSERT_TRUE(console.until([](const SessionRecord& r) { return !r.samples.empty(); }));
    console.read([](const SessionRecord& r) {
        EXPECT_EQ(r.configs.at(0).width, 1280);
        EXPECT_EQ(r.configs.at(0).display, 0);
        EXPECT_TRUE(r.samples.at(0).isKeyframe);
    });

    // The largest pointer coordinate, 65535, is expected to land on x 1279, the last column of the
    // 1280-wide first display; three inputs in all reach the poster.
    console.session->sendPointer(PointerEvent{65535, 0, {}, PointerEvent::Action::move(), 0, 0});
    console.session->sendKey(KeyEvent{true, {}, "KeyA"});
    console.session->sendKey(KeyEvent{false, {}, "KeyA"});
    ASSERT_TRUE(poster->waitFor(3));
    EXPECT_EQ(poster->events()[0].x, 1279);
    EXPECT_EQ(poster->events()[1].type, InputEvent::Type::keyDown);
}

TEST_F(HostRuntimeRelay, AConsoleThatSendsInputBeforeConsentMovesNothing) {
    start();
    TestViewer rogue(*svc, WebSocketTransport::factory(), waitForSession());
    ASSERT_TRUE(events->waitForQuestions(1));
    // The rogue viewer seals its frames like a console but the host never got consent; each of the
    // two frames must be logged as ignored and none posted.
    rogue.sendSealed(MsgType::pointer, PointerEvent{100, 100, {}, PointerEvent::Action::down(), 0, 0}.encoded());
    rogue.sendSealed(MsgType::key, KeyEvent{true, {}, "KeyA"}.encoded());
    ASSERT_TRUE(events->waitFor<events::FrameIgnoredBeforeConsent>(2));
    EXPECT_TRUE(poster->events().empty());
}

TEST_F(HostRuntimeRelay, RefusedAndTimedOutConsentCloseWithTheirCodes) {
    struct Case {
        std::function<void(AgentRuntime&, std::uint64_t)> answer;
        CloseCode code;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{
             {[](AgentRuntime& r, std::uint64_t q) { r.refuseConsent(q); }, 4403, "fingerprint_rejected"},
             {[](AgentRuntime& r, std::uint64_t q) { r.declineSharing(q); }, 4002, "client_closed"},
             {[](AgentRuntime& r, std::uint64_t q) { r.consentTimedOut(q); }, 4408, "session_expired"}}) {
        SCOPED_TRACE(c.code);
        // Each case starts a new runtime with a new event log, so the question count restarts as
        // well.
        questions = 0;
        start();
        auto& console = joinAndAsk(waitForSession());
        c.answer(*runtime, events->question());
        ASSERT_TRUE(console.reached(Phase::ended));
        EXPECT_EQ(console.ending().closeCode, c.code);
        EXPECT_EQ(console.ending().wireReason, c.reason);
        EXPECT_TRUE(console.ending().beforeConsent);
        ASSERT_TRUE(runtime->waitFor(kWait));
        // Every refusal ends the runtime with exit code 1, and no capture ever started.
        EXPECT_EQ(runtime->exitCode(), 1);
        EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
    }
}

TEST_F(HostRuntimeRelay, AForcedSessionSharesAtOnceOnlyWhereItIsAllowed) {
    enrol(true);
    start();
    // Enrolled with forced access allowed: capture starts with no question asked.
    auto& forced = join(waitForSession(), true);
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    EXPECT_TRUE(events->questions().empty());
    EXPECT_EQ(events->all<events::ForcedSessionStarted>().at(0).reason, "Caisse bloquée");
    captures[0].deliver(0xFF000000);
    ASSERT_TRUE(forced.reached(Phase::live));
    stopAndWait();

    // Not enrolled: refused as a protocol error, nothing shared.
    identity.reset();
    // A fresh capture factory, so the second runtime starts with no captures left from the first.
    captures = FakeCaptureFactory{};
    start();
    auto sessionID = waitForSession();
    // A console that pinned nothing: the refusal is the host's own.
    consoles.push_back(std::make_unique<Console>(*svc, std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>()),
                                                 SessionKind::enrolled(kHostID, true),
                                                 devservice::HostQuery{.sessionID = sessionID}, true));
    // Its empty PinStore means this console cannot verify the host, so the refusal seen comes from
    // the host.
    auto& refused = *consoles.back();
    ASSERT_TRUE(refused.reached(Phase::ended));
    // The unenrolled host refuses the forced session as a protocol error, close code 4400.
    EXPECT_EQ(refused.ending().closeCode, 4400);
    ASSERT_TRUE(runtime->waitFor(kWait));
    auto notice = events->all<events::ForcedSessionRefused>();
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_FALSE(notice[0].enrolled);
    EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
}

TEST_F(HostRuntimeRelay, TheThirtyFirstChatMessageIsRefused) {
    start();
    auto& console = joinAndAsk(waitForSession());
    runtime->grantConsent(events->question());
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    captures[0].deliver(0xFF000000);
    ASSERT_TRUE(console.reached(Phase::live));
    // Each side says it takes chat in its statistics, once a second: the console's on real
    // time, the host's when the test moves its clock.
    ASSERT_TRUE(events->waitFor<events::CollaborationAvailable>());
    // One second of the host's clock triggers its next statistics; the console's wait below then
    // needs chat available as the latest flag.
    clock->advance(1s);
    ASSERT_TRUE(console.until([](const SessionRecord& r) { return !r.available.empty() && r.available.back(); }));
    for (int i = 1; i <= 30; ++i) runtime->sendChat("Message " + std::to_string(i));
    // The limit is thirty messages: the thirty-first throws on the host's side and the console
    // receives exactly thirty, ending with Message 30.
    EXPECT_THROW(runtime->sendChat("Message 31"), CollaborationError);
    ASSERT_TRUE(console.until([](const SessionRecord& r) { return r.collaboration.size() >= 30; }));
    console.read([](const SessionRecord& r) {
        EXPECT_EQ(r.collaboration.size(), 30u);
        EXPECT_EQ(r.collaboration.back().first.text, "Message 30");
        EXPECT_FALSE(r.collaboration.back().second);
    });
}

TEST_F(HostRuntimeRelay, StopEndsWithExitCodeZeroAndWaitReturns) {
    start();
    auto& console = joinAndAsk(waitForSession());
    runtime->grantConsent(events->question());
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    // A second thread blocks in wait(); stop() must wake it, and join() returns only once it has.
    std::thread waiting([&] { runtime->wait(); });
    runtime->stop();
    waiting.join();
    EXPECT_EQ(runtime->exitCode(), 0);
    EXPECT_FALSE(runtime->closeCause());
    EXPECT_EQ(events->count<events::SessionEnded>(), 2u);
    ASSERT_TRUE(console.reached(Phase::ended));
    // The local stop reaches the console as close code 1001, while the runtime keeps no close
    // cause.
    EXPECT_EQ(console.ending().closeCode, 1001);
    // Resetting the runtime here makes TearDown skip its stop.
    runtime.reset();
}

// An enrolled host with automatic reconnection, closed by the relay as its operator's.
class EnrolledHostRelay : public HostRuntimeRelay {
protected:
    // Each test starts with an enrolled host, its first session and one console already asked
    // about.
    void SetUp() override {
        HostRuntimeRelay::SetUp();
        enrol(false);
        start();
        first = waitForSession();
        joinAndAsk(first);
    }
    // The relay closes the first connection with 4001; the host reconnects once the delay passed.
    std::string reconnect() {
        EXPECT_TRUE(svc->relay().closeHost(first, 4001, "operator_closed"));
        EXPECT_TRUE(events->waitFor<events::LinkLost>());
        // The reconnect timer is armed from another thread; waiting for it before advancing keeps
        // the advance from missing it. One second covers any delay in the 0.5 to 1 second range
        // the first test checks.
        EXPECT_TRUE(clock->waitForPendingTimers(1));
        clock->advance(1s);
        EXPECT_TRUE(events->waitFor<events::LinkRestored>());
        return waitForSession(2);
    }
    std::string first;
};

TEST_F(EnrolledHostRelay, AnOperatorsCloseIsALinkLossThenANewHello) {
    // Taken before the reconnect: the second hello must carry a different key, while the ticket
    // book still ties the session to the identity's enrolled key.
    const auto firstKey = runtime->tunnel()->hello()->pubkey;
    const auto second = reconnect();
    auto lost = events->all<events::LinkLost>();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].cause.ending()->kind(), SessionEnding::Kind::closedByOperator);
    EXPECT_EQ(lost[0].attempt, 1);
    EXPECT_GE(lost[0].retryIn, Seconds(0.5));
    EXPECT_LE(lost[0].retryIn, Seconds(1));
    EXPECT_NE(second, first);
    EXPECT_NE(runtime->tunnel()->hello()->pubkey, firstKey);
    EXPECT_EQ(svc->tickets().findHost({.sessionID = second})->identity, Base64URL::encode(*identity->publicKey()));
    EXPECT_EQ(events->count<events::EnrolledHostWaiting>(), 2u);
    // The link was lost and restored, not ended: no SessionEnded, and a second EnrolledHostWaiting
    // for the new connection.
    EXPECT_EQ(events->count<events::SessionEnded>(), 0u);
    // The next technician is asked about anew and verified again.
    auto& next = joinAndAsk(second);
    EXPECT_EQ(next.read([](const SessionRecord& r) { return r.verdicts.at(0); }), HostVerdict::verified());
}

TEST_F(EnrolledHostRelay, AGrantForTheLostConnectionSharesNothingWithTheNextOne) {
    // This first is the question number of the first connection, and hides the fixture's first
    // session ID.
    const auto first = events->question();
    const auto second = reconnect();
    runtime->grantConsent(first);  // the answer to the first connection's question, too late
    auto& next = joinAndAsk(second);
    runtime->grantConsent(first);  // and later still, once the next question is out
    EXPECT_EQ(events->count<events::SharingStarted>(), 0u);
    EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
    // Neither late grant changed anything: consent stays pending and the new console got no
    // configuration or sample.
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);
    EXPECT_TRUE(next.read([](const SessionRecord& r) { return r.configs.empty() && r.samples.empty(); }));
    // The answer to the new question shares.
    runtime->grantConsent(events->question());
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    captures[0].deliver(0xFF000000);
    EXPECT_TRUE(next.reached(Phase::live));
}

}  // namespace
}  // namespace aidra::testing
