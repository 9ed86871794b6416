/*
 * Runs the host side of the relay connection as a state machine driven by the relay's clear
 * frames. connect and openTransport make a hello and a transport, wrap the transport in a
 * SealedChannel tagged with a new generation number, and send the hello in clear. The relay's
 * session announcement moves the tunnel to awaitingPeer, and its peer announcement derives the
 * session keys and moves it to established. Every channel event carries its generation, and work
 * checks that generation against generation_ under lock_, so events of a replaced connection are
 * dropped. Callbacks are read as an immutable snapshot and run on the callback executor, outside
 * lock_.
 */
#include "core/tunnel/AidraTunnel.hpp"

#include <stdexcept>

#include "core/crypto/Uuid.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {
namespace {

// Out-of-range values fall back to the default rather than failing: 10 s is kept, while 0 s, a
// negative value, 15 s and 30 s all become 15 s.
Seconds clampedKeepAlive(Seconds v) {
    return (v > Seconds::zero() && v < AidraTunnel::defaultKeepAliveInterval) ? v : AidraTunnel::defaultKeepAliveInterval;
}

// A missing executor throws before the tunnel exists, for example "AidraTunnel: no callback
// executor".
ExecutorRef required(ExecutorRef e, const char* what) {
    if (!e) throw std::invalid_argument(std::string("AidraTunnel: no ") + what);
    return e;
}

// The tunnel's error for what ended a channel's connection.
TunnelFault faultOf(const ChannelFault& f) {
    // Any alternative not listed falls to the last branch, which reads queuedBytes, so a new
    // alternative without that member does not compile until it gets its own branch.
    return std::visit(
        [](const auto& e) -> TunnelFault {
            using E = std::decay_t<decltype(e)>;
            // The peer's own close code and reason are kept; a silent link is counted as a network
            // loss, the same as a broken one.
            if constexpr (std::is_same_v<E, PeerClosed>) return TunnelError::closed(e.code, e.reason);
            else if constexpr (std::is_same_v<E, TransportFailure>) return e;
            else if constexpr (std::is_same_v<E, MalformedFrame> || std::is_same_v<E, UnopenedFrame>) return e.error;
            else if constexpr (std::is_same_v<E, SealedBeforeKeys>) return TunnelError::notEstablished();
            else if constexpr (std::is_same_v<E, LinkSilent>) return SessionEnding::networkLost();
            else return TunnelError::sendQueueOverflow(e.queuedBytes);
        },
        f);
}

}  // namespace

std::string_view AidraTunnel::rawValue(State s) {
    switch (s) {
        case State::idle: return "idle";
        case State::connecting: return "connecting";
        case State::awaitingSession: return "awaitingSession";
        case State::awaitingPeer: return "awaitingPeer";
        case State::established: return "established";
        case State::closed: return "closed";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast, which reads as
    // closed.
    return "closed";
}

// Inverse of rawValue by linear search over all six states; the text must match exactly, so "Idle"
// gives nullopt.
std::optional<AidraTunnel::State> AidraTunnel::stateFromRawValue(std::string_view text) {
    for (auto s : {State::idle, State::connecting, State::awaitingSession, State::awaitingPeer, State::established,
                   State::closed})
        if (rawValue(s) == text) return s;
    return std::nullopt;
}

std::string_view AidraTunnel::rawValue(Consent c) {
    switch (c) {
        case Consent::pending: return "pending";
        case Consent::granted: return "granted";
        case Consent::refused: return "refused";
        case Consent::forced: return "forced";
    }
    // A value outside the enumerators reads as pending.
    return "pending";
}

bool AidraTunnel::isConsentGated(MsgType t) {
    // Only these three types wait for consent; allowsMedia says which consent values let them
    // through.
    return t == MsgType::mediaConfig || t == MsgType::video || t == MsgType::collaboration;
}

// The ping book is created once here and shared by every channel this tunnel makes, so ping
// numbering spans connections.
AidraTunnel::AidraTunnel(Configuration c)
    : url_(std::move(c.url)),
      makeHello_(std::move(c.makeHello)),
      makeTransport_(std::move(c.makeTransport)),
      keepAliveInterval_(clampedKeepAlive(c.keepAliveInterval)),
      keepAliveClock_(c.keepAliveClock ? std::move(c.keepAliveClock) : std::make_shared<SystemKeepAliveClock>()),
      retryScheduler_(std::move(c.retryScheduler)),
      backoff_(std::move(c.backoff)),
      executor_(required(std::move(c.executor), "executor")),
      callbackExecutor_(required(std::move(c.callbackExecutor), "callback executor")),
      limits_(c.limits),
      pings_(std::make_shared<PingBook>(PingPolicy{1, pingsKeptBeforePruning, toDuration(pingPruneAge)})) {}

AidraTunnel::~AidraTunnel() {
    // Cancels the current channel so that its transport does not outlive the tunnel; queued ticks
    // and events hold the tunnel only weakly and find nothing.
    keepAliveClock_->stop();
    if (channel_) channel_->cancel(false);
}

std::shared_ptr<AidraTunnel> AidraTunnel::make(Configuration config, std::optional<HelloPair> initial) {
    // Plain new because the constructor is private; the initial pair makes hello() and
    // holdsSessionSecrets() answer before any connect, and openTransport still asks makeHello_ for
    // each attempt.
    std::shared_ptr<AidraTunnel> t(new AidraTunnel(std::move(config)));
    if (initial) {
        t->hello_ = std::move(initial->hello);
        t->keypair_ = std::move(initial->keypair);
    }
    return t;
}

std::shared_ptr<AidraTunnel> AidraTunnel::makeWithHello(Configuration config, HelloPayload hello, Keypair keypair) {
    struct FirstCall {
        std::mutex lock;
        bool used = false;
    };
    // Shared by every copy of the producer, so only one call, even among concurrent ones, receives
    // the given pair.
    auto first = std::make_shared<FirstCall>();
    config.makeHello = [first, hello, keypair]() -> HelloPair {
        {
            std::lock_guard lk(first->lock);
            if (!std::exchange(first->used, true)) return {hello, keypair};
        }
        // Every later call makes a new key pair and replaces only pubkey in a copy of the hello,
        // so no key pair serves two connections.
        Keypair fresh;
        HelloPayload copy = hello;
        copy.pubkey = fresh.publicKeyBase64URL();
        return {std::move(copy), std::move(fresh)};
    };
    return make(std::move(config), HelloPair{std::move(hello), std::move(keypair)});
}

void AidraTunnel::setCallbacks(Callbacks callbacks) {
    // Built outside the lock and swapped whole: a callback already running keeps the set it read.
    auto snapshot = std::make_shared<const Callbacks>(std::move(callbacks));
    std::lock_guard lk(callbacksLock_);
    callbacks_ = std::move(snapshot);
}

std::shared_ptr<const AidraTunnel::Callbacks> AidraTunnel::callbacks() const {
    std::lock_guard lk(callbacksLock_);
    return callbacks_;
}

// ---- Connection and handshake ----

std::shared_ptr<SealedChannel> AidraTunnel::makeChannel(std::shared_ptr<TunnelTransport> transport,
                                                        std::uint64_t generation) {
    // Every event names its connection: one that is no longer current is not listened to.
    std::weak_ptr<AidraTunnel> weak = weak_from_this();
    // Each handler locks the tunnel weakly, so events that arrive after destruction do nothing,
    // and receives the channel's generation so that it can drop events of a replaced connection.
    auto on = [weak, generation](auto handler) {
        return [weak, generation, handler](auto&&... args) {
            if (auto self = weak.lock()) handler(*self, generation, args...);
        };
    };
    SealedChannel::Events events;
    events.clear = on([](AidraTunnel& t, std::uint64_t g, const Frame::View& f) { t.handleClear(g, f); });
    // Called inline because received frames already run on the callback executor; the plaintext
    // view does not outlive this call.
    events.sealed = on([](AidraTunnel& t, std::uint64_t, MsgType type, std::uint8_t flags, ByteView plaintext) {
        t.deliver([&](const Callbacks& cb) {
            if (cb.onSecureFrame) cb.onSecureFrame(type, flags, plaintext);
        });
    });
    // Any text message ends the connection as a protocol fault.
    events.text = on([](AidraTunnel& t, std::uint64_t g) { t.handleDisconnect(TunnelError::textMessageReceived(), g); });
    events.roundTrip = on([](AidraTunnel& t, std::uint64_t, Duration rtt) {
        t.deliver([&](const Callbacks& cb) {
            if (cb.onRTT) cb.onRTT(std::chrono::duration_cast<Milliseconds>(rtt));
        });
    });
    events.failure = on([](AidraTunnel& t, std::uint64_t g, const ChannelFault& f) { t.handleDisconnect(faultOf(f), g); });
    events.sendFailed = on([](AidraTunnel& t, std::uint64_t g, const TransportFailure& f) { t.handleDisconnect(f, g); });

    SealedChannel::Configuration c;
    c.transport = std::move(transport);
    c.sealing = Direction::agentToViewer;
    // Channel events run on the callback executor, while the channel's clock is the tunnel's
    // executor.
    c.executor = callbackExecutor_;
    c.clock = executor_;
    c.pings = pings_;
    c.limits = limits_;
    // A relay that answers nothing, pings included, is a lost link like a broken one.
    c.silenceLimit = linkSilenceLimit;
    return SealedChannel::make(std::move(c), std::move(events));
}

void AidraTunnel::connect() {
    {
        std::lock_guard lk(lock_);
        // Only the first call from idle proceeds; the state changes before unlocking, so a
        // concurrent second call cannot open a second connection.
        if (state_ != State::idle) return;
        state_ = State::connecting;
    }
    openTransport(false);
}

void AidraTunnel::openTransport(bool reconnecting) {
    // The producer and the transport factory run outside lock_, and their exceptions reach the
    // caller. An encoding failure is held back until the state update below has recorded the
    // attempt as closed.
    HelloPair pair = makeHello_();
    Bytes helloJSON;
    std::optional<ProtoJSONError> encodingError;
    try {
        helloJSON = ProtoJSON::encode(pair.hello);
    } catch (const ProtoJSONError& e) {
        encodingError = e;
    }
    auto transport = makeTransport_(url_);
    std::shared_ptr<SealedChannel> channel;
    std::uint64_t generation = 0;
    {
        std::lock_guard lk(lock_);
        // A close while the hello was being made wins: this attempt is dropped unopened.
        if (state_ != State::connecting) return;
        // The first connection is 1, so 0 means none yet.
        generation = ++generation_;
        channel = makeChannel(std::move(transport), generation);
        channel_ = channel;
        gracefulClosing_ = false;
        hello_ = std::move(pair.hello);
        keypair_ = std::move(pair.keypair);
        sessionInfo_.reset();
        consent_ = Consent::pending;
        state_ = State::awaitingSession;
        // Set before anything can arrive, so the first session announcement sees it.
        reconnectPending_ = reconnecting && !encodingError;
        if (encodingError) {
            // Nothing can be said on this connection: end it rather than leave it half open.
            state_ = State::closed;
            channel_.reset();
            keypair_.reset();
        }
    }
    if (encodingError) {
        // Cancelled outside lock_, because the channel's lock may not be taken under the tunnel's.
        channel->cancel(false);
        throw *encodingError;
    }
    // The channel is started before the hello is sent; a send failure ends only this generation's
    // connection.
    channel->start();
    try {
        channel->sendClear(MsgType::hello, 0, helloJSON);
    } catch (const ProtoError& e) {
        return handleDisconnect(e, generation);
    }
    keepAliveClock_->start(toDuration(keepAliveInterval_), executor_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->keepAliveTick();
    });
    // A close or a loss since the opening stopped the clock before it started: stop it again.
    bool stillOpen;
    {
        std::lock_guard lk(lock_);
        // Checked after the clock started, so a close or loss that ran during the start is not
        // missed. For example, a close during that time leaves the state closed, and the clock is
        // stopped here.
        stillOpen = generation_ == generation && state_ != State::connecting && state_ != State::closed;
    }
    if (!stillOpen) keepAliveClock_->stop();
}

void AidraTunnel::handleClear(std::uint64_t generation, const Frame::View& frame) {
    try {
        switch (frame.msgType) {
            // The relay never sends a hello to a host, so one always ends the connection.
            case MsgType::hello: throw TunnelError::unexpected(MsgType::hello, std::string(rawValue(state())));
            case MsgType::session:
            case MsgType::peer: {
                // Once the keys are agreed, a new code or a new technician has no place in
                // this session: either would sit under the consent question.
                const auto s = state();
                if (s == State::established || s == State::closed)
                    throw TunnelError::unexpected(frame.msgType, std::string(rawValue(s)));
                return frame.msgType == MsgType::session ? handleSession(generation, frame)
                                                         : handlePeer(generation, frame);
            }
            default: return;  // the channel hands on only clear frames, pings excepted
        }
    } catch (const TunnelError& e) {
        handleDisconnect(e, generation);
    } catch (const ProtoError& e) {
        handleDisconnect(e, generation);
    } catch (const ProtoJSONError& e) {
        handleDisconnect(e, generation);
    }
}

void AidraTunnel::handleSession(std::uint64_t generation, const Frame::View& frame) {
    auto payload = ProtoJSON::decode<SessionPayload>(frame.payload);
    // An invalid code closes the tunnel, but only if this frame's connection is still the current
    // one.
    if (!payload.isValidCode()) {
        {
            std::lock_guard lk(lock_);
            if (generation_ != generation) return;
        }
        return close(SessionEnding::of(SessionEnding::Kind::protocolMismatch));
    }
    bool reconnected;
    {
        std::lock_guard lk(lock_);
        // A second announcement while awaitingPeer replaces sessionInfo_. A successful one resets
        // the retry count, and exchange makes onReconnected fire at most once per reconnect,
        // before onSession.
        if (generation_ != generation || (state_ != State::awaitingSession && state_ != State::awaitingPeer)) return;
        attempt_ = 0;
        reconnected = std::exchange(reconnectPending_, false);
        sessionInfo_ = payload;
        state_ = State::awaitingPeer;
    }
    if (reconnected) deliver([](const Callbacks& cb) { if (cb.onReconnected) cb.onReconnected(); });
    deliver([&](const Callbacks& cb) { if (cb.onSession) cb.onSession(payload); });
}

void AidraTunnel::handlePeer(std::uint64_t generation, const Frame::View& frame) {
    auto payload = ProtoJSON::decode<PeerPayload>(frame.payload);
    // The key must decode to exactly keyLength bytes, and the session ID must parse as a UUID,
    // whose bytes serve as the salt. Either failure throws peerKeyInvalid, which handleClear turns
    // into a disconnect.
    auto key = Base64URL::decode(payload.pubkey);
    if (!key || key->size() != Keypair::keyLength) throw TunnelError::peerKeyInvalid();
    auto salt = uuidBytes(payload.sessionID);
    if (!salt) throw TunnelError::peerKeyInvalid();
    std::optional<Keypair> own;
    {
        std::lock_guard lk(lock_);
        if (generation_ != generation) return;
        // The key pair is copied under the lock so that the derivation can run outside it.
        own = keypair_;
    }
    if (!own) throw TunnelError::notEstablished();
    auto keys = SessionKeys::derive(*own, *key, *salt);
    {
        // The keys belong to this announcement's connection only, and only while it still
        // waits for them: a loss or a close since then has the last word.
        std::lock_guard lk(lock_);
        if (generation_ != generation || (state_ != State::awaitingSession && state_ != State::awaitingPeer)) return;
        channel_->setKeys(keys);
        state_ = State::established;
    }
    // The fingerprint is the words the user compares before consenting.
    const std::string words = keys->fingerprint();
    deliver([&](const Callbacks& cb) { if (cb.onPeer) cb.onPeer(payload, words); });
}

// ---- Consent ----

bool AidraTunnel::changeConsent(Consent to, std::optional<std::uint64_t> connection) {
    {
        std::lock_guard lk(lock_);
        // A stale connection gives false. A decided consent gives true with no change, so a grant
        // after a refusal leaves it refused. onConsentGranted is posted for both granted and
        // forced.
        if (connection && *connection != generation_) return false;
        if (consent_ != Consent::pending) return true;
        consent_ = to;
    }
    notify([](const Callbacks& cb) { if (cb.onConsentGranted) cb.onConsentGranted(); });
    return true;
}

void AidraTunnel::grantConsent() { changeConsent(Consent::granted); }
void AidraTunnel::markForced() { changeConsent(Consent::forced); }

void AidraTunnel::refuseConsent() {
    {
        std::lock_guard lk(lock_);
        // Unlike a grant, a refusal overrides granted or forced; a repeated refusal does nothing.
        if (std::exchange(consent_, Consent::refused) == Consent::refused) return;
    }
    close(SessionEnding::of(SessionEnding::Kind::fingerprintRejected));
}

std::uint64_t AidraTunnel::connection() const {
    std::lock_guard lk(lock_);
    return generation_;
}

bool AidraTunnel::grantConsentOn(std::uint64_t connection) { return changeConsent(Consent::granted, connection); }

bool AidraTunnel::refuseConsentOn(std::uint64_t connection) {
    {
        std::lock_guard lk(lock_);
        if (connection != generation_) return false;
        // A repeated refusal on the current connection still answers true.
        if (std::exchange(consent_, Consent::refused) == Consent::refused) return true;
    }
    close(SessionEnding::of(SessionEnding::Kind::fingerprintRejected));
    return true;
}

bool AidraTunnel::closeOn(std::uint64_t connection, std::optional<TunnelFault> fault) {
    {
        std::lock_guard lk(lock_);
        // Only the generation is checked under lock_; the close itself runs after unlocking.
        if (connection != generation_) return false;
    }
    close(std::move(fault));
    return true;
}

void AidraTunnel::reportNetworkLoss() {
    const auto s = state();
    // Ignored before the hello goes out and after the end; nullopt targets whichever connection is
    // current.
    if (s != State::awaitingSession && s != State::awaitingPeer && s != State::established) return;
    handleDisconnect(SessionEnding::networkLost(), std::nullopt);
}

// ---- Properties ----

AidraTunnel::State AidraTunnel::state() const {
    std::lock_guard lk(lock_);
    return state_;
}
AidraTunnel::Consent AidraTunnel::consent() const {
    std::lock_guard lk(lock_);
    return consent_;
}
std::optional<HelloPayload> AidraTunnel::hello() const {
    std::lock_guard lk(lock_);
    return hello_;
}
std::optional<SessionPayload> AidraTunnel::sessionInfo() const {
    std::lock_guard lk(lock_);
    return sessionInfo_;
}
std::shared_ptr<SessionKeys> AidraTunnel::keys() const {
    std::lock_guard lk(lock_);
    return channel_ ? channel_->keys() : nullptr;
}
std::optional<std::string> AidraTunnel::fingerprint() const {
    auto k = keys();
    return k ? std::optional<std::string>(k->fingerprint()) : std::nullopt;
}
long AidraTunnel::attempt() const {
    std::lock_guard lk(lock_);
    return attempt_;
}
std::int64_t AidraTunnel::pendingSendBytes() const {
    std::lock_guard lk(lock_);
    // Reports 0 when there is no channel, such as before connect or after an encoding failure.
    return channel_ ? channel_->statistics().pendingSendBytes : 0;
}
std::int64_t AidraTunnel::droppedByBackpressure() const {
    std::lock_guard lk(lock_);
    return droppedByBackpressure_;
}
// Strictly above the limit: exactly backpressureBytes queued is not backpressured.
bool AidraTunnel::isBackpressured() const { return pendingSendBytes() > limits_.backpressureBytes; }
std::size_t AidraTunnel::pendingPingCount() const { return pings_->size(); }
bool AidraTunnel::holdsSessionSecrets() const {
    std::lock_guard lk(lock_);
    // True while the tunnel holds either the key pair or derived keys on the channel.
    return keypair_.has_value() || (channel_ && channel_->keys());
}

}  // namespace aidra
