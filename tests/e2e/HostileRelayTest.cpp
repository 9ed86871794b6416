// The host session runtime and the console's viewer session over real WebSocket connections to
// a relay that the test plays, and that misbehaves once the session runs: it sends a close
// frame and keeps the TCP connection open, or closes and finishes it as a sound relay does,
// or falls silent. Either end's session ends within its bound, the host releases the key the
// technician held, and both ends say the same thing: the far end closed, or the link was lost.
#include <gtest/gtest.h>

#include "console/viewer/ViewerSession.hpp"
#include "core/clipboard/ClipboardGuard.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/host/AgentRuntime.hpp"
#include "core/host/SessionEventText.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/transport/WebSocketTransport.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeH264EncoderBackend.hpp"
#include "support/FakeMediaCapture.hpp"
#include "support/HostileRelay.hpp"
#include "support/RecordingInputPoster.hpp"
#include "support/RuntimeEvents.hpp"
#include "support/ViewerSessionRecord.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;

// A fixed session ID and ticket shared by the frames the test writes and the console's stub grant;
// the console must connect to /ws/viewer/ followed by this ticket.
constexpr const char* kSessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kTicket = "0123456789abcdef0123456789abcdef";
// The key code the posted release of ShiftLeft must carry.
constexpr std::uint16_t kShiftLeft = 56;

// How the relay misbehaves once the session runs.
enum class Misdeed { closeAndHold, closeAndFinish, silence };

const char* nameOf(Misdeed m) {
    switch (m) {
        case Misdeed::closeAndHold: return "close 1000, TCP held open";
        case Misdeed::closeAndFinish: return "close 1000, then FIN";
        case Misdeed::silence: return "silence";
    }
    // Reached only by a value outside the three misdeeds.
    return "";
}

// A closing handshake bound short enough for a test; the transport's default is a few seconds.
WebSocketTransportOptions quickClosing() {
    WebSocketTransportOptions o;
    o.closingHandshake = 500ms;
    return o;
}

class HostileRelays : public ::testing::Test {
protected:
    // The host, connected to `relay`, shares its screen; the technician presses ShiftLeft.
    void shareWithShiftHeld(HostileRelay& relay) {
        // Plays the relay's part step by step: takes the connection, reads the hello, announces
        // the session and the peer, answers the question, then sends a sealed ShiftLeft press as
        // the viewer would.
        events = std::make_shared<RuntimeEvents>();
        poster = std::make_shared<RecordingInputPoster>();
        AgentRuntime::Configuration c;
        c.url = relay.url("/ws/agent");
        c.displays = {DisplayInfo{0, 7, 1280, 800, 1280, 800, 0, 0, 1.0, "Écran intégré"}};
        // Never reconnecting, so a lost link ends the session and the test can wait for
        // SessionEnded.
        c.reconnection = AgentRuntime::Reconnection::never();
        c.present = events->present();
        c.makeTransport = WebSocketTransport::factory(quickClosing());
        c.makeEncoder = AgentRuntime::encoderFactory(fakeEncoderFactory(std::make_shared<FakeEncoderScript>()));
        c.makeInjector = [poster = poster](const PointerGeometry& g) {
            return std::make_shared<InputInjector>(g, poster, [] { return true; }, [] { return false; });
        };
        c.clipboard = std::make_shared<ClipboardGuard>(std::make_shared<FakeClipboard>());
        c.makeCapture = captures.factory();
        c.executors = {clock, callbacks, clock, clock, tasks};
        runtime = AgentRuntime::make(std::move(c));
        runtime->setOnConsentRequested(events->consent());
        runtime->start();

        ASSERT_EQ(relay.accept(), "/ws/agent");
        const auto hello = ProtoJSON::decode<HelloPayload>(relay.readUntil(MsgType::hello).payload);
        relay.write(Frame{MsgType::session, 0, ProtoJSON::encode(SessionPayload{kSessionID, "042137", 600})});
        PeerPayload peer;
        peer.sessionID = kSessionID;
        peer.pubkey = viewerKeys.publicKeyBase64URL();
        peer.operatorName = "Claire Technicienne";
        relay.write(Frame{MsgType::peer, 0, ProtoJSON::encode(peer)});
        ASSERT_TRUE(events->waitForQuestions(1));
        runtime->grantConsent(events->question());
        // The viewer's side of the keys: its own keypair, the host's key from the hello and the
        // session ID.
        const auto keys = SessionKeys::deriveForSession(viewerKeys, *Base64URL::decode(hello.pubkey), kSessionID);
        relay.write(keys->sealFrame(MsgType::key, 0, Direction::viewerToAgent,
                                    KeyEvent{true, KeyEvent::shift, "ShiftLeft"}.encoded()));
        // The press reached the poster, so the host holds a key that its ending must release.
        ASSERT_TRUE(poster->waitFor(1));
    }

    // The console's session, connected to `relay`, is live: the host's media configuration came.
    void watchLive(HostileRelay& relay) {
        // The console side with the test as relay: the stub grant answers at once with the host's
        // key and records the viewer's key, which the sealed media configuration needs later.
        rec = std::make_shared<SessionRecord>();
        ViewerSession::Services s;
        s.obtainGrant = [this](std::string viewerKey, GrantAnswer answer) {
            viewerKeyText = viewerKey;
            SessionGrant g;
            g.sessionID = kSessionID;
            g.ticket = kTicket;
            g.agentPublicKey = hostKeys.publicKeyRaw();
            g.expiresIn = 60s;
            answer(g);
        };
        s.makeTransport = WebSocketTransport::factory(quickClosing());
        s.pingClock = std::make_shared<SystemKeepAliveClock>();
        s.statsClock = std::make_shared<SystemKeepAliveClock>();
        // One ManualExecutor for the session and its callbacks, so the console does nothing until
        // the test drives it.
        s.executor = console;
        s.callbacks = console;
        viewer = ViewerSession::make(SessionKind::code(), ServerEndpoint::parse(relay.baseURL()), std::move(s));
        viewer->setHandlers(recordingHandlers(rec));
        viewer->setMediaSinks(recordingSinks(rec));
        viewer->start();
        console->runUntilIdle();  // the grant: the connection opens on the transport's threads

        ASSERT_EQ(relay.accept(), std::string("/ws/viewer/") + kTicket);
        // The peer announcement is written by hand, unsealed, with one display.
        nlohmann::json peer{{"session_id", kSessionID},
                            {"pubkey", Base64URL::encode(hostKeys.publicKeyRaw())},
                            {"operator", "Claire Technicienne"},
                            {"displays", nlohmann::json::array({{{"id", 0}, {"w", 1280}, {"h", 800}, {"scale", 1}, {"name", "Écran"}}})}};
        relay.write(Frame{MsgType::peer, 0, bytesOf(peer.dump())});
        // Drives the console until it records the host's fingerprint, which comes from the peer
        // frame.
        ASSERT_TRUE(console->runUntil([&] { return !rec->fingerprints.empty(); }, 60s));
        // The host's side of the keys, mirrored from the viewer's key captured by the stub grant.
        const auto keys = SessionKeys::deriveForSession(hostKeys, *Base64URL::decode(viewerKeyText), kSessionID);
        nlohmann::json config{{"codec", "avc1.4D0028"}, {"width", 1280}, {"height", 800}, {"scale", 1}, {"display", 0}, {"avcc", "AQ"}};
        relay.write(keys->sealFrame(MsgType::mediaConfig, 0, Direction::agentToViewer, bytesOf(config.dump())));
        // The sealed media configuration is what takes the console live; 60 s bounds the wait.
        ASSERT_TRUE(console->runUntil([&] { return !rec->phases.empty() && rec->phases.back().isLive(); }, 60s));
    }

    void misbehave(HostileRelay& relay, Misdeed m) {
        switch (m) {
            case Misdeed::closeAndHold: return relay.closeAndHold(1000);
            case Misdeed::closeAndFinish: return relay.closeAndFinish(1000);
            // Silence sends nothing; the callers then move the clocks themselves.
            case Misdeed::silence: return;
        }
    }

    void TearDown() override {
        // Only a runtime whose tunnel is still open is stopped; each case that finishes resets its
        // runtime first.
        if (runtime && runtime->tunnel()->state() != AidraTunnel::State::closed) {
            runtime->stop();
            runtime->waitFor(60s);
        }
    }

    // One host clock shared across cases, so each advance adds to the time left by earlier ones.
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbacks = SerialQueue::make(tunnelQueueLabel("cb"));
    QueueRef tasks = SerialQueue::make("test.runtime.tasks");
    FakeCaptureFactory captures;
    std::shared_ptr<RuntimeEvents> events;
    std::shared_ptr<RecordingInputPoster> poster;
    std::shared_ptr<AgentRuntime> runtime;
    Keypair viewerKeys;

    std::shared_ptr<ManualExecutor> console = std::make_shared<ManualExecutor>();
    std::shared_ptr<SessionRecord> rec;
    std::shared_ptr<ViewerSession> viewer;
    Keypair hostKeys;
    std::string viewerKeyText;
};

TEST_F(HostileRelays, TheHostEndsItsSessionReleasesTheHeldKeyAndSaysWhy) {
    struct Case {
        Misdeed misdeed;
        SessionEnding::Kind ending;
        const char* told;
    };
    for (const auto& c : {Case{Misdeed::closeAndHold, SessionEnding::Kind::normal,
                               "La séance est terminée. Vous pouvez refermer cette fenêtre."},
                          Case{Misdeed::closeAndFinish, SessionEnding::Kind::normal,
                               "La séance est terminée. Vous pouvez refermer cette fenêtre."},
                          Case{Misdeed::silence, SessionEnding::Kind::networkLost,
                               "La connexion à Internet a été perdue, la séance est arrêtée. Vérifiez votre connexion, "
                               "puis rappelez votre interlocuteur pour recommencer."}}) {
        SCOPED_TRACE(nameOf(c.misdeed));
        HostileRelay relay;
        shareWithShiftHeld(relay);
        misbehave(relay, c.misdeed);
        if (c.misdeed == Misdeed::silence) {
            // One millisecond short of the silence limit the tunnel must still be established; the
            // last millisecond ends it, pinning the bound exactly.
            clock->advance(linkSilenceLimit - 1ms);
            EXPECT_EQ(runtime->tunnel()->state(), AidraTunnel::State::established);
            clock->advance(1ms);
        }
        ASSERT_TRUE(events->waitFor<events::SessionEnded>(1, 60s));
        const auto ended = events->all<events::SessionEnded>().at(0);
        EXPECT_EQ(ended.cause.ending()->kind(), c.ending);
        EXPECT_EQ(SessionEventText::lines(ended).at(0), c.told);
        // Exactly one held key is released, and the poster saw two events: the press and its
        // key-up for the same code.
        EXPECT_EQ(events->all<events::MachineRestored>().at(0).releasedKeys, 1);
        const auto posted = poster->events();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[1].type, InputEvent::Type::keyUp);
        EXPECT_EQ(posted[1].keyCode, kShiftLeft);
        // The host let go of the connection itself; after a close, it answered that close first.
        const Bytes rest = relay.untilDropped();
        // After silence the host has no close to answer, so what it sent before dropping is not
        // checked.
        if (c.misdeed != Misdeed::silence) {
            ASSERT_FALSE(rest.empty());
            EXPECT_EQ(rest[0], 0x88);
        }
        // Each case builds its own runtime in shareWithShiftHeld; dropping it here also makes
        // TearDown skip the stop.
        runtime.reset();
    }
}

// The console over the same relays ends the same way: the far end closed (1000), or the link
// was lost (no code).
TEST_F(HostileRelays, TheConsoleEndsTheSameSessionTheSameWay) {
    struct Case {
        Misdeed misdeed;
        std::optional<int> code;
        std::string message;
    };
    // The expected messages come from ViewerEnding::fromClose itself, with code 1000 or none, so
    // the wording is not repeated in the test.
    const ViewerEnding closed = ViewerEnding::fromClose(1000, std::nullopt, SessionKind::code(), false, false);
    const ViewerEnding lost = ViewerEnding::fromClose(std::nullopt, std::nullopt, SessionKind::code(), false, false);
    for (const auto& c : {Case{Misdeed::closeAndHold, 1000, closed.message}, Case{Misdeed::closeAndFinish, 1000, closed.message},
                          Case{Misdeed::silence, std::nullopt, lost.message}}) {
        SCOPED_TRACE(nameOf(c.misdeed));
        HostileRelay relay;
        watchLive(relay);
        misbehave(relay, c.misdeed);
        // Silence needs the console's clock moved past the silence limit by one statistics
        // interval.
        if (c.misdeed == Misdeed::silence) console->advance(linkSilenceLimit + ViewerSession::statsInterval);
        // runUntil drives the console's executor on this thread until the latest phase is ended,
        // for at most 60 s.
        ASSERT_TRUE(console->runUntil([&] { return rec->phases.back().isEnded(); }, 60s));
        EXPECT_EQ(rec->ending().closeCode, c.code);
        EXPECT_EQ(rec->ending().message, c.message);
        // The session was live, so its ending comes after consent.
        EXPECT_FALSE(rec->ending().beforeConsent);
        // The console must let go of the connection itself before its session is dropped.
        relay.untilDropped();
        viewer.reset();
    }
}

}  // namespace
}  // namespace aidra::testing
