// The host tunnel's sending, pings, closing, loss handling and reconnection.
#include <cmath>

#include "core/tunnel/AidraTunnel.hpp"
#include "core/tunnel/ReconnectDecision.hpp"

namespace aidra {
namespace {

// Keeps a graceful-close linger within [0.01 s, 2 s], and gives 2 s for NaN or infinity, which
// std::min and std::max would not order. For example, 5 s becomes 2 s, while 0 or −1 s becomes
// 0.01 s.
Seconds clampedLinger(Seconds v) {
    if (!std::isfinite(v.count())) return Seconds(2);
    return std::min(Seconds(2), std::max(Seconds(0.01), v));
}

}  // namespace

// ---- Sending ----

bool AidraTunnel::send(MsgType type, std::uint8_t flags, ByteView plaintext, bool droppable) {
    // The channel is copied under lock_ and used after the lock is released, so sendSealed runs
    // without lock_ held.
    std::shared_ptr<SealedChannel> channel;
    {
        std::lock_guard lk(lock_);
        // Consent is checked before the channel. A gated type sent while consent is pending throws
        // consentPending even when there is no channel.
        if (isConsentGated(type) && !allowsMedia(consent_)) throw TunnelError::consentPending();
        channel = channel_;
    }
    if (!channel) throw TunnelError::notEstablished();
    // queued returns true. backpressured counts a dropped frame and returns false. refused returns
    // false without counting. noKeys falls through to the notEstablished throw below.
    switch (channel->sendSealed(type, flags, plaintext, droppable)) {
        case SealedChannel::Sent::queued: return true;
        case SealedChannel::Sent::backpressured: {
            std::lock_guard lk(lock_);
            ++droppedByBackpressure_;
            return false;
        }
        case SealedChannel::Sent::refused: return false;  // a graceful close began, or the connection ended
        case SealedChannel::Sent::noKeys: break;
    }
    throw TunnelError::notEstablished();
}

// Passes droppable as false and discards the result. It still throws for a missing channel or
// pending consent.
void AidraTunnel::sendSecure(MsgType type, std::uint8_t flags, ByteView plaintext) {
    send(type, flags, plaintext, false);
}

// Passes droppable as true, and returns true only when the channel reports the frame as queued.
bool AidraTunnel::trySendSecure(MsgType type, std::uint8_t flags, ByteView plaintext) {
    return send(type, flags, plaintext, true);
}

// ---- Pings ----

void AidraTunnel::keepAliveTick() {
    std::shared_ptr<SealedChannel> channel;
    {
        std::lock_guard lk(lock_);
        channel = channel_;
    }
    // Without a channel, for example while closed or between connections, the tick does nothing.
    if (channel) channel->ping();
}

// ---- Closing ----

void AidraTunnel::close(std::optional<TunnelFault> fault) {
    // Cancelled before the state check, so a scheduled reconnection attempt is dropped by any call
    // to close.
    if (retryScheduler_) retryScheduler_->cancel();
    std::shared_ptr<SealedChannel> channel;
    {
        std::lock_guard lk(lock_);
        // The exchange makes close run only once: later calls find the state already closed and
        // return without tearing down or notifying again.
        if (std::exchange(state_, State::closed) == State::closed) return;
        channel = std::exchange(channel_, nullptr);
        keypair_.reset();
        reconnectPending_ = false;
    }
    keepAliveClock_->stop();
    linger_.clear();
    if (channel) {
        // Only a SessionEnding that carries a close reason sends a close with that reason's code
        // and text. Any other fault, or none, cancels the channel instead.
        const SessionEnding* ending = fault ? fault->as<SessionEnding>() : nullptr;
        const auto reason = ending ? ending->closeReason() : std::nullopt;
        if (reason) channel->close(closeReason::code(*reason), std::string(closeReason::rawValue(*reason)));
        else channel->cancel(false);
    }
    // onClose receives the fault unchanged; an empty optional stands for a stop.
    notify([fault = std::move(fault)](const Callbacks& cb) { if (cb.onClose) cb.onClose(fault); });
}

void AidraTunnel::closeGracefully(std::optional<TunnelFault> fault, Seconds linger) {
    std::uint64_t generation;
    std::shared_ptr<SealedChannel> channel;
    {
        std::lock_guard lk(lock_);
        // Only the first graceful close proceeds. gracefulClosing_ is not reset by close, so later
        // requests and requests after a close are ignored.
        if (gracefulClosing_ || state_ == State::closed) return;
        gracefulClosing_ = true;
        // The generation is captured so that deferredClose can tell whether the tunnel has moved
        // on since this request.
        generation = generation_;
        channel = channel_;
    }
    keepAliveClock_->stop();
    // The first of the two closes: the queued frames are written, or the linger passed.
    auto drained = [weak = weak_from_this(), generation, fault] {
        if (auto self = weak.lock()) self->deferredClose(generation, fault);
    };
    // Without a channel there is nothing to drain, so the drained path is posted at once on the
    // callback executor.
    if (channel) channel->stopAccepting(drained);
    else callbackExecutor_->post(drained);
    // This one keeps the tunnel alive until it runs, and lets go of it then.
    linger_.replace(executor_->postAfter(toDuration(clampedLinger(linger)),
                                         [self = shared_from_this(), generation, fault]() mutable {
                                             std::exchange(self, nullptr)->deferredClose(generation, fault);
                                         }));
}

void AidraTunnel::deferredClose(std::uint64_t generation, const std::optional<TunnelFault>& fault) {
    {
        std::lock_guard lk(lock_);
        // Returns without closing if generation_ changed after closeGracefully captured it, or if
        // no graceful close is under way.
        if (generation_ != generation || !gracefulClosing_) return;
    }
    close(fault);
}

// ---- Loss and reconnection ----

void AidraTunnel::handleDisconnect(std::optional<TunnelFault> fault, std::optional<std::uint64_t> generation) {
    std::shared_ptr<SealedChannel> channel;
    bool reconnecting = false;
    long attempt = 0;
    {
        std::lock_guard lk(lock_);
        // A late report of a connection that is no longer current must not end the newer one.
        if (generation && *generation != generation_) return;
        // While connecting a reconnection is already in progress, and when closed the end was
        // already reported, so a second loss is ignored.
        if (state_ == State::connecting || state_ == State::closed) return;
        // Reconnects only with a retry scheduler and an interrupted verdict. For example, a
        // networkLost ending reconnects, while no fault, which is deliberate, closes the tunnel.
        if (retryScheduler_ && ReconnectDecision::intent(fault) == CloseIntent::interrupted) {
            reconnecting = true;
            ++attempt_;
            state_ = State::connecting;
            sessionInfo_.reset();
            // Consent returns to pending, so gated media sends throw consentPending until the new
            // connection updates consent_.
            consent_ = Consent::pending;
        } else {
            state_ = State::closed;
        }
        keypair_.reset();
        attempt = attempt_;
        channel = std::exchange(channel_, nullptr);
    }
    // Out of the lock, like every other call out of the tunnel. A reconnection cannot start
    // the clock meanwhile: it is scheduled only below.
    keepAliveClock_->stop();
    // Passes true to cancel only when a fault caused the loss.
    if (channel) channel->cancel(fault.has_value());
    if (!reconnecting) {
        notify([fault = std::move(fault)](const Callbacks& cb) { if (cb.onClose) cb.onClose(fault); });
        return;
    }
    // With the standard host backoff, attempt 3 has a base of 1 × 2² = 4 s, which half jitter
    // turns into a delay in [2, 4] s.
    const Seconds delay = backoff_.delay(attempt);
    notify([fault = std::move(fault), delay](const Callbacks& cb) {
        if (cb.onDisconnected) cb.onDisconnected(fault, delay);
    });
    // Holds only a weak reference, so a tunnel released during the delay is not kept alive for the
    // attempt.
    retryScheduler_->schedule(toDuration(delay), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->reconnect();
    });
}

void AidraTunnel::reconnect() {
    // A close or a newer state since scheduling makes this a no-op.
    if (state() != State::connecting) return;
    std::optional<TunnelFault> failure;
    try {
        // On success the function returns here without notifying anyone.
        openTransport(true);
        return;
    } catch (const ProtoJSONError& e) {
        // A JSON error keeps its own fault type; any other std::exception becomes Other with its
        // what() text.
        failure = e;
    } catch (const std::exception& e) {
        failure = TunnelFault::Other{e.what()};
    }
    {
        std::lock_guard lk(lock_);
        if (state_ == State::closed) return;  // closed meanwhile: that close reported the end
        // A failed reopen ends the tunnel: no further attempt is scheduled, and onClose reports
        // the failure.
        state_ = State::closed;
        reconnectPending_ = false;
        keypair_.reset();
    }
    notify([failure = std::move(failure)](const Callbacks& cb) { if (cb.onClose) cb.onClose(failure); });
}

}  // namespace aidra
