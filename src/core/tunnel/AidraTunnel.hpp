#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/crypto/Keypair.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/dispatch/Clock.hpp"
#include "core/dispatch/DispatchGroup.hpp"
#include "core/dispatch/SerialQueue.hpp"
#include "core/proto/Frame.hpp"
#include "core/session/HelloPayload.hpp"
#include "core/session/PeerPayload.hpp"
#include "core/session/SessionEnding.hpp"
#include "core/session/SessionPayload.hpp"
#include "core/transport/KeepAliveClock.hpp"
#include "core/transport/TunnelTransport.hpp"
#include "core/tunnel/Backoff.hpp"
#include "core/tunnel/RetryScheduler.hpp"
#include "core/tunnel/TunnelError.hpp"

namespace aidra {

// The host side's end of the relay connection: hello, the relay's session and peer
// announcements, session keys, consent, sealed sending with back-pressure, pings, closing,
// and reconnection after a loss. Always held by shared_ptr (queued work refers to it weakly).
class AidraTunnel : public std::enable_shared_from_this<AidraTunnel> {
public:
    enum class State { idle, connecting, awaitingSession, awaitingPeer, established, closed };
    enum class Consent { pending, granted, refused, forced };

    struct HelloPair {
        HelloPayload hello;
        Keypair keypair;  // hello.pubkey is this key's public key in base64url
    };
    using MakeHello = std::function<HelloPair()>;

    // Each runs on the callback queue, read from the tunnel when it runs.
    struct Callbacks {
        std::function<void(const SessionPayload&)> onSession;
        std::function<void(const PeerPayload&, const std::string& words)> onPeer;
        std::function<void(MsgType, std::uint8_t flags, const Bytes& plaintext)> onSecureFrame;
        std::function<void()> onConsentGranted;
        std::function<void(double milliseconds)> onRTT;
        std::function<void(std::exception_ptr error)> onClose;
        std::function<void(std::exception_ptr error, double delay)> onDisconnected;
        std::function<void()> onReconnected;
    };

    struct Configuration {
        std::string url;  // the relay's address for hosts, used unchanged for every attempt
        MakeHello makeHello;
        TransportFactory makeTransport;
        double keepAliveInterval = defaultKeepAliveInterval;
        std::shared_ptr<KeepAliveClock> keepAliveClock;
        std::shared_ptr<RetryScheduler> retryScheduler;  // none: never reconnects
        Backoff backoff = Backoff::standardHost();
        std::shared_ptr<Clock> clock = Clock::system();  // times pings for round trips
    };

    static constexpr std::int64_t maxQueuedBytes = 1'048'576;
    static constexpr double defaultKeepAliveInterval = 15;
    static constexpr double pingPruneAge = 120;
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

    // In state idle: connecting, then the first attempt. Its failure is thrown.
    void connect();
    void grantConsent();
    void markForced();
    void refuseConsent();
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

    // Ends at once; an ending with a close reason is sent as its code and wire word.
    void close(std::exception_ptr error = nullptr);
    void close(const SessionEnding& ending) { close(std::make_exception_ptr(ending)); }
    void stop() { close(nullptr); }
    // Ends once the queued writes are written, or after the linger (0.01 to 2 s).
    void closeGracefully(std::exception_ptr error, double linger);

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
    double keepAliveInterval() const { return keepAliveInterval_; }
    std::size_t pendingPingCount() const;

    static std::string_view rawValue(State s);
    static std::optional<State> stateFromRawValue(std::string_view text);
    static std::string_view rawValue(Consent c);
    static bool allowsMedia(Consent c) { return c == Consent::granted || c == Consent::forced; }
    static bool isConsentGated(MsgType t);

private:
    explicit AidraTunnel(Configuration config);

    void openTransport(bool reconnecting);
    void reconnect();
    void handleDisconnect(std::exception_ptr error, const TunnelTransport* from);
    void onReceive(const std::shared_ptr<TunnelTransport>& t, ReceiveResult result);
    void handleFrame(const std::shared_ptr<TunnelTransport>& t, const Bytes& message);
    void handleSession(const Frame& f);
    void handlePeer(const Frame& f);
    void handleSealed(const Frame& f);
    void handlePing(const Frame& f);
    void keepAliveTick();
    // Queues one encoded frame for the send queue. `reserved` frames had their bytes counted
    // by trySendSecure already.
    bool enqueue(MsgType type, std::uint8_t flags, const Bytes& payload, bool droppable, std::int64_t reserved = 0);
    void write(const std::shared_ptr<TunnelTransport>& t, Bytes encoded);
    void written(std::int64_t size);
    std::shared_ptr<SessionKeys> sendableKeys(MsgType type) const;
    void changeConsent(Consent to);
    template <class F>
    void notify(F&& call);

    // Fixed at construction.
    const std::string url_;
    const MakeHello makeHello_;
    const TransportFactory makeTransport_;
    const double keepAliveInterval_;
    const std::shared_ptr<KeepAliveClock> keepAliveClock_;
    const std::shared_ptr<RetryScheduler> retryScheduler_;
    const Backoff backoff_;
    const std::shared_ptr<Clock> clock_;

    mutable std::mutex callbacksLock_;
    Callbacks callbacks_;

    // Guarded by lock_.
    mutable std::mutex lock_;
    std::shared_ptr<TunnelTransport> transport_;
    State state_ = State::idle;
    std::optional<HelloPayload> hello_;
    std::optional<Keypair> keypair_;
    std::uint64_t generation_ = 0;
    std::optional<SessionPayload> sessionInfo_;
    bool reconnectPending_ = false;
    std::shared_ptr<SessionKeys> keys_;
    std::map<std::uint64_t, double> pendingPings_;
    std::uint64_t nextEcho_ = 1;
    std::int64_t pendingSendBytes_ = 0;
    bool gracefulClosing_ = false;
    std::int64_t droppedByBackpressure_ = 0;
    Consent consent_ = Consent::pending;
    long attempt_ = 0;

    DispatchGroup pendingWrites_;
    std::mutex sealLock_;  // taken before lock_, never after
    QueueRef sendQueue_, keepAliveQueue_, callbackQueue_;
};

}  // namespace aidra
