#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/channel/SealedChannel.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/Executor.hpp"
#include "core/dispatch/TimerSlot.hpp"
#include "core/proto/Frame.hpp"
#include "core/proto/ProtoJSON.hpp"
#include "core/session/HelloPayload.hpp"
#include "core/session/PeerPayload.hpp"
#include "core/session/SessionEnding.hpp"
#include "core/session/SessionPayload.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "core/transport/TunnelTransport.hpp"
#include "core/tunnel/Backoff.hpp"
#include "core/tunnel/RetryScheduler.hpp"
#include "core/tunnel/TunnelError.hpp"
#include "core/tunnel/TunnelFault.hpp"

namespace aidra {

// The host side's end of the relay connection: the host's policy over one sealed channel
// per connection attempt. It sends the hello, takes the relay's session and peer
// announcements, derives the session keys, keeps the client's consent, ends with the host's
// close codes, and reconnects after a loss. Always held by shared_ptr (queued work refers to
// it weakly).
class AidraTunnel : public std::enable_shared_from_this<AidraTunnel> {
public:
    enum class State { idle, connecting, awaitingSession, awaitingPeer, established, closed };
    enum class Consent { pending, granted, refused, forced };

    struct HelloPair {
        HelloPayload hello;
        Keypair keypair;  // hello.pubkey is this key's public key in base64url
    };
    using MakeHello = std::function<HelloPair()>;
    using Milliseconds = std::chrono::duration<double, std::milli>;

    // Each runs on the callback executor, read from the tunnel when it runs, one at a time and
    // never under the tunnel's locks. A view passed to one is valid during the call only.
    // Callbacks must not wait for further tunnel events: received frames are handled on the
    // same executor.
    struct Callbacks {
        std::function<void(const SessionPayload&)> onSession;
        std::function<void(const PeerPayload&, const std::string& words)> onPeer;
        std::function<void(MsgType, std::uint8_t flags, ByteView plaintext)> onSecureFrame;
        std::function<void()> onConsentGranted;
        std::function<void(Milliseconds)> onRTT;
        // The tunnel has ended for good: none after a stop, else the error that ended it.
        std::function<void(const std::optional<TunnelFault>&)> onClose;
        // The connection was lost; a new attempt starts after `delay`.
        std::function<void(const std::optional<TunnelFault>&, Seconds delay)> onDisconnected;
        std::function<void()> onReconnected;
    };

    struct Configuration {
        std::string url;  // the relay's address for hosts, used unchanged for every attempt
        MakeHello makeHello;
        TransportFactory makeTransport;
        Seconds keepAliveInterval = defaultKeepAliveInterval;
        std::shared_ptr<KeepAliveClock> keepAliveClock;  // a SystemKeepAliveClock when none
        std::shared_ptr<RetryScheduler> retryScheduler;  // none: never reconnects
        Backoff backoff = Backoff::standardHost();
        // Keep-alive ticks and the graceful close's linger run here; its clock times round
        // trips. The host application passes a serial queue labelled tunnelQueueLabel("keepalive").
        ExecutorRef executor;
        // Received frames are handled here and every callback runs here (tunnelQueueLabel("cb")).
        ExecutorRef callbackExecutor;
        ChannelLimits limits{maxQueuedBytes, 16 * maxQueuedBytes};
    };

    static constexpr std::int64_t maxQueuedBytes = 1'048'576;
    static constexpr Seconds defaultKeepAliveInterval{15};
    static constexpr Seconds pingPruneAge{120};
    static constexpr std::size_t pingsKeptBeforePruning = 64;

    // Neither connects. The first starts with `initial` as the current pair when given.
    static std::shared_ptr<AidraTunnel> make(Configuration config, std::optional<HelloPair> initial = std::nullopt);
    // The first attempt uses `hello` and `keypair`; every later one a fresh key pair and a
    // copy of the hello with only its key replaced.
    static std::shared_ptr<AidraTunnel> makeWithHello(Configuration config, HelloPayload hello, Keypair keypair);

    ~AidraTunnel();
    AidraTunnel(const AidraTunnel&) = delete;
    AidraTunnel& operator=(const AidraTunnel&) = delete;

    void setCallbacks(Callbacks callbacks);

    // In state idle: connecting, then the first attempt. The hello producer's failure and the
    // hello's encoding failure are thrown. A close meanwhile wins: nothing is then opened.
    void connect();
    void grantConsent();
    void markForced();
    void refuseConsent();
    // The number of the current connection: one more at every connection opened, 0 before
    // the first. An answer to a consent question asked on one connection names it, so that
    // it cannot reach a later one.
    std::uint64_t connection() const;
    // As grantConsent, refuseConsent and close, but only while `connection` is still the
    // current connection (checked under the lock with the change); false when it is not.
    bool grantConsentOn(std::uint64_t connection);
    bool refuseConsentOn(std::uint64_t connection);
    bool closeOn(std::uint64_t connection, std::optional<TunnelFault> fault);
    void reportNetworkLoss();

    // Seals and queues one frame of a sealed type; throws TunnelError::consentPending,
    // TunnelError::notEstablished, ProtoError::tooLarge or a sealing error.
    void sendSecure(MsgType type, std::uint8_t flags, ByteView plaintext);
    // The droppable variant for video: false when refused for back-pressure or closing.
    bool trySendSecure(MsgType type, std::uint8_t flags, ByteView plaintext);
    template <JSONRecord T>
    void sendJSON(MsgType type, const T& payload) {
        sendSecure(type, 0, ProtoJSON::encode(payload));
    }

    // Ends at once; an ending with a close reason is sent as its code and wire word, any
    // other error or none goes away (1001).
    void close(std::optional<TunnelFault> fault = std::nullopt);
    void stop() { close(std::nullopt); }
    // Ends once the queued writes are written, or after the linger (0.01 to 2 s).
    void closeGracefully(std::optional<TunnelFault> fault, Seconds linger);

    State state() const;
    Consent consent() const;
    std::optional<HelloPayload> hello() const;
    std::optional<SessionPayload> sessionInfo() const;
    std::shared_ptr<SessionKeys> keys() const;
    std::optional<std::string> fingerprint() const;
    long attempt() const;
    std::int64_t pendingSendBytes() const;
    std::int64_t droppedByBackpressure() const;
    bool isBackpressured() const;
    Seconds keepAliveInterval() const { return keepAliveInterval_; }
    std::size_t pendingPingCount() const;
    // Whether the connection's key pair or session keys are still held (they go at every end).
    bool holdsSessionSecrets() const;

    static std::string_view rawValue(State s);
    static std::optional<State> stateFromRawValue(std::string_view text);
    static std::string_view rawValue(Consent c);
    static bool allowsMedia(Consent c) { return c == Consent::granted || c == Consent::forced; }
    static bool isConsentGated(MsgType t);

private:
    explicit AidraTunnel(Configuration config);

    std::shared_ptr<SealedChannel> makeChannel(std::shared_ptr<TunnelTransport> transport, std::uint64_t generation);
    void openTransport(bool reconnecting);
    void reconnect();
    // Loss handling for the connection of `generation` (none: whichever is current).
    void handleDisconnect(std::optional<TunnelFault> fault, std::optional<std::uint64_t> generation);
    void handleClear(std::uint64_t generation, const Frame::View& frame);
    void handleSession(std::uint64_t generation, const Frame::View& frame);
    void handlePeer(std::uint64_t generation, const Frame::View& frame);
    void keepAliveTick();
    bool send(MsgType type, std::uint8_t flags, ByteView plaintext, bool droppable);
    // False only when `connection` is given and is no longer the current one.
    bool changeConsent(Consent to, std::optional<std::uint64_t> connection = std::nullopt);
    void deferredClose(std::uint64_t generation, const std::optional<TunnelFault>& fault);
    std::shared_ptr<const Callbacks> callbacks() const;
    // Queues a callback; `deliver` calls one at once, for events of received frames, which
    // already run on the callback executor.
    template <class F>
    void notify(F&& call);
    template <class F>
    void deliver(F&& call);

    // Fixed at construction.
    const std::string url_;
    const MakeHello makeHello_;
    const TransportFactory makeTransport_;
    const Seconds keepAliveInterval_;
    const std::shared_ptr<KeepAliveClock> keepAliveClock_;
    const std::shared_ptr<RetryScheduler> retryScheduler_;
    const Backoff backoff_;
    const ExecutorRef executor_;
    const ExecutorRef callbackExecutor_;
    const ChannelLimits limits_;
    // Pings are numbered across connections; a late pong of an old one finds nothing.
    const std::shared_ptr<PingBook> pings_;

    mutable std::mutex callbacksLock_;
    std::shared_ptr<const Callbacks> callbacks_ = std::make_shared<const Callbacks>();

    // Guarded by lock_. The channel's own lock is taken inside it, never the reverse.
    mutable std::mutex lock_;
    std::shared_ptr<SealedChannel> channel_;  // the current connection
    State state_ = State::idle;
    std::optional<HelloPayload> hello_;
    std::optional<Keypair> keypair_;
    std::uint64_t generation_ = 0;
    std::optional<SessionPayload> sessionInfo_;
    bool reconnectPending_ = false;
    bool gracefulClosing_ = false;
    std::int64_t droppedByBackpressure_ = 0;
    Consent consent_ = Consent::pending;
    long attempt_ = 0;

    TimerSlot linger_;
};

template <class F>
void AidraTunnel::notify(F&& call) {
    callbackExecutor_->post([weak = weak_from_this(), call = std::forward<F>(call)]() mutable {
        if (auto self = weak.lock()) call(*self->callbacks());
    });
}

template <class F>
void AidraTunnel::deliver(F&& call) {
    call(*callbacks());
}

}  // namespace aidra
