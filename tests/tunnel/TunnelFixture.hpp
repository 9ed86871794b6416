/*
 * Records every tunnel callback and drives an AidraTunnel against fake relay connections. Events
 * appends each report under its Waiter, so a test can block until a condition holds and then read
 * the vectors under that waiter's mutex. TunnelTest builds the tunnel from one configuration:
 * every connection is a FakeTransport kept in creation order under transportsChanged, timers run
 * only on the manual clock, and callbacks run on a serial queue. The helpers must run in order.
 * Call build, then connect, then announceSession, then announcePeer. establish chains them.
 * announcePeer reads the host's hello, so that hello must already have been sent on the transport.
 */
#pragma once
// A scripted relay connection for the host tunnel: the test plays the relay and the
// console, received frames and callbacks run on a serial queue, and time (keep-alive ticks,
// retries, lingers) moves only through a manual executor.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/Frame.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/FakeTransport.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

// Everything the tunnel reported, in order.
struct Events : std::enable_shared_from_this<Events> {
    // Every record is written inside w.update, so a reader outside the callbacks must hold
    // w.mutex(), as waitClose does. Each update wakes any pending until.
    Waiter w;
    // Only sessions, peers, closes, disconnections and reconnections are entered here. Secure
    // frames, consents and RTTs are not, so tests can check the order of lifecycle events alone.
    std::vector<std::string> order;
    std::vector<SessionPayload> sessions;
    std::vector<std::string> words;
    std::vector<std::pair<MsgType, Bytes>> secure;
    std::vector<double> rtts;
    std::vector<std::optional<TunnelFault>> closes;
    // Each disconnection keeps its fault with the delay in seconds, taken from d.count().
    std::vector<std::pair<std::optional<TunnelFault>, double>> disconnects;
    int consents = 0, reconnects = 0;

    // The callbacks keep these events alive: a tunnel may report after its test ended.
    AidraTunnel::Callbacks callbacks() {
        AidraTunnel::Callbacks c;
        // shared_from_this needs this Events to be owned by a shared_ptr, as TunnelTest::events
        // is. On an Events not owned that way it throws std::bad_weak_ptr.
        auto self = shared_from_this();
        c.onSession = [self](const SessionPayload& p) { self->w.update([&] { self->sessions.push_back(p); self->order.push_back("session"); }); };
        c.onPeer = [self](const PeerPayload&, const std::string& ws) { self->w.update([&] { self->words.push_back(ws); self->order.push_back("peer"); }); };
        // The flags byte is ignored. The payload is copied out of the view so the record does not
        // depend on the view after the callback returns.
        c.onSecureFrame = [self](MsgType t, std::uint8_t, ByteView b) { self->w.update([&] { self->secure.emplace_back(t, Bytes(b.begin(), b.end())); }); };
        c.onConsentGranted = [self] { self->w.update([&] { self->consents++; }); };
        c.onRTT = [self](AidraTunnel::Milliseconds ms) { self->w.update([&] { self->rtts.push_back(ms.count()); }); };
        c.onClose = [self](const std::optional<TunnelFault>& e) { self->w.update([&] { self->closes.push_back(e); self->order.push_back("close"); }); };
        c.onDisconnected = [self](const std::optional<TunnelFault>& e, Seconds d) { self->w.update([&] { self->disconnects.emplace_back(e, d.count()); self->order.push_back("disconnected"); }); };
        c.onReconnected = [self] { self->w.update([&] { self->reconnects++; self->order.push_back("reconnected"); }); };
        return c;
    }
    template <class P>
    bool until(P&& p) { return w.until(std::forward<P>(p)); }
};

// Each call makes a new keypair, so every connection's hello carries its own public key. The pair
// is returned with that keypair.
inline AidraTunnel::HelloPair freshHello() {
    Keypair k;
    HelloPayload h;
    h.agentVersion = "0.1.0";
    h.pubkey = k.publicKeyBase64URL();
    return {h, k};
}

// Returns the fault's E alternative. It returns nullopt when there is no fault or the fault holds
// another kind.
template <class E>
std::optional<E> errorAs(const std::optional<TunnelFault>& e) {
    if (e && e->as<E>()) return *e->as<E>();
    return std::nullopt;
}

inline std::string describe(const std::optional<TunnelFault>& e) { return e ? e->description() : "none"; }

class TunnelTest : public ::testing::Test {
public:
    // Serves as the tunnel's executor and as the retry scheduler's timer source, so retries and
    // lingers wait until a test advances it.
    std::shared_ptr<ManualExecutor> clock = std::make_shared<ManualExecutor>();
    QueueRef callbackQueue = SerialQueue::make("test.tunnel.cb");
    // Also handed to each FakeTransport it creates.
    std::shared_ptr<Waiter> transportsChanged = std::make_shared<Waiter>();
    std::vector<std::shared_ptr<FakeTransport>> transports;
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<AidraTunnel> tunnel;
    Keypair viewerKeys;
    std::string sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";

    AidraTunnel::Configuration configuration(bool reconnecting, Seconds keepAlive = Seconds(15)) {
        AidraTunnel::Configuration c;
        c.url = "ws://relay.test/ws/agent";
        c.makeHello = freshHello;
        // Ignores the URL. Index 0 is the first connection and index 1 the first reconnection,
        // which transport(i) relies on.
        c.makeTransport = [this](const std::string&) {
            auto t = std::make_shared<FakeTransport>(transportsChanged);
            transportsChanged->update([&] { transports.push_back(t); });
            return t;
        };
        c.keepAliveInterval = keepAlive;
        c.keepAliveClock = std::make_shared<SystemKeepAliveClock>();
        // Without a retry scheduler, a lost link ends the tunnel with onClose. With one, it
        // reports onDisconnected and retries on the clock.
        if (reconnecting) c.retryScheduler = std::make_shared<SystemRetryScheduler>(clock);
        c.executor = clock;
        c.callbackExecutor = callbackQueue;
        return c;
    }

    // A null makeHello keeps freshHello. Callbacks are set before any connect, so no early report
    // is missed.
    void build(bool reconnecting = false, AidraTunnel::MakeHello makeHello = nullptr, Seconds keepAlive = Seconds(15)) {
        auto c = configuration(reconnecting, keepAlive);
        if (makeHello) c.makeHello = std::move(makeHello);
        tunnel = AidraTunnel::make(std::move(c));
        tunnel->setCallbacks(events->callbacks());
    }

    std::shared_ptr<FakeTransport> transport(std::size_t i) {
        // A timeout fails the expectation, and at() then throws instead of returning a missing
        // transport.
        EXPECT_TRUE(transportsChanged->until([&] { return transports.size() > i; }));
        std::lock_guard lk(transportsChanged->mutex());
        return transports.at(i);
    }
    // Does not wait, and needs at least one transport to exist already.
    std::shared_ptr<FakeTransport> current() {
        std::lock_guard lk(transportsChanged->mutex());
        return transports.back();
    }

    HelloPayload sentHello(FakeTransport& t) {
        // The first frame sent on t is taken as the hello, and its type is checked before its
        // payload is decoded.
        auto f = Frame::decode(t.sentFrames(1).front());
        EXPECT_EQ(f.msgType, MsgType::hello);
        return ProtoJSON::decode<HelloPayload>(f.payload);
    }

    void announceSession(FakeTransport& t, const std::string& code = "042137") {
        t.deliverFrame(MsgType::session, 0, ProtoJSON::encode(SessionPayload{sessionID, code, 600}));
    }

    // The console joins: returns the console's keys for this connection.
    std::shared_ptr<SessionKeys> announcePeer(FakeTransport& t) {
        // The host key comes from the hello this connection sent, so the keys match this
        // connection only. The decode is assumed to succeed.
        auto hostKey = Base64URL::decode(sentHello(t).pubkey);
        PeerPayload p;
        p.sessionID = sessionID;
        p.pubkey = viewerKeys.publicKeyBase64URL();
        p.operatorName = "Claire Technicienne";
        t.deliverFrame(MsgType::peer, 0, ProtoJSON::encode(p));
        // Derives from the console's side the keys bound to this session ID, so the test can seal
        // frames as the console.
        return SessionKeys::deriveForSession(viewerKeys, *hostKey, sessionID);
    }

    std::shared_ptr<SessionKeys> establish() {
        std::size_t index;
        {
            std::lock_guard lk(transportsChanged->mutex());
            // The count is taken before build, so transport(index) picks the connection this call
            // opens even when earlier connections exist.
            index = transports.size();
        }
        build();
        tunnel->connect();
        auto t = transport(index);
        announceSession(*t);
        auto k = announcePeer(*t);
        // State changes are awaited on the Events waiter because they go with callbacks that run
        // on the serial queue.
        EXPECT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
        return k;
    }

    std::optional<TunnelFault> waitClose() {
        EXPECT_TRUE(events->until([&] { return !events->closes.empty(); }));
        std::lock_guard lk(events->w.mutex());
        // Gives the first close. It is nullopt both for a close without a fault and when the wait
        // timed out.
        return events->closes.empty() ? std::nullopt : events->closes.front();
    }
};

}  // namespace aidra::testing
