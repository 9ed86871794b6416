// Whole viewer sessions over the development service's relay on loopback, through the real
// WebSocket transport, against the core's host tunnel acting as the host: real keys, real
// sealing, real attestations.
#include <gtest/gtest.h>

#include "console/enrolment/ViewerCeremonySessions.hpp"
#include "console/service/APIError.hpp"
#include "console/viewer/ViewerSession.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/identity/EnrolmentMessages.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/RelayHarness.hpp"
#include "support/TicketGrant.hpp"
#include "support/ViewerSessionRecord.hpp"

// Ticket queries and requests are written with designated initializers, leaving the rest at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// Host identifier shared by enrolment, grants and pins in every test.
constexpr const char* kHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";

// The configuration the host sends once live; the first test expects the console to receive an
// equal value.
MediaConfigPayload hostMediaConfig() {
    MediaConfigPayload c;
    c.codec = MediaConfigPayload::defaultCodec;
    c.width = 1920;
    c.height = 1080;
    c.scale = 2;
    c.display = 1;
    c.avcc = "AQ";
    return c;
}

// The host: the core's tunnel, which accepts (or marks forced) as soon as a console is
// paired, and sends its media configuration and a first image when the test says so (the
// development relay may forward the host's first frames ahead of the console's peer
// announcement, so the test waits for the console to have read it).
struct HostSide : Waiter, std::enable_shared_from_this<HostSide> {
    // Weak because the tunnel holds these callbacks, which hold this struct; a shared pointer here
    // would form a cycle.
    std::weak_ptr<AidraTunnel> tunnel;
    std::vector<SessionPayload> sessions;
    std::vector<std::string> words;
    std::vector<PeerPayload> peers;
    std::vector<std::pair<MsgType, Bytes>> secure;
    std::vector<std::optional<TunnelFault>> closes;
    std::vector<devservice::PeerEnd> viewerEnds;  // how the relay saw the console's connections end

    AidraTunnel::Callbacks callbacks() {
        AidraTunnel::Callbacks c;
        auto self = shared_from_this();
        c.onSession = [self](const SessionPayload& p) { self->update([&] { self->sessions.push_back(p); }); };
        // Consent is granted or forced before the peer is recorded, so once a test sees peers
        // non-empty the tunnel already accepts video.
        c.onPeer = [self](const PeerPayload& p, const std::string& w) {
            if (const auto t = self->tunnel.lock()) {
                if (p.isForced()) t->markForced();
                else t->grantConsent();
            }
            self->update([&] {
                self->peers.push_back(p);
                self->words.push_back(w);
            });
        };
        c.onSecureFrame = [self](MsgType t, std::uint8_t, ByteView b) {
            self->update([&] { self->secure.emplace_back(t, Bytes(b.begin(), b.end())); });
        };
        c.onClose = [self](const std::optional<TunnelFault>& e) { self->update([&] { self->closes.push_back(e); }); };
        return c;
    }
    // Once the client has accepted.
    void sendMedia() {
        // Waiting for a peer first matters because the tunnel throws on video sent before consent.
        ASSERT_TRUE(until([&] { return !peers.empty(); }));
        const auto t = tunnel.lock();
        ASSERT_TRUE(t);
        t->sendJSON(MsgType::mediaConfig, hostMediaConfig());
        // One sample at presentation time 40'000 µs; the first test checks that timestamp at the
        // console.
        t->trySendSecure(MsgType::video, 0, VideoSample::encoded(40'000, true, Bytes{0, 0, 0, 2, 0x65, 0x88}));
    }
    // Callbacks append from the host queue, so the frames are read under the waiter's lock; only
    // key messages are decoded.
    std::vector<KeyEvent> keys() {
        std::lock_guard lk(mutex());
        std::vector<KeyEvent> out;
        for (const auto& [type, bytes] : secure)
            if (type == MsgType::key) out.push_back(KeyEvent::decode(bytes));
        return out;
    }
};

// Wraps the console's transport to replay or alter the first video message from the relay.
class TamperingTransport : public TunnelTransport {
public:
    enum class Mode { replayFirstVideo, alterFirstVideo };
    TamperingTransport(std::shared_ptr<TunnelTransport> inner, Mode mode)
        : inner_(std::move(inner)), state_(std::make_shared<State>()) {
        state_->mode = mode;
    }
    void resume() override { inner_->resume(); }
    void send(Bytes data, SendCompletion c) override { inner_->send(std::move(data), std::move(c)); }
    // A stored replay is returned before reading the network again, so the duplicate arrives right
    // after the original; exchange clears it so it is returned only once.
    void receive(ReceiveCompletion c) override {
        std::optional<Bytes> again;
        {
            std::lock_guard lk(state_->lock);
            again = std::exchange(state_->replay, std::nullopt);
        }
        if (again) return c(ReceiveResult::success(TunnelInbound::binary(std::move(*again))));
        inner_->receive([s = state_, c = std::move(c)](ReceiveResult r) {
            // Only the first binary video message over 40 bytes is touched; done keeps the change
            // to a single message.
            if (r.ok() && r.message->kind == TunnelInbound::Kind::binary) {
                Bytes& data = r.message->data;
                std::lock_guard lk(s->lock);
                if (!s->done && data.size() > 40 && data[0] == rawValue(MsgType::video)) {
                    s->done = true;
                    // Replay mode lets the original through and keeps a copy; alter mode flips the
                    // low bit of byte 30 in place, which the test expects the console to treat as
                    // an authentication failure.
                    if (s->mode == Mode::replayFirstVideo) s->replay = data;
                    else data[30] ^= 0x01;
                }
            }
            c(std::move(r));
        });
    }
    void cancel(bool abnormal) override { inner_->cancel(abnormal); }
    void close(CloseCode code, std::optional<std::string> reason) override { inner_->close(code, std::move(reason)); }
    CloseCode closeCode() const override { return inner_->closeCode(); }
    std::optional<std::string> closeReason() const override { return inner_->closeReason(); }

private:
    // Held by shared pointer and captured by each pending receive completion, so a completion
    // still finds it if the transport is released first.
    struct State {
        std::mutex lock;
        Mode mode;
        bool done = false;
        std::optional<Bytes> replay;
    };
    std::shared_ptr<TunnelTransport> inner_;
    std::shared_ptr<State> state_;
};

class ViewerSessionE2E : public ::testing::Test {
protected:
    // Console first, then host tunnel, then service; each check allows tests that never started
    // one of them.
    void TearDown() override {
        if (session) session->stop();
        if (tunnel) tunnel->stop();
        if (svc) svc->stop();
    }

    void startService(bool tls) {
        svc = std::make_unique<devservice::DevService>(serviceOptions(tls));
        svc->start();
        // Captures the HostSide current at this call, which is why the tamper test replaces host
        // before restarting the service; only the console's ends are recorded.
        svc->relay().setEndObserver([host = host](const std::string&, bool fromHost, const devservice::PeerEnd& end) {
            if (!fromHost) host->update([&] { host->viewerEnds.push_back(end); });
        });
    }

    // The host connects; enrolled (with a signing identity) unless told otherwise, or
    // enrolling with a code.
    void startHost(bool enrolled = true, std::optional<std::string> enrolmentCode = std::nullopt) {
        // Enrolment comes before the hello is built, because makeHello attaches an attestation of
        // each new key from identity.
        if (enrolled) identity.enrol(kHostID, std::nullopt, std::nullopt, "Mac de l’accueil", true);
        AidraTunnel::Configuration c;
        c.url = svc->agentURL();
        c.makeHello = [this, enrolled, enrolmentCode] {
            Keypair k;
            HelloPayload h;
            h.agentVersion = "0.1.0";
            h.pubkey = k.publicKeyBase64URL();
            h.displays = {DisplayDescriptor{1, 1920, 1080, 2, "Écran intégré"}};
            if (enrolled) h.host = identity.attestation(k.publicKeyRaw());
            h.enrolmentCode = enrolmentCode;
            return AidraTunnel::HelloPair{h, k};
        };
        c.makeTransport = WebSocketTransport::factory(trustingTestCA());
        c.keepAliveClock = std::make_shared<SystemKeepAliveClock>();
        c.executor = hostClock;
        c.callbackExecutor = hostQueue;
        tunnel = AidraTunnel::make(std::move(c));
        host->tunnel = tunnel;
        tunnel->setCallbacks(host->callbacks());
        tunnel->connect();
        // Returns once the relay has issued a session; tests needing its code or ID read
        // sessions[0].
        ASSERT_TRUE(host->until([&] { return !host->sessions.empty(); }));
    }

    // A grant issued by the service's ticket book for the console's key, on a worker.
    GrantFunction grant(devservice::HostQuery query, bool forced = false) {
        // Forced grants carry a reason, which the forced test expects the host to read verbatim in
        // the peer payload.
        return ticketGrant(*svc, worker, query, forced, forced ? std::optional<std::string>("Panne urgente") : std::nullopt);
    }

    // An empty factory means the real WebSocket transport trusting the test authority; tests pass
    // their own to tamper with frames or to drop that trust.
    void startViewer(SessionKind kind, GrantFunction obtainGrant, TransportFactory factory = {}) {
        ViewerSession::Services s;
        s.pins = pins;
        s.obtainGrant = std::move(obtainGrant);
        s.makeTransport = factory ? std::move(factory) : WebSocketTransport::factory(trustingTestCA());
        s.pingClock = std::make_shared<SystemKeepAliveClock>();
        s.statsClock = std::make_shared<SystemKeepAliveClock>();
        s.executor = SerialQueue::make(ViewerSession::queueLabel());
        s.callbacks = callbacks;
        session = ViewerSession::make(std::move(kind), ServerEndpoint::parse(svc->baseURL()), std::move(s));
        // Handlers and sinks record into rec and notify seen, which seenUntil and reached wait on.
        session->setHandlers(guardedHandlers(rec, seen));
        session->setMediaSinks(guardedSinks(rec, seen));
        session->start();
    }

    template <class P>
    bool seenUntil(P&& pred) {
        return seen->until([&] { return pred(*rec); });
    }
    bool reached(SessionPhase::Case c) {
        // Only the latest recorded phase is compared; on timeout every recorded event is reported
        // as a failure to show how far the session got.
        const bool ok = seenUntil([c](const SessionRecord& r) { return !r.phases.empty() && r.phases.back().kind() == c; });
        if (!ok) {
            std::lock_guard lk(seen->mutex());
            for (const auto& e : rec->events) ADD_FAILURE() << e;
        }
        return ok;
    }
    bool ended() { return reached(SessionPhase::Case::ended); }
    // The console read the peer announcement; the host shows its screen.
    bool goesLive() {
        if (!reached(SessionPhase::Case::awaitingConsent)) return false;
        host->sendMedia();
        return reached(SessionPhase::Case::live);
    }
    // Joins the console's first four words with the host's separator so the two strings compare
    // directly.
    std::string viewerWords() {
        std::lock_guard lk(seen->mutex());
        const auto& w = rec->fingerprints.at(0);
        return w.at(0) + " · " + w.at(1) + " · " + w.at(2) + " · " + w.at(3);
    }
    ViewerEnding ending() {
        std::lock_guard lk(seen->mutex());
        return rec->ending();
    }
    void pinHost(const Bytes& key) { pins->pin(key, kHostID); }
    std::string hostSessionID() {
        std::lock_guard lk(host->mutex());
        return host->sessions.at(0).sessionID;
    }

    std::unique_ptr<devservice::DevService> svc;
    std::shared_ptr<HostSide> host = std::make_shared<HostSide>();
    std::shared_ptr<ManualExecutor> hostClock = std::make_shared<ManualExecutor>();
    QueueRef hostQueue = SerialQueue::make("test.e2e.host");
    HostIdentity identity{std::make_shared<InMemorySecretStore>()};
    std::shared_ptr<AidraTunnel> tunnel;

    std::shared_ptr<PinStore> pins = std::make_shared<PinStore>(std::make_shared<InMemorySecretStore>());
    QueueRef worker = SerialQueue::make("test.e2e.grants");
    QueueRef callbacks = SerialQueue::make("test.e2e.viewer.cb");
    std::shared_ptr<Waiter> seen = std::make_shared<Waiter>();
    std::shared_ptr<SessionRecord> rec = std::make_shared<SessionRecord>();
    std::shared_ptr<ViewerSession> session;
};

TEST_F(ViewerSessionE2E, AConsentedSessionToAPinnedHostIsVerifiedAndGoesLiveWithTheSameWords) {
    startService(false);
    startHost();
    // Pinning the identity's key lets the console check the host's attestation against it.
    pinHost(*identity.publicKey());
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}));
    ASSERT_TRUE(goesLive());
    ASSERT_TRUE(host->until([&] { return !host->words.empty(); }));
    EXPECT_EQ(viewerWords(), host->words[0]);
    ASSERT_TRUE(seenUntil([](const SessionRecord& r) { return r.samples.size() == 1; }));
    std::lock_guard lk(seen->mutex());
    EXPECT_EQ(rec->verdicts, std::vector<HostVerdict>{HostVerdict::verified()});
    EXPECT_EQ(rec->peers.at(0), (std::pair<std::string, bool>{"Claire Technicienne", false}));
    EXPECT_EQ(rec->displays.at(0).at(0).name, "Écran intégré");
    EXPECT_EQ(rec->configs.at(0), hostMediaConfig());
    EXPECT_EQ(rec->samples.at(0).ptsMicros, 40'000u);
    // The host's own consent state shows the peer was accepted, not forced.
    EXPECT_EQ(tunnel->consent(), AidraTunnel::Consent::granted);
}

TEST_F(ViewerSessionE2E, AForcedSessionGoesLiveAndTheHostSeesItForced) {
    startService(false);
    startHost();
    // Nothing is pinned, so the verdict is unknown; the host marks the session forced rather than
    // granting it.
    startViewer(SessionKind::enrolled(kHostID, true), grant({.hostID = kHostID}, true));
    ASSERT_TRUE(goesLive());
    ASSERT_TRUE(host->until([&] { return !host->peers.empty(); }));
    EXPECT_TRUE(host->peers[0].isForced());
    EXPECT_EQ(host->peers[0].reason, "Panne urgente");
    EXPECT_EQ(tunnel->consent(), AidraTunnel::Consent::forced);
    EXPECT_EQ(viewerWords(), host->words[0]);
    std::lock_guard lk(seen->mutex());
    EXPECT_TRUE(rec->peers.at(0).second);
    EXPECT_EQ(rec->verdicts, std::vector<HostVerdict>{HostVerdict::unknown()});  // nothing pinned here
}

TEST_F(ViewerSessionE2E, ACodeSessionOfAnUnenrolledHostGoesLive) {
    startService(false);
    startHost(false);
    std::string code;
    {
        // Read under the host's lock because callbacks write sessions from the host queue.
        std::lock_guard lk(host->mutex());
        code = host->sessions[0].code;
    }
    startViewer(SessionKind::code(), grant({.sessionCode = code}));
    ASSERT_TRUE(goesLive());
    ASSERT_TRUE(host->until([&] { return !host->words.empty(); }));
    EXPECT_EQ(viewerWords(), host->words[0]);
    std::lock_guard lk(seen->mutex());
    // An unenrolled host sends no attestation, so no verdict is recorded.
    EXPECT_TRUE(rec->verdicts.empty());
}

TEST_F(ViewerSessionE2E, StopWhileLiveSendsTheKeyUpsThenCloses1000) {
    startService(false);
    startHost();
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}));
    ASSERT_TRUE(goesLive());
    // Two keys stay held when stop is called; the host must get key-ups without modifiers in
    // reverse order of the presses before the close.
    session->sendKey(KeyEvent{true, KeyEvent::shift, "ShiftLeft"});
    session->sendKey(KeyEvent{true, KeyEvent::shift, "KeyQ"});
    PointerEvent p;
    p.x = 32768;
    p.y = 16384;
    session->sendPointer(p);
    session->stop();
    ASSERT_TRUE(ended());
    EXPECT_EQ(ending(), ViewerEnding::operatorClosed(false));
    ASSERT_TRUE(host->until([&] { return !host->viewerEnds.empty() && !host->closes.empty(); }));
    EXPECT_EQ(host->keys(), (std::vector<KeyEvent>{{true, KeyEvent::shift, "ShiftLeft"},
                                                   {true, KeyEvent::shift, "KeyQ"},
                                                   {false, {}, "KeyQ"},
                                                   {false, {}, "ShiftLeft"}}));
    std::lock_guard lk(host->mutex());
    EXPECT_TRUE(host->viewerEnds[0].closeFrame);
    EXPECT_EQ(host->viewerEnds[0].code, 1000);
    EXPECT_EQ(host->viewerEnds[0].reason, "");
    // Exactly one pointer frame arrived despite the stop that followed it.
    EXPECT_EQ(std::count_if(host->secure.begin(), host->secure.end(), [](const auto& f) { return f.first == MsgType::pointer; }), 1);
}

TEST_F(ViewerSessionE2E, AReplayedOrAlteredFrameEndsTheSessionWith4400) {
    for (auto mode : {TamperingTransport::Mode::replayFirstVideo, TamperingTransport::Mode::alterFirstVideo}) {
        const bool replay = mode == TamperingTransport::Mode::replayFirstVideo;
        SCOPED_TRACE(replay ? "replay" : "alteration");
        // Each pass gets a fresh host, record and identity; unenrol lets startHost enrol again.
        host = std::make_shared<HostSide>();
        rec = std::make_shared<SessionRecord>();
        identity.unenrol();
        startService(false);
        startHost();
        auto real = WebSocketTransport::factory(trustingTestCA());
        startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}),
                    [real, mode](const std::string& url) { return std::make_shared<TamperingTransport>(real(url), mode); });
        ASSERT_TRUE(reached(SessionPhase::Case::awaitingConsent));
        host->sendMedia();
        ASSERT_TRUE(ended());
        // A replayed frame is a protocol violation and an altered one an authentication failure;
        // either way the console closes with 4400.
        EXPECT_EQ(ending(), replay ? ViewerEnding::protocolViolation("trame rejouée (video)", false)
                                   : ViewerEnding::authenticationFailed(false));
        ASSERT_TRUE(host->until([&] { return !host->viewerEnds.empty(); }));
        {
            std::lock_guard lk(host->mutex());
            EXPECT_EQ(host->viewerEnds[0].code, 4400);
            EXPECT_EQ(host->viewerEnds[0].reason, "protocol_error");
        }
        // Each pass stops what it started, since the next pass builds a new service and tunnel.
        session.reset();
        tunnel->stop();
        svc->stop();
    }
}

TEST_F(ViewerSessionE2E, ARelayDropIsALostLink) {
    startService(false);
    startHost();
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}));
    ASSERT_TRUE(goesLive());
    // Dropping the host's connection ends the console's session as a close with no code and no
    // reason.
    ASSERT_TRUE(svc->relay().dropHost(hostSessionID()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(ending(), ViewerEnding::fromClose(std::nullopt, std::nullopt, SessionKind::enrolled(kHostID, false), false, false));
}

TEST_F(ViewerSessionE2E, ADivergentPinStopsTheSessionBeforeConsent) {
    startService(false);
    startHost();
    // A pin for this host whose key differs from the identity's, so the check gives divergent.
    pinHost(Bytes(32, 0x5A));
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}));
    ASSERT_TRUE(ended());
    EXPECT_EQ(ending(), ViewerEnding::hostIdentity(HostVerdict::divergent()));
    ASSERT_TRUE(host->until([&] { return !host->viewerEnds.empty(); }));
    std::lock_guard lk(host->mutex());
    // The console closes normally before consent, and no configuration or sample reaches it.
    EXPECT_EQ(host->viewerEnds[0].code, 1000);
    std::lock_guard lk2(seen->mutex());
    EXPECT_EQ(rec->count("phase:awaitingConsent"), 0u);
    EXPECT_TRUE(rec->configs.empty());
    EXPECT_TRUE(rec->samples.empty());
}

TEST_F(ViewerSessionE2E, OverTLSTheTestAuthorityIsTrustedAndAnUntrustedCertificateIsAClaimRefused) {
    startService(true);
    startHost();
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}));
    ASSERT_TRUE(goesLive());
    session->stop();
    ASSERT_TRUE(ended());

    // The first session over TLS went live; the host restarts with a new record and re-enrolment
    // for the second attempt.
    rec = std::make_shared<SessionRecord>();
    tunnel->stop();
    host = std::make_shared<HostSide>();
    identity.unenrol();
    startHost();
    // The default factory lacks the test authority, and the console is expected to end with
    // claimRefused.
    startViewer(SessionKind::enrolled(kHostID, false), grant({.hostID = kHostID}), WebSocketTransport::factory());
    ASSERT_TRUE(ended());
    EXPECT_EQ(ending(), ViewerEnding::claimRefused());
}

// An enrolment's ceremony as the enrolment controller gets it from its factory: the four
// words shown at both ends, then the host's identity announcement.
TEST_F(ViewerSessionE2E, ACeremonyCarriesTheWordsAndTheHostsAnnouncement) {
    startService(false);
    // The host connects unenrolled, offering the code the grant below asks for.
    startHost(false, "482913");
    std::vector<std::string> events;
    std::vector<std::string> words;
    std::optional<HostAnnouncement> announcement;
    CeremonyObservers o;
    // Observers write through seen->update so the test's waits see them; they capture locals by
    // reference.
    o.phase = [&](const SessionPhase& p) { seen->update([&] { events.emplace_back(p.name()); }); };
    o.fingerprint = [&](const std::vector<std::string>& w) { seen->update([&] { words = w; }); };
    o.announcement = [&](const HostAnnouncement& a) { seen->update([&] { announcement = a; }); };
    ViewerCeremonySessions factory(WebSocketTransport::factory(trustingTestCA()),
                                   [] { return SerialQueue::make(ViewerSession::queueLabel()); });
    auto ceremony = factory.make(ServerEndpoint::parse(svc->baseURL()), grant({.enrolmentCode = "482913"}), o, callbacks);
    ceremony->start();
    ASSERT_TRUE(seen->until([&] { return !events.empty() && events.back() == "awaitingConsent"; }));
    ASSERT_TRUE(host->until([&] { return !host->words.empty(); }));
    {
        std::lock_guard lk(seen->mutex());
        ASSERT_EQ(words.size(), 4u);
        EXPECT_EQ(words[0] + " · " + words[1] + " · " + words[2] + " · " + words[3], host->words[0]);
    }
    const Bytes key(32, 0x21);
    // The host announces a 32-byte identity key; the console must report it decoded, with the same
    // host ID.
    tunnel->sendJSON(MsgType::hostIdentity, HostIdentityAnnouncement{kHostID, Base64URL::encode(key)});
    ASSERT_TRUE(seen->until([&] { return announcement.has_value(); }));
    EXPECT_EQ(*announcement, HostAnnouncement::announced(kHostID, key));
    ceremony->stop();
    ASSERT_TRUE(seen->until([&] { return events.back() == "ended"; }));
    // The ceremony passes through exactly these phases and never goes live.
    EXPECT_EQ(events, (std::vector<std::string>{"requesting", "connecting", "awaitingConsent", "ended"}));
}

}  // namespace
