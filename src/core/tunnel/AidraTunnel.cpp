#include "core/tunnel/AidraTunnel.hpp"

#include <cmath>

#include "aidra/BuildConfig.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/ProtoError.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/tunnel/ReconnectDecision.hpp"

namespace aidra {
namespace {

QueueRef tunnelQueue(const char* suffix) {
    return SerialQueue::make(std::string(build::kAppIdentifierPrefix) + ".aidra.tunnel." + suffix);
}

double clampedKeepAlive(double v) { return (v > 0 && v < AidraTunnel::defaultKeepAliveInterval) ? v : 15.0; }

constexpr std::int64_t sealedOverhead = static_cast<std::int64_t>(SessionKeys::overhead);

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
    return "closed";
}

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
    return "pending";
}

bool AidraTunnel::isConsentGated(MsgType t) {
    return t == MsgType::mediaConfig || t == MsgType::video || t == MsgType::collaboration;
}

AidraTunnel::AidraTunnel(Configuration c)
    : url_(std::move(c.url)),
      makeHello_(std::move(c.makeHello)),
      makeTransport_(std::move(c.makeTransport)),
      keepAliveInterval_(clampedKeepAlive(c.keepAliveInterval)),
      keepAliveClock_(c.keepAliveClock ? std::move(c.keepAliveClock) : std::make_shared<SystemKeepAliveClock>(c.clock)),
      retryScheduler_(std::move(c.retryScheduler)),
      backoff_(std::move(c.backoff)),
      clock_(c.clock ? std::move(c.clock) : Clock::system()),
      sendQueue_(tunnelQueue("send")),
      keepAliveQueue_(tunnelQueue("keepalive")),
      callbackQueue_(tunnelQueue("cb")) {}

AidraTunnel::~AidraTunnel() {
    keepAliveClock_->stop();
    if (transport_) transport_->cancel(false);
}

std::shared_ptr<AidraTunnel> AidraTunnel::make(Configuration config, std::optional<HelloPair> initial) {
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
    auto first = std::make_shared<FirstCall>();
    config.makeHello = [first, hello, keypair]() -> HelloPair {
        {
            std::lock_guard lk(first->lock);
            if (!std::exchange(first->used, true)) return {hello, keypair};
        }
        Keypair fresh;
        HelloPayload copy = hello;
        copy.pubkey = fresh.publicKeyBase64URL();
        return {std::move(copy), std::move(fresh)};
    };
    return make(std::move(config), HelloPair{std::move(hello), std::move(keypair)});
}

void AidraTunnel::setCallbacks(Callbacks callbacks) {
    std::lock_guard lk(callbacksLock_);
    callbacks_ = std::move(callbacks);
}

// Queues `call(callbacks)` on the callback queue; it reads the callbacks when it runs and
// does nothing once the tunnel is gone.
template <class F>
void AidraTunnel::notify(F&& call) {
    callbackQueue_->async([weak = weak_from_this(), call = std::forward<F>(call)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        Callbacks cb;
        {
            std::lock_guard lk(self->callbacksLock_);
            cb = self->callbacks_;
        }
        call(cb);
    });
}

// ---- Connection and handshake ----

void AidraTunnel::connect() {
    {
        std::lock_guard lk(lock_);
        if (state_ != State::idle) return;
        state_ = State::connecting;
    }
    openTransport(false);
}

void AidraTunnel::openTransport(bool reconnecting) {
    HelloPair pair = makeHello_();
    Bytes helloJSON;
    std::exception_ptr encodingError;
    try {
        helloJSON = ProtoJSON::encode(pair.hello);
    } catch (...) {
        encodingError = std::current_exception();
    }
    auto t = makeTransport_(url_);
    {
        std::lock_guard lk(lock_);
        ++generation_;
        gracefulClosing_ = false;
        hello_ = std::move(pair.hello);
        keypair_ = std::move(pair.keypair);
        keys_.reset();
        sessionInfo_.reset();
        consent_ = Consent::pending;
        state_ = State::awaitingSession;
        // Set before anything can arrive, so the first session announcement sees it.
        reconnectPending_ = reconnecting && !encodingError;
        transport_ = t;
    }
    t->resume();
    if (encodingError) {
        // Nothing can be said on this connection: end it rather than leave it half open.
        {
            std::lock_guard lk(lock_);
            if (transport_ == t) transport_.reset();
            state_ = State::closed;
        }
        t->cancel(false);
        std::rethrow_exception(encodingError);
    }
    enqueue(MsgType::hello, 0, helloJSON, false);
    t->receive([weak = weak_from_this(), t](ReceiveResult r) {
        if (auto self = weak.lock()) self->onReceive(t, std::move(r));
    });
    keepAliveClock_->start(keepAliveInterval_, keepAliveQueue_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->keepAliveTick();
    });
}

void AidraTunnel::onReceive(const std::shared_ptr<TunnelTransport>& t, ReceiveResult result) {
    {
        std::lock_guard lk(lock_);
        if (transport_ != t) return;  // a late report from a connection that is no longer current
    }
    if (!result.ok()) {
        std::exception_ptr error = result.error;
        if (t->closeCode() != 0) error = std::make_exception_ptr(TunnelError::closed(t->closeCode(), t->closeReason()));
        return handleDisconnect(error, t.get());
    }
    switch (result.message->kind) {
        case TunnelInbound::Kind::text:
            return handleDisconnect(std::make_exception_ptr(TunnelError::textMessageReceived()), t.get());
        case TunnelInbound::Kind::other: break;
        case TunnelInbound::Kind::binary: handleFrame(t, result.message->data); break;
    }
    {
        std::lock_guard lk(lock_);
        if (transport_ != t) return;
    }
    t->receive([weak = weak_from_this(), t](ReceiveResult r) {
        if (auto self = weak.lock()) self->onReceive(t, std::move(r));
    });
}

void AidraTunnel::handleFrame(const std::shared_ptr<TunnelTransport>& t, const Bytes& message) {
    try {
        Frame f = Frame::decode(message);
        switch (f.msgType) {
            case MsgType::hello: throw TunnelError::unexpected(MsgType::hello, std::string(rawValue(state())));
            case MsgType::session: return handleSession(f);
            case MsgType::peer: {
                auto s = state();
                if (s == State::established || s == State::closed)
                    throw TunnelError::unexpected(MsgType::peer, std::string(rawValue(s)));
                return handlePeer(f);
            }
            case MsgType::ping: return handlePing(f);
            default: return handleSealed(f);
        }
    } catch (...) {
        handleDisconnect(std::current_exception(), t.get());
    }
}

void AidraTunnel::handleSession(const Frame& f) {
    auto payload = ProtoJSON::decode<SessionPayload>(f.payload);
    if (!payload.isValidCode()) return close(SessionEnding::of(SessionEnding::Kind::protocolMismatch));
    bool reconnected;
    {
        std::lock_guard lk(lock_);
        attempt_ = 0;
        reconnected = std::exchange(reconnectPending_, false);
        sessionInfo_ = payload;
        if (state_ == State::awaitingSession || state_ == State::awaitingPeer) state_ = State::awaitingPeer;
    }
    if (reconnected) notify([](const Callbacks& cb) { if (cb.onReconnected) cb.onReconnected(); });
    notify([payload](const Callbacks& cb) { if (cb.onSession) cb.onSession(payload); });
}

void AidraTunnel::handlePeer(const Frame& f) {
    auto payload = ProtoJSON::decode<PeerPayload>(f.payload);
    auto key = Base64URL::decode(payload.pubkey);
    if (!key || key->size() != Keypair::keyLength) throw TunnelError::peerKeyInvalid();
    auto salt = uuidBytes(payload.sessionID);
    if (!salt) throw TunnelError::peerKeyInvalid();
    std::optional<Keypair> own;
    {
        std::lock_guard lk(lock_);
        own = keypair_;
    }
    if (!own) throw TunnelError::notEstablished();
    auto keys = SessionKeys::derive(*own, *key, *salt);
    {
        std::lock_guard lk(lock_);
        keys_ = keys;
        state_ = State::established;
    }
    std::string words = keys->fingerprint();
    notify([payload, words](const Callbacks& cb) { if (cb.onPeer) cb.onPeer(payload, words); });
}

void AidraTunnel::handleSealed(const Frame& f) {
    auto k = keys();
    if (!k) throw TunnelError::notEstablished();
    auto header = Frame::header(f.msgType, f.flags, f.payload.size());
    Bytes plaintext = k->open(Direction::viewerToAgent, header, f.payload);
    notify([type = f.msgType, flags = f.flags, plaintext = std::move(plaintext)](const Callbacks& cb) {
        if (cb.onSecureFrame) cb.onSecureFrame(type, flags, plaintext);
    });
}

// ---- Consent ----

void AidraTunnel::changeConsent(Consent to) {
    {
        std::lock_guard lk(lock_);
        if (consent_ != Consent::pending) return;
        consent_ = to;
    }
    notify([](const Callbacks& cb) { if (cb.onConsentGranted) cb.onConsentGranted(); });
}

void AidraTunnel::grantConsent() { changeConsent(Consent::granted); }
void AidraTunnel::markForced() { changeConsent(Consent::forced); }

void AidraTunnel::refuseConsent() {
    {
        std::lock_guard lk(lock_);
        if (std::exchange(consent_, Consent::refused) == Consent::refused) return;
    }
    close(SessionEnding::of(SessionEnding::Kind::fingerprintRejected));
}

void AidraTunnel::reportNetworkLoss() {
    auto s = state();
    if (s != State::awaitingSession && s != State::awaitingPeer && s != State::established) return;
    handleDisconnect(std::make_exception_ptr(SessionEnding::networkLost()), nullptr);
}

// ---- Sending ----

std::shared_ptr<SessionKeys> AidraTunnel::sendableKeys(MsgType type) const {
    std::lock_guard lk(lock_);
    if (isConsentGated(type) && !allowsMedia(consent_)) throw TunnelError::consentPending();
    if (!keys_) throw TunnelError::notEstablished();
    return keys_;
}

void AidraTunnel::sendSecure(MsgType type, std::uint8_t flags, ByteView plaintext) {
    auto k = sendableKeys(type);
    std::lock_guard seal(sealLock_);
    auto header = Frame::header(type, flags, plaintext.size() + SessionKeys::overhead);
    Bytes body = k->seal(Direction::agentToViewer, header, plaintext);
    enqueue(type, flags, body, false);  // refused only once a graceful close began: dropped silently
}

bool AidraTunnel::trySendSecure(MsgType type, std::uint8_t flags, ByteView plaintext) {
    auto k = sendableKeys(type);
    std::lock_guard seal(sealLock_);
    auto header = Frame::header(type, flags, plaintext.size() + SessionKeys::overhead);
    const auto size = static_cast<std::int64_t>(Frame::headerLength + plaintext.size()) + sealedOverhead;
    {
        // The back-pressure test and the counting of the frame's bytes are one step, so a
        // frame that passes it is never refused after it took its sequence number.
        std::lock_guard lk(lock_);
        if (gracefulClosing_) return false;
        if (pendingSendBytes_ > maxQueuedBytes) {
            ++droppedByBackpressure_;
            return false;
        }
        pendingSendBytes_ += size;
        pendingWrites_.enter();
    }
    Bytes body;
    try {
        body = k->seal(Direction::agentToViewer, header, plaintext);
    } catch (...) {
        written(size);
        throw;
    }
    return enqueue(type, flags, body, true, size);
}

bool AidraTunnel::enqueue(MsgType type, std::uint8_t flags, const Bytes& payload, bool droppable, std::int64_t reserved) {
    Bytes encoded;
    try {
        encoded = Frame{type, flags, payload}.encoded();
    } catch (...) {
        if (reserved) written(reserved);
        handleDisconnect(std::current_exception(), nullptr);
        return false;
    }
    const auto size = static_cast<std::int64_t>(encoded.size());
    std::shared_ptr<TunnelTransport> t;
    bool refused = false;
    {
        std::lock_guard lk(lock_);
        if (gracefulClosing_) {
            refused = true;
        } else if (!reserved) {
            if (droppable && pendingSendBytes_ > maxQueuedBytes) {
                ++droppedByBackpressure_;
                return false;
            }
            pendingSendBytes_ += size;
            pendingWrites_.enter();
        }
        t = transport_;
    }
    if (refused) {
        if (reserved) written(reserved);
        return false;
    }
    sendQueue_->async([weak = weak_from_this(), t, encoded = std::move(encoded)]() mutable {
        if (auto self = weak.lock()) self->write(t, std::move(encoded));
    });
    return true;
}

void AidraTunnel::write(const std::shared_ptr<TunnelTransport>& t, Bytes encoded) {
    const auto size = static_cast<std::int64_t>(encoded.size());
    bool current;
    {
        std::lock_guard lk(lock_);
        current = t && t == transport_;
    }
    if (!current) return written(size);  // the connection it was meant for has ended
    t->send(std::move(encoded), [weak = weak_from_this(), t, size](std::exception_ptr error) {
        auto self = weak.lock();
        if (!self) return;
        self->written(size);
        if (error) self->handleDisconnect(error, t.get());
    });
}

void AidraTunnel::written(std::int64_t size) {
    {
        std::lock_guard lk(lock_);
        pendingSendBytes_ = std::max<std::int64_t>(0, pendingSendBytes_ - size);
    }
    pendingWrites_.leave();
}

// ---- Pings ----

void AidraTunnel::keepAliveTick() {
    std::uint64_t echo;
    {
        std::lock_guard lk(lock_);
        const double now = clock_->now();
        echo = nextEcho_++;
        pendingPings_[echo] = now;
        if (pendingPings_.size() > pingsKeptBeforePruning)
            std::erase_if(pendingPings_, [&](const auto& p) { return p.second <= now - pingPruneAge; });
    }
    auto ping = Heartbeat::ping(echo);
    enqueue(ping.msgType, ping.flags, ping.payload, false);
}

void AidraTunnel::handlePing(const Frame& f) {
    if (f.payload.size() < 8) return;
    const auto echo = Heartbeat::echo(f);
    if (!Heartbeat::isPong(f)) {
        auto pong = Heartbeat::pong(echo);
        enqueue(pong.msgType, pong.flags, pong.payload, false);
        return;
    }
    double sentAt;
    {
        std::lock_guard lk(lock_);
        auto it = pendingPings_.find(echo);
        if (it == pendingPings_.end()) return;
        sentAt = it->second;
        pendingPings_.erase(it);
    }
    const double ms = (clock_->now() - sentAt) * 1000;
    notify([ms](const Callbacks& cb) { if (cb.onRTT) cb.onRTT(ms); });
}

// ---- Closing ----

void AidraTunnel::close(std::exception_ptr error) {
    keepAliveClock_->stop();
    if (retryScheduler_) retryScheduler_->cancel();
    std::shared_ptr<TunnelTransport> t;
    {
        std::lock_guard lk(lock_);
        if (std::exchange(state_, State::closed) == State::closed) return;
        t = std::exchange(transport_, nullptr);
    }
    if (t) {
        std::optional<CloseReason> reason;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const SessionEnding& ending) {
                reason = ending.closeReason();
            } catch (...) {
            }
        }
        if (reason) t->close(closeReason::code(*reason), std::string(closeReason::rawValue(*reason)));
        else t->cancel(false);
    }
    notify([error](const Callbacks& cb) { if (cb.onClose) cb.onClose(error); });
}

void AidraTunnel::closeGracefully(std::exception_ptr error, double linger) {
    std::uint64_t generation;
    {
        std::lock_guard lk(lock_);
        if (gracefulClosing_ || state_ == State::closed) return;
        gracefulClosing_ = true;
        generation = generation_;
    }
    keepAliveClock_->stop();
    linger = std::isfinite(linger) ? std::min(2.0, std::max(0.01, linger)) : 2.0;
    auto deferredClose = [generation, error](AidraTunnel& self) {
        {
            std::lock_guard lk(self.lock_);
            if (self.generation_ != generation || !self.gracefulClosing_) return;
        }
        self.close(error);
    };
    sendQueue_->async([self = shared_from_this(), linger, deferredClose] {
        self->pendingWrites_.notify(self->sendQueue_, [weak = self->weak_from_this(), deferredClose] {
            if (auto s = weak.lock()) deferredClose(*s);
        });
        self->clock_->after(self->sendQueue_, linger, [self, deferredClose] { deferredClose(*self); });
    });
}

// ---- Loss and reconnection ----

void AidraTunnel::handleDisconnect(std::exception_ptr error, const TunnelTransport* from) {
    std::shared_ptr<TunnelTransport> t;
    bool reconnecting = false;
    long attempt = 0;
    {
        std::lock_guard lk(lock_);
        if (from && from != transport_.get()) return;  // a stale report must not end the newer connection
        if (state_ == State::connecting || state_ == State::closed) return;
        // Stopped under the lock so that a reconnection cannot start the clock in between;
        // stopping only cancels a timer.
        keepAliveClock_->stop();
        if (retryScheduler_ && ReconnectDecision::intent(error) == CloseIntent::interrupted) {
            reconnecting = true;
            ++attempt_;
            state_ = State::connecting;
            keys_.reset();
            sessionInfo_.reset();
            consent_ = Consent::pending;
        } else {
            state_ = State::closed;
        }
        attempt = attempt_;
        t = std::exchange(transport_, nullptr);
    }
    if (t) t->cancel(error != nullptr);
    if (!reconnecting) {
        notify([error](const Callbacks& cb) { if (cb.onClose) cb.onClose(error); });
        return;
    }
    const double delay = backoff_.delay(attempt);
    notify([error, delay](const Callbacks& cb) { if (cb.onDisconnected) cb.onDisconnected(error, delay); });
    retryScheduler_->schedule(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->reconnect();
    });
}

void AidraTunnel::reconnect() {
    if (state() != State::connecting) return;
    try {
        openTransport(true);
    } catch (...) {
        auto error = std::current_exception();
        {
            std::lock_guard lk(lock_);
            state_ = State::closed;
            reconnectPending_ = false;
        }
        notify([error](const Callbacks& cb) { if (cb.onClose) cb.onClose(error); });
    }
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
    return keys_;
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
    return pendingSendBytes_;
}
std::int64_t AidraTunnel::droppedByBackpressure() const {
    std::lock_guard lk(lock_);
    return droppedByBackpressure_;
}
bool AidraTunnel::isBackpressured() const { return pendingSendBytes() > maxQueuedBytes; }
std::size_t AidraTunnel::pendingPingCount() const {
    std::lock_guard lk(lock_);
    return pendingPings_.size();
}

}  // namespace aidra
