#pragma once
// A scripted relay connection for the host tunnel: the test plays the relay and the
// console, the tunnel runs on its own queues, time moves only through a ManualClock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/ManualClock.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/Frame.hpp"
#include "core/tunnel/AidraTunnel.hpp"
#include "support/Waiter.hpp"

namespace aidra::testing {

class FakeTransport : public TunnelTransport {
public:
    struct Ending {
        bool cancelled = false;
        bool abnormal = false;
        CloseCode code = 0;
        std::optional<std::string> reason;
    };

    explicit FakeTransport(std::shared_ptr<Waiter> w) : keep_(std::move(w)), w_(*keep_) {}

    void resume() override { w_.update([&] { resumed = true; }); }
    void send(Bytes data, SendCompletion c) override {
        bool complete;
        w_.update([&] {
            sent.push_back(std::move(data));
            complete = !holdSends;
            if (!complete) held.push_back(std::move(c));
        });
        if (complete) c(nullptr);
    }
    void receive(ReceiveCompletion c) override { w_.update([&] { pending = std::move(c); }); }
    void cancel(bool abnormal) override { end(Ending{true, abnormal, 0, std::nullopt}); }
    void close(CloseCode code, std::optional<std::string> reason) override { end(Ending{false, false, code, reason}); }
    CloseCode closeCode() const override { return code_; }
    std::optional<std::string> closeReason() const override { return reason_; }

    // The relay delivers one message, once the tunnel asks for it.
    void deliver(TunnelInbound m) {
        ReceiveCompletion c;
        EXPECT_TRUE(w_.until([&] { return pending != nullptr; })) << "the tunnel never asked for a message";
        {
            std::lock_guard lk(w_.mutex());
            c = std::exchange(pending, nullptr);
        }
        if (c) c(ReceiveResult::success(std::move(m)));
    }
    void deliverFrame(MsgType t, std::uint8_t flags, Bytes payload) {
        deliver(TunnelInbound::binary(Frame{t, flags, std::move(payload)}.encoded()));
    }
    // The connection ends: with a close frame when `code` is not 0.
    void fail(CloseCode code = 0, std::optional<std::string> reason = std::nullopt) {
        ReceiveCompletion c;
        EXPECT_TRUE(w_.until([&] { return pending != nullptr; }));
        {
            std::lock_guard lk(w_.mutex());
            code_ = code;
            reason_ = reason;
            c = std::exchange(pending, nullptr);
        }
        if (c) c(ReceiveResult::failure(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::connection_reset)))));
    }
    void releaseHeld(std::exception_ptr error = nullptr) {
        std::vector<SendCompletion> cs;
        w_.update([&] {
            holdSends = false;
            cs.assign(held.begin(), held.end());
            held.clear();
        });
        for (auto& c : cs) c(error);
    }
    std::vector<Bytes> sentFrames(std::size_t atLeast) {
        EXPECT_TRUE(w_.until([&] { return sent.size() >= atLeast; })) << "sent " << sent.size() << " < " << atLeast;
        std::lock_guard lk(w_.mutex());
        return sent;
    }
    std::optional<Ending> ending() {
        std::lock_guard lk(w_.mutex());
        return ending_;
    }
    bool waitEnded() { return w_.until([&] { return ending_.has_value(); }); }

    // Guarded by the waiter's mutex.
    bool resumed = false;
    bool holdSends = false;
    std::vector<Bytes> sent;
    std::deque<SendCompletion> held;
    ReceiveCompletion pending;

private:
    void end(Ending e) {
        ReceiveCompletion c;
        w_.update([&] {
            if (!ending_) ending_ = e;
            c = std::exchange(pending, nullptr);
        });
        if (c) c(ReceiveResult::failure(std::make_exception_ptr(std::runtime_error("ended"))));
    }
    std::shared_ptr<Waiter> keep_;  // the transport may outlive the test that made it
    Waiter& w_;
    CloseCode code_ = 0;
    std::optional<std::string> reason_;
    std::optional<Ending> ending_;
};

// Everything the tunnel reported, in order.
struct Events : std::enable_shared_from_this<Events> {
    Waiter w;
    std::vector<std::string> order;
    std::vector<SessionPayload> sessions;
    std::vector<std::string> words;
    std::vector<std::pair<MsgType, Bytes>> secure;
    std::vector<double> rtts;
    std::vector<std::exception_ptr> closes;
    std::vector<std::pair<std::exception_ptr, double>> disconnects;
    int consents = 0, reconnects = 0;

    // The callbacks keep these events alive: a tunnel may report after its test ended.
    AidraTunnel::Callbacks callbacks() {
        AidraTunnel::Callbacks c;
        auto self = shared_from_this();
        c.onSession = [self](const SessionPayload& p) { self->w.update([&] { self->sessions.push_back(p); self->order.push_back("session"); }); };
        c.onPeer = [self](const PeerPayload&, const std::string& ws) { self->w.update([&] { self->words.push_back(ws); self->order.push_back("peer"); }); };
        c.onSecureFrame = [self](MsgType t, std::uint8_t, const Bytes& b) { self->w.update([&] { self->secure.emplace_back(t, b); }); };
        c.onConsentGranted = [self] { self->w.update([&] { self->consents++; }); };
        c.onRTT = [self](double ms) { self->w.update([&] { self->rtts.push_back(ms); }); };
        c.onClose = [self](std::exception_ptr e) { self->w.update([&] { self->closes.push_back(e); self->order.push_back("close"); }); };
        c.onDisconnected = [self](std::exception_ptr e, double d) { self->w.update([&] { self->disconnects.emplace_back(e, d); self->order.push_back("disconnected"); }); };
        c.onReconnected = [self] { self->w.update([&] { self->reconnects++; self->order.push_back("reconnected"); }); };
        return c;
    }
    template <class P>
    bool until(P&& p) { return w.until(std::forward<P>(p)); }
};

inline AidraTunnel::HelloPair freshHello() {
    Keypair k;
    HelloPayload h;
    h.agentVersion = "0.1.0";
    h.pubkey = k.publicKeyBase64URL();
    return {h, k};
}

template <class E>
std::optional<E> errorAs(const std::exception_ptr& e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const E& typed) {
        return typed;
    } catch (...) {
    }
    return std::nullopt;
}

inline std::string describe(const std::exception_ptr& e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
    return "none";
}

class TunnelTest : public ::testing::Test {
public:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0);
    std::shared_ptr<Waiter> transportsChanged = std::make_shared<Waiter>();
    std::vector<std::shared_ptr<FakeTransport>> transports;
    std::shared_ptr<Events> events = std::make_shared<Events>();
    std::shared_ptr<AidraTunnel> tunnel;
    Keypair viewerKeys;
    std::string sessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";

    AidraTunnel::Configuration configuration(bool reconnecting, double keepAlive = 15) {
        AidraTunnel::Configuration c;
        c.url = "ws://relay.test/ws/agent";
        c.makeHello = freshHello;
        c.makeTransport = [this](const std::string&) {
            auto t = std::make_shared<FakeTransport>(transportsChanged);
            transportsChanged->update([&] { transports.push_back(t); });
            return t;
        };
        c.keepAliveInterval = keepAlive;
        c.keepAliveClock = std::make_shared<SystemKeepAliveClock>(clock);
        if (reconnecting) c.retryScheduler = std::make_shared<SystemRetryScheduler>(clock);
        c.clock = clock;
        return c;
    }

    void build(bool reconnecting = false, AidraTunnel::MakeHello makeHello = nullptr, double keepAlive = 15) {
        auto c = configuration(reconnecting, keepAlive);
        if (makeHello) c.makeHello = std::move(makeHello);
        tunnel = AidraTunnel::make(std::move(c));
        tunnel->setCallbacks(events->callbacks());
    }

    std::shared_ptr<FakeTransport> transport(std::size_t i) {
        EXPECT_TRUE(transportsChanged->until([&] { return transports.size() > i; }));
        std::lock_guard lk(transportsChanged->mutex());
        return transports.at(i);
    }
    std::shared_ptr<FakeTransport> current() {
        std::lock_guard lk(transportsChanged->mutex());
        return transports.back();
    }

    HelloPayload sentHello(FakeTransport& t) {
        auto f = Frame::decode(t.sentFrames(1).front());
        EXPECT_EQ(f.msgType, MsgType::hello);
        return ProtoJSON::decode<HelloPayload>(f.payload);
    }

    void announceSession(FakeTransport& t, const std::string& code = "042137") {
        t.deliverFrame(MsgType::session, 0, ProtoJSON::encode(SessionPayload{sessionID, code, 600}));
    }

    // The console joins: returns the console's keys for this connection.
    std::shared_ptr<SessionKeys> announcePeer(FakeTransport& t) {
        auto hostKey = Base64URL::decode(sentHello(t).pubkey);
        PeerPayload p;
        p.sessionID = sessionID;
        p.pubkey = viewerKeys.publicKeyBase64URL();
        p.operatorName = "Claire Technicienne";
        t.deliverFrame(MsgType::peer, 0, ProtoJSON::encode(p));
        return SessionKeys::deriveForSession(viewerKeys, *hostKey, sessionID);
    }

    std::shared_ptr<SessionKeys> establish() {
        std::size_t index;
        {
            std::lock_guard lk(transportsChanged->mutex());
            index = transports.size();
        }
        build();
        tunnel->connect();
        auto t = transport(index);
        announceSession(*t);
        auto k = announcePeer(*t);
        EXPECT_TRUE(events->until([&] { return tunnel->state() == AidraTunnel::State::established; }));
        return k;
    }

    std::exception_ptr waitClose() {
        EXPECT_TRUE(events->until([&] { return !events->closes.empty(); }));
        std::lock_guard lk(events->w.mutex());
        return events->closes.empty() ? nullptr : events->closes.front();
    }
};

}  // namespace aidra::testing
