#pragma once
// A viewer session on virtual time: a manual executor runs the session and its observers,
// a fake transport plays the relay, and the test plays the service (the grant) and the
// host (real key agreement and sealing with the host's half of the keys).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "console/viewer/ViewerSession.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/session/KeyEvent.hpp"
#include "support/FakeTransport.hpp"
#include "support/ViewerSessionRecord.hpp"

namespace aidra::testing {

inline constexpr const char* kSessionID = "2b0e6a3c-5d1f-4e8a-9c7b-3f2a1d0e9c8b";
inline constexpr const char* kTicket = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";

// A keep-alive clock that ticks when the test says so, on the executor it was started with.
struct ManualKeepAliveClock : KeepAliveClock {
    std::optional<Duration> interval;
    ExecutorRef executor;
    std::function<void()> tick;
    void start(Duration i, ExecutorRef e, std::function<void()> t) override {
        interval = i;
        executor = std::move(e);
        tick = std::move(t);
    }
    void stop() override { tick = nullptr; }
    void fire() {
        if (tick) executor->post(tick);
    }
};

// The service's grant, answered when the test says so.
struct GrantDesk {
    std::vector<std::string> keys;  // the public keys asked with
    std::vector<GrantAnswer> answers;
    bool automatic = true;

    GrantFunction function(const std::shared_ptr<GrantDesk>& self, std::function<SessionGrant(const std::string&)> grant) {
        return [self, grant](std::string key, GrantAnswer answer) {
            self->keys.push_back(key);
            if (self->automatic) answer(grant(key));
            else self->answers.push_back(std::move(answer));
        };
    }
};

class ViewerSessionHarness : public ::testing::Test {
public:
    using json = nlohmann::json;

    std::shared_ptr<ManualExecutor> ex = std::make_shared<ManualExecutor>();
    std::shared_ptr<Waiter> wire = std::make_shared<Waiter>();
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(wire);
    std::vector<std::string> urls;
    std::shared_ptr<GrantDesk> desk = std::make_shared<GrantDesk>();
    std::shared_ptr<SessionRecord> rec = std::make_shared<SessionRecord>();
    std::shared_ptr<ViewerSession> session;
    std::shared_ptr<KeepAliveClock> pingClock, statsClock;  // system clocks on virtual time when none
    ServerEndpoint endpoint = ServerEndpoint::parse("http://127.0.0.1:8787");

    Keypair hostKeypair;
    std::string grantSessionID = kSessionID;
    std::string grantTicket = kTicket;
    std::shared_ptr<SessionKeys> hostKeys;  // the host's half, once the viewer's key is known
    std::size_t sentSeen = 0;

    SessionGrant grantFor(const std::string&) const {
        SessionGrant g;
        g.sessionID = grantSessionID;
        g.ticket = grantTicket;
        g.agentPublicKey = hostKeypair.publicKeyRaw();
        g.expiresIn = std::chrono::seconds(60);
        return g;
    }

    void make(SessionKind kind, std::shared_ptr<const PinStore> pins = nullptr) {
        ViewerSession::Services s;
        s.pins = std::move(pins);
        s.obtainGrant = desk->function(desk, [this](const std::string& key) { return grantFor(key); });
        s.makeTransport = [this](const std::string& url) -> std::shared_ptr<TunnelTransport> {
            urls.push_back(url);
            return transport;
        };
        s.pingClock = pingClock ? pingClock : std::make_shared<SystemKeepAliveClock>();
        s.statsClock = statsClock ? statsClock : std::make_shared<SystemKeepAliveClock>();
        s.executor = ex;
        s.callbacks = ex;
        session = ViewerSession::make(std::move(kind), endpoint, std::move(s));
        session->setHandlers(recordingHandlers(rec));
        session->setMediaSinks(recordingSinks(rec));
    }

    void run() { ex->runUntilIdle(); }

    // A new session's worth of fakes and records, for tables of cases.
    void reset() {
        rec = std::make_shared<SessionRecord>();
        desk = std::make_shared<GrantDesk>();
        transport = std::make_shared<FakeTransport>(wire);
        urls.clear();
        sentSeen = 0;
    }

    // Started and granted: the connection is open and waits for the peer announcement.
    void connect(SessionKind kind = SessionKind::code(), std::shared_ptr<const PinStore> pins = nullptr) {
        make(std::move(kind), std::move(pins));
        startAndGrant();
    }
    void startAndGrant() {
        session->start();
        run();
        ASSERT_FALSE(desk->keys.empty());
        const auto viewerKey = Base64URL::decode(desk->keys.back());
        ASSERT_TRUE(viewerKey);
        hostKeys = SessionKeys::deriveForSession(hostKeypair, *viewerKey, grantSessionID);
    }

    json peerJSON() const {
        return json{{"session_id", grantSessionID},
                    {"pubkey", Base64URL::encode(hostKeypair.publicKeyRaw())},
                    {"operator", "Claire Technicienne"},
                    {"relay_capabilities", json::array({"collaboration_v1"})},
                    {"displays", json::array({json{{"id", 1}, {"w", 1920}, {"h", 1080}, {"scale", 2}, {"name", "Écran"}}})}};
    }
    void deliver(MsgType type, std::uint8_t flags, Bytes payload) {
        transport->deliverFrame(type, flags, std::move(payload));
        run();
    }
    void deliverRaw(Bytes bytes) {
        transport->deliver(TunnelInbound::binary(std::move(bytes)));
        run();
    }
    void announce(const json& peer) { deliver(MsgType::peer, 0, bytesOf(peer.dump())); }
    void announce() { announce(peerJSON()); }
    Frame sealedFromHost(MsgType type, ByteView plaintext) {
        return hostKeys->sealFrame(type, 0, Direction::agentToViewer, plaintext);
    }
    void deliverSealed(MsgType type, ByteView plaintext) {
        const Frame f = sealedFromHost(type, plaintext);
        deliver(f.msgType, f.flags, f.payload);
    }
    void deliverJSON(MsgType type, const json& j) { deliverSealed(type, bytesOf(j.dump())); }
    json mediaConfig() const {
        return json{{"codec", "avc1.4D0028"}, {"width", 1920}, {"height", 1080}, {"scale", 2}, {"display", 1}, {"avcc", "AQ"}};
    }
    void goLive(SessionKind kind = SessionKind::code()) {
        connect(std::move(kind));
        announce();
        deliverJSON(MsgType::mediaConfig, mediaConfig());
        ASSERT_TRUE(rec->phases.back().isLive());
    }
    // The host declares what it takes in its statistics.
    void hostStats(bool collaboration, bool clipboardAck) {
        deliverJSON(MsgType::stats, json{{"rtt_ms", 0}, {"queue_bytes", 0}, {"bitrate", 0}, {"fps", 0}, {"dropped", 0},
                                        {"collaboration_v1", collaboration}, {"clipboard_ack", clipboardAck}});
    }

    // Frames the session wrote since the last call, sealed ones opened with the host's keys.
    std::vector<Frame> sent() {
        std::vector<Frame> frames;
        std::lock_guard lk(wire->mutex());
        for (; sentSeen < transport->sent.size(); ++sentSeen) {
            Frame f = Frame::decode(transport->sent[sentSeen]);
            if (isSealed(f.msgType)) f.payload = hostKeys->openFrame(f, Direction::viewerToAgent);
            frames.push_back(std::move(f));
        }
        return frames;
    }
    std::vector<Frame> sentOf(MsgType type) {
        std::vector<Frame> out;
        for (auto& f : sent())
            if (f.msgType == type) out.push_back(std::move(f));
        return out;
    }
    static KeyEvent keyOf(const Frame& f) { return KeyEvent::decode(f.payload); }
};

}  // namespace aidra::testing
