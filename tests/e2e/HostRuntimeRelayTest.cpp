// The host session runtime through the development relay, over real WebSocket connections,
// against a scripted console: announcements for each identity, consent and its refusals,
// forced access, chat, the local stop and reconnection. Capture and encoding are fakes here.
#include <gtest/gtest.h>

#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/session/MediaConfigPayload.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeH264EncoderBackend.hpp"
#include "support/FakeMediaCapture.hpp"
#include "support/RuntimeEvents.hpp"
#include "support/TestViewer.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHostID = "6b1c1b3e-2d4f-4a8e-9c1d-3f2e1a0b9c8d";

// Keeps what the injector posts; the test waits for it.
class WaitingPoster final : public InputPoster {
public:
    bool canCreate(const InputEvent&) override { return true; }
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

class HostRuntimeRelay : public ::testing::Test {
protected:
    void SetUp() override {
        svc = std::make_unique<devservice::DevService>(serviceOptions(false));
        svc->start();
        factory = WebSocketTransport::factory();
    }
    void TearDown() override {
        if (runtime && runtime->tunnel()->state() != AidraTunnel::State::closed) {
            runtime->stop();
            runtime->waitFor(10s);
        }
        runtime.reset();
        svc->stop();
    }

    void enrol(bool forceAllowed) {
        identity = std::make_shared<HostIdentity>(std::make_shared<InMemorySecretStore>());
        identity->enrol(kHostID, std::nullopt, "Boulangerie Favre", "Caisse 2", forceAllowed);
    }

    void start(std::optional<std::string> enrolmentCode = std::nullopt) {
        AgentRuntime::Configuration c;
        c.url = svc->agentURL();
        c.displays = {DisplayInfo{0, 7, 1280, 800, 1280, 800, 0, 0, 1.0, "Écran intégré"},
                      DisplayInfo{1, 8, 1920, 1080, 1920, 1080, 1280, 0, 1.0, "Écran externe 2"}};
        c.identity = identity;
        c.enrolmentCode = std::move(enrolmentCode);
        c.reconnection = AgentRuntime::Reconnection::automatic();
        c.present = events->present();
        c.makeTransport = factory;
        c.makeEncoder = [script = script](const H264Encoder::Settings& s, H264Encoder::SampleHandler onSample) {
            return std::make_shared<H264Encoder>(s, std::move(onSample), fakeEncoderFactory(script));
        };
        c.makeInjector = [poster = poster](const PointerGeometry& g) {
            return std::make_shared<InputInjector>(g, poster, [] { return true; }, [] { return false; });
        };
        c.clipboard = std::make_shared<ClipboardGuard>(std::make_shared<FakeClipboard>());
        c.makeCapture = captures.factory();
        c.makeMosaic = [m = mosaics.factory()](const MosaicLayout& layout, const std::vector<DisplayInfo>&,
                                               std::int64_t fps, MediaCapture::SampleHandler s,
                                               MediaCapture::FailureHandler f) {
            return m(layout.displayInfo(), CaptureOptions{fps, layout.width, layout.height, true, 5}, std::move(s),
                     std::move(f));
        };
        c.executors = {clock, callbacks, clock, clock, tasks};
        runtime = AgentRuntime::make(std::move(c));
        runtime->setOnConsentRequested(events->consent());
        runtime->start();
    }

    // The relay's session announcement reached the application.
    std::string waitForSession(std::size_t connections = 1) {
        EXPECT_TRUE((events->waitForEither<events::SessionCodeReady, events::EnrolledHostWaiting>(connections)));
        const auto info = runtime->tunnel()->sessionInfo();
        return info ? info->sessionID : std::string();
    }

    std::unique_ptr<TestViewer> join(const std::string& sessionID, devservice::ViewerTicketRequest request = {}) {
        auto v = std::make_unique<TestViewer>(*svc, factory, sessionID, std::move(request));
        EXPECT_TRUE(events->waitFor<events::OperatorAnnounced>(++joined));
        return v;
    }

    // The next sealed frame of a type other than statistics.
    static Frame nextMedia(TestViewer& viewer) {
        for (;;) {
            auto f = viewer.next();
            if (f.msgType != MsgType::stats) return f;
        }
    }

    std::unique_ptr<devservice::DevService> svc;
    TransportFactory factory;
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbacks = SerialQueue::make(tunnelQueueLabel("cb"));
    QueueRef tasks = SerialQueue::make("test.runtime.tasks");
    std::shared_ptr<RuntimeEvents> events = std::make_shared<RuntimeEvents>();
    std::shared_ptr<FakeEncoderScript> script = std::make_shared<FakeEncoderScript>();
    std::shared_ptr<WaitingPoster> poster = std::make_shared<WaitingPoster>();
    FakeCaptureFactory captures, mosaics;
    std::shared_ptr<HostIdentity> identity;
    std::shared_ptr<AgentRuntime> runtime;
    std::size_t joined = 0;
};

TEST_F(HostRuntimeRelay, EachIdentityAnnouncesItselfAsItShould) {
    // Enrolled: the console receives the signed attestation and the displays, all screens last.
    enrol(false);
    start();
    auto sessionID = waitForSession();
    auto waiting = events->all<events::EnrolledHostWaiting>();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].hostName, "Caisse 2");
    EXPECT_EQ(waiting[0].tenant, "Boulangerie Favre");
    auto viewer = join(sessionID);
    const auto host = viewer->announcement.at("host");
    EXPECT_EQ(host.at("id"), kHostID);
    EXPECT_EQ(host.at("identity"), Base64URL::encode(*identity->publicKey()));
    const auto displays = viewer->announcement.at("displays");
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[2].at("id"), 255);
    EXPECT_EQ(displays[2].at("name"), "Tous les écrans");
    runtime->stop();
    ASSERT_TRUE(runtime->waitFor(10s));

    // An enrolment code: the relay finds the host by it; no attestation goes with it, even
    // from an enrolled host.
    events = std::make_shared<RuntimeEvents>();
    start("314159");
    sessionID = waitForSession();
    auto presence = svc->tickets().findHost({.enrolmentCode = "314159"});
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->sessionID, sessionID);
    EXPECT_FALSE(presence->identity);
    EXPECT_EQ(events->count<events::EnrolledHostWaiting>(), 1u) << "an enrolled host, even with a code";
    runtime->stop();
    ASSERT_TRUE(runtime->waitFor(10s));

    // Not enrolled (with its billing proof) or without identity: a session code.
    for (bool withIdentity : {true, false}) {
        identity = withIdentity ? std::make_shared<HostIdentity>(std::make_shared<InMemorySecretStore>()) : nullptr;
        events = std::make_shared<RuntimeEvents>();
        joined = 0;
        start();
        sessionID = waitForSession();
        auto ready = events->all<events::SessionCodeReady>();
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_TRUE(SessionPayload::isValidCode(ready[0].code));
        EXPECT_EQ(ready[0].expiresIn, 600);
        EXPECT_EQ(ready[0].sessionID, sessionID);
        EXPECT_EQ(svc->tickets().findHost({.sessionCode = ready[0].code})->sessionID, sessionID);
        viewer = join(sessionID);
        EXPECT_FALSE(viewer->announcement.contains("host"));
        runtime->stop();
        ASSERT_TRUE(runtime->waitFor(10s));
    }
}

TEST_F(HostRuntimeRelay, ConsentGrantedSharesTheScreenAndLetsTheTechnicianIn) {
    start();
    auto viewer = join(waitForSession());
    ASSERT_TRUE(events->waitForQuestions(1));
    EXPECT_EQ(events->questions()[0], viewer->words());
    // Before consent: refused and reported, nothing moves.
    viewer->sendSealed(MsgType::pointer, PointerEvent{100, 100, {}, PointerEvent::Action::move(), 0, 0}.encoded());
    ASSERT_TRUE(events->waitFor<events::FrameIgnoredBeforeConsent>());
    EXPECT_TRUE(poster->events().empty());

    runtime->grantConsent();
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    EXPECT_EQ(events->count<events::SharingStarted>(), 1u);
    captures[0].deliver(0xFF204060);
    auto config = nextMedia(*viewer);
    ASSERT_EQ(config.msgType, MsgType::mediaConfig);
    EXPECT_EQ(ProtoJSON::decode<MediaConfigPayload>(config.payload).width, 1280);
    auto video = nextMedia(*viewer);
    ASSERT_EQ(video.msgType, MsgType::video);
    EXPECT_TRUE(VideoSample::decode(video.payload).isKeyframe);

    viewer->sendSealed(MsgType::pointer, PointerEvent{65535, 0, {}, PointerEvent::Action::move(), 0, 0}.encoded());
    viewer->sendSealed(MsgType::key, KeyEvent{true, {}, "KeyA"}.encoded());
    viewer->sendSealed(MsgType::key, KeyEvent{false, {}, "KeyA"}.encoded());
    ASSERT_TRUE(poster->waitFor(3));
    EXPECT_EQ(poster->events()[0].x, 1279);
}

TEST_F(HostRuntimeRelay, RefusedAndTimedOutConsentCloseWithTheirCodes) {
    struct Case {
        std::function<void(AgentRuntime&)> answer;
        CloseCode code;
        const char* reason;
    };
    for (const auto& c : std::vector<Case>{{[](AgentRuntime& r) { r.refuseConsent(); }, 4403, "fingerprint_rejected"},
                                           {[](AgentRuntime& r) { r.consentTimedOut(); }, 4408, "session_expired"}}) {
        events = std::make_shared<RuntimeEvents>();
        joined = 0;
        start();
        auto viewer = join(waitForSession());
        ASSERT_TRUE(events->waitForQuestions(1));
        c.answer(*runtime);
        EXPECT_FALSE(receiveOne(*viewer->transport).ok());
        EXPECT_EQ(viewer->transport->closeCode(), c.code);
        EXPECT_EQ(viewer->transport->closeReason(), c.reason);
        ASSERT_TRUE(runtime->waitFor(10s));
        EXPECT_EQ(runtime->exitCode(), 1);
        EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
    }
}

TEST_F(HostRuntimeRelay, AForcedSessionSharesAtOnceOnlyWhereItIsAllowed) {
    enrol(true);
    start();
    auto viewer = join(waitForSession(), {.operatorName = "Claire", .forced = true, .reason = "Caisse bloquée"});
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    EXPECT_TRUE(events->questions().empty());
    EXPECT_EQ(events->all<events::ForcedSessionStarted>().at(0).reason, "Caisse bloquée");
    captures[0].deliver(0xFF000000);
    EXPECT_EQ(nextMedia(*viewer).msgType, MsgType::mediaConfig);
    runtime->stop();
    ASSERT_TRUE(runtime->waitFor(10s));

    // Not enrolled: refused, closed as a protocol error, nothing shared.
    identity.reset();
    events = std::make_shared<RuntimeEvents>();
    joined = 0;
    start();
    auto sessionID = waitForSession();
    viewer = std::make_unique<TestViewer>(*svc, factory, sessionID,
                                          devservice::ViewerTicketRequest{.operatorName = "Claire", .forced = true});
    EXPECT_FALSE(receiveOne(*viewer->transport).ok());
    EXPECT_EQ(viewer->transport->closeCode(), 4400);
    EXPECT_EQ(viewer->transport->closeReason(), "protocol_error");
    ASSERT_TRUE(runtime->waitFor(10s));
    auto refused = events->all<events::ForcedSessionRefused>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].enrolled);
    EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
}

TEST_F(HostRuntimeRelay, TheThirtyFirstChatMessageIsRefused) {
    start();
    auto viewer = join(waitForSession());
    ASSERT_TRUE(events->waitForQuestions(1));
    runtime->grantConsent();
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    viewer->sendSealed(MsgType::stats, ProtoJSON::encode(StatsPayload::make(0, 0, 0, 0, 0, true)));
    ASSERT_TRUE(events->waitFor<events::CollaborationAvailable>());
    for (int i = 1; i <= 30; ++i) runtime->sendChat("Message " + std::to_string(i));
    EXPECT_THROW(runtime->sendChat("Message 31"), CollaborationError);
    for (int i = 1; i <= 30; ++i) {
        auto f = nextMedia(*viewer);
        ASSERT_EQ(f.msgType, MsgType::collaboration);
        EXPECT_EQ(CollaborationMessage::decode(f.payload).text, "Message " + std::to_string(i));
    }
}

TEST_F(HostRuntimeRelay, StopEndsWithExitCodeZeroAndWaitReturns) {
    start();
    auto viewer = join(waitForSession());
    ASSERT_TRUE(events->waitForQuestions(1));
    runtime->grantConsent();
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    std::thread waiting([&] { runtime->wait(); });
    runtime->stop();
    waiting.join();
    EXPECT_EQ(runtime->exitCode(), 0);
    EXPECT_FALSE(runtime->closeCause());
    EXPECT_EQ(events->count<events::SessionEnded>(), 2u);
    EXPECT_FALSE(receiveOne(*viewer->transport).ok());
    EXPECT_EQ(viewer->transport->closeCode(), 1001);
    runtime.reset();
}

// An enrolled host with automatic reconnection, closed by the relay as its operator's.
class EnrolledHostRelay : public HostRuntimeRelay {
protected:
    void SetUp() override {
        HostRuntimeRelay::SetUp();
        enrol(false);
        start();
        first = waitForSession();
        viewer = join(first);
        ASSERT_TRUE(events->waitForQuestions(1));
    }
    // The relay closes the first connection with 4001; the host reconnects once the delay passed.
    std::string reconnect() {
        EXPECT_TRUE(svc->relay().closeHost(first, 4001, "operator_closed"));
        EXPECT_TRUE(events->waitFor<events::LinkLost>());
        EXPECT_TRUE(clock->waitForPendingTimers(1));
        clock->advance(1s);
        EXPECT_TRUE(events->waitFor<events::LinkRestored>());
        return waitForSession(2);
    }
    std::string first;
    std::unique_ptr<TestViewer> viewer;
};

TEST_F(EnrolledHostRelay, AnOperatorsCloseIsALinkLossThenANewHello) {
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
    EXPECT_EQ(events->count<events::SessionEnded>(), 0u);
}

TEST_F(EnrolledHostRelay, AGrantForTheLostConnectionSharesNothingWithTheNextOne) {
    const auto second = reconnect();
    runtime->grantConsent();  // the answer to the first connection's question, too late
    auto next = join(second);
    ASSERT_TRUE(events->waitForQuestions(2));
    next->sendSealed(MsgType::key, KeyEvent{true, {}, "KeyB"}.encoded());
    ASSERT_TRUE(events->waitFor<events::FrameIgnoredBeforeConsent>());
    EXPECT_EQ(events->count<events::SharingStarted>(), 0u);
    EXPECT_EQ(events->count<events::CaptureStarted>(), 0u);
    EXPECT_EQ(runtime->tunnel()->consent(), AidraTunnel::Consent::pending);
    EXPECT_TRUE(poster->events().empty());
    // The answer to the new question shares.
    runtime->grantConsent();
    ASSERT_TRUE(events->waitFor<events::CaptureStarted>());
    next->sendSealed(MsgType::key, KeyEvent{true, {}, "KeyB"}.encoded());
    EXPECT_TRUE(poster->waitFor(1));
}

}  // namespace
}  // namespace aidra::testing
