/*
 * Builds the session and runs its start, grant and stop paths, with every ending passing through
 * finish. start and stop only post work to the session's executor. doStart makes a key pair and
 * calls the grant function, whose answer is taken once and brought back to the executor as
 * grantAnswered. grantReceived then derives the keys, reports the fingerprint words and opens the
 * sealed channel under a pairing deadline. Grant failure, pairing timeout, operator stop,
 * transport close and closeWith all end in finish, which acts only for the first ending. Handlers
 * and media sinks are immutable snapshots swapped under ownerLock_, so each posted observer call
 * uses the handlers of the moment it was posted.
 */
#include "console/viewer/ViewerSession.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "aidra/BuildConfig.hpp"
#include "core/crypto/SessionKeys.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/session/CloseReason.hpp"

namespace aidra {

namespace {

// Works for any type that tests as bool, such as function objects and shared pointers. An empty
// one throws invalid_argument naming the service; any other is returned unchanged, so the check
// can sit inside a member initializer.
template <class T>
T required(T value, const char* what) {
    if (!value) throw std::invalid_argument(std::string("ViewerSession: no ") + what);
    return value;
}

// The WebSocket normal-closure status, sent when the technician stops a connected session.
constexpr CloseCode kNormalClosure = 1000;

}  // namespace

std::string ViewerSession::queueLabel() { return std::string(build::kAppIdentifierPrefix) + ".aidra.console.session"; }

std::shared_ptr<ViewerSession> ViewerSession::make(SessionKind kind, ServerEndpoint endpoint, Services services) {
    // Token is private, so make is the only way in. The session must live in a shared_ptr because
    // post, weakly and the grant answer rely on shared_from_this and weak_from_this.
    return std::make_shared<ViewerSession>(Token{}, std::move(kind), std::move(endpoint), std::move(services));
}

// Members initialize in declaration order, so the exception names the first missing service in
// this list. pins may be null, and limits are taken as given.
ViewerSession::ViewerSession(Token, SessionKind kind, ServerEndpoint endpoint, Services s)
    : kind_(std::move(kind)),
      endpoint_(std::move(endpoint)),
      pins_(std::move(s.pins)),
      obtainGrant_(required(std::move(s.obtainGrant), "grant function")),
      makeTransport_(required(std::move(s.makeTransport), "transport factory")),
      pingClock_(required(std::move(s.pingClock), "ping clock")),
      statsClock_(required(std::move(s.statsClock), "statistics clock")),
      executor_(required(std::move(s.executor), "executor")),
      callbacks_(required(std::move(s.callbacks), "callback executor")),
      limits_(s.limits),
      // Echo numbers from 0; pings 120 s old or older no longer count.
      pings_(std::make_shared<PingBook>(PingPolicy{0, 0, std::chrono::seconds(120)})),
      handlers_(std::make_shared<const ViewerHandlers>()),
      media_(std::make_shared<const ViewerMediaSinks>()) {}

ViewerSession::~ViewerSession() {
    // The last owner may let go on any thread: nothing here waits or calls an observer.
    pingClock_->stop();
    statsClock_->stop();
    if (pairingTimer_) pairingTimer_->cancel();
    if (clipboardTimer_) clipboardTimer_->cancel();
    if (channel_) channel_->cancel(false);
}

void ViewerSession::setHandlers(ViewerHandlers handlers) {
    // The snapshot is built outside the lock, so only the pointer swap is guarded. Observer calls
    // already posted keep the old snapshot alive.
    auto snapshot = std::make_shared<const ViewerHandlers>(std::move(handlers));
    std::lock_guard lk(ownerLock_);
    handlers_ = std::move(snapshot);
}

void ViewerSession::setMediaSinks(ViewerMediaSinks sinks) {
    auto snapshot = std::make_shared<const ViewerMediaSinks>(std::move(sinks));
    std::lock_guard lk(ownerLock_);
    media_ = std::move(snapshot);
}

// Returns the snapshot itself so a sink can be called without holding the lock. After finish this
// is the fresh default set.
std::shared_ptr<const ViewerMediaSinks> ViewerSession::mediaSinks() const {
    std::lock_guard lk(ownerLock_);
    return media_;
}

void ViewerSession::log(std::string line) {
    notify([line = std::move(line)](const ViewerHandlers& h) {
        if (h.log) h.log(line);
    });
}

// phase_ is stored first, so the observer's copy and later ended() or live() checks all see the
// new phase.
void ViewerSession::setPhase(SessionPhase phase) {
    phase_ = std::move(phase);
    notify([phase = phase_](const ViewerHandlers& h) {
        if (h.phase) h.phase(phase);
    });
}

// ---- Start and grant ----

void ViewerSession::start() {
    post([](ViewerSession& s) { s.doStart(); });
}

void ViewerSession::doStart() {
    // A second start, or a start after stop, finds a phase other than idle and does nothing: one
    // object serves one attempt.
    if (phase_.kind() != SessionPhase::Case::idle) return;
    setPhase(SessionPhase::requesting());
    Keypair keypair;
    std::string publicKey = keypair.publicKeyBase64URL();
    // The request holds the session and the key pair until it answers, once, from any thread.
    auto answered = std::make_shared<std::atomic_flag>();
    GrantAnswer answer = [self = shared_from_this(), keypair, answered](ServiceResult<SessionGrant> result) {
        // The first answer wins. A later one is dropped, including a late answer after the catch
        // below already answered with the thrown error.
        if (answered->test_and_set()) return;
        // The key pair travels in the posted work so that the keys are derived on the executor,
        // where session state may be touched.
        self->executor_->post([self, keypair, result = std::move(result)] { self->grantAnswered(result, keypair); });
    };
    try {
        obtainGrant_(std::move(publicKey), answer);
    } catch (...) {
        // A grant function that throws at once still ends through grantFailed, as a failure
        // answer.
        answer(ServiceFailure::from(std::current_exception()));
    }
}

void ViewerSession::grantAnswered(const ServiceResult<SessionGrant>& result, const Keypair& keypair) {
    if (result.ok()) grantReceived(result.value(), keypair);
    else grantFailed(result.failure());
}

void ViewerSession::grantReceived(const SessionGrant& grant, const Keypair& keypair) {
    // An answer that arrives after the phase moved on, for instance after the session ended, is
    // ignored.
    if (phase_.kind() != SessionPhase::Case::requesting) return;
    // A stop during the request only set the flag, so the session ends here with the same ending
    // as a stop from idle.
    if (closingByOperator_) return finish(ViewerEnding::operatorClosed(true));
    grant_ = grant;
    try {
        keys_ = SessionKeys::deriveForSession(keypair, grant.agentPublicKey, grant.sessionID);
    } catch (const std::exception&) {
        return finish(ViewerEnding::protocolViolation(tr("clé publique de l’agent refusée"), true));
    }
    const auto words = keys_->fingerprintWords();
    // The words are copied into a vector owned by the posted call, because the observer runs later
    // on the callback executor.
    notify([words = std::vector<std::string>(words.begin(), words.end())](const ViewerHandlers& h) {
        if (h.fingerprint) h.fingerprint(words);
    });
    const auto url = endpoint_.viewerURL(grant.ticket);
    if (!url) return finish(ViewerEnding::claimRefused());
    setPhase(SessionPhase::connecting());
    openChannel(*url);
}

void ViewerSession::openChannel(const std::string& url) {
    std::shared_ptr<TunnelTransport> transport;
    try {
        transport = makeTransport_(url);
    } catch (...) {
        // Whatever it says may hold the address, and so the ticket: it is not kept.
    }
    // A factory that throws or returns no transport ends the session as a refused claim, just like
    // a missing URL.
    if (!transport) return finish(ViewerEnding::claimRefused());
    SealedChannel::Configuration c;
    c.transport = std::move(transport);
    c.sealing = Direction::viewerToAgent;
    c.executor = executor_;
    // The executor also serves as the channel's clock.
    c.clock = executor_;
    c.pings = pings_;
    c.exactPingLength = true;
    c.limits = limits_;
    channel_ = SealedChannel::make(std::move(c), channelEvents());
    channel_->start();
    // The deadline holds the session weakly. handlePeer cancels it once the announcement arrives.
    pairingTimer_ = executor_->postAfter(pairingDeadline, weakly([](ViewerSession& s) { s.pairingTimedOut(); }));
}

void ViewerSession::grantFailed(const ServiceFailure& failure) {
    if (ended()) return;
    // A stop during the request ends as operator closed rather than as a request failure.
    if (closingByOperator_) return finish(ViewerEnding::operatorClosed(true));
    finish(ViewerEnding::requestFailed(failure.exception()));
}

void ViewerSession::pairingTimedOut() {
    // If the announcement already came, a timer that fires anyway has nothing to do.
    if (peerSeen_ || ended()) return;
    if (channel_) channel_->cancel(false);
    channel_.reset();
    finish(ViewerEnding::pairingTimeout());
}

// ---- Stop and endings ----

void ViewerSession::stop() {
    post([](ViewerSession& s) { s.doStop(); });
}

void ViewerSession::doStop() {
    if (ended()) return;
    // The flag is set before the switch, so a grant answer or transport close that comes later
    // also ends as operator closed.
    closingByOperator_ = true;
    switch (phase_.kind()) {
        case SessionPhase::Case::requesting: return;  // the grant's answer ends it
        case SessionPhase::Case::idle: return finish(ViewerEnding::operatorClosed(true));
        default: break;
    }
    // The key-ups are accepted before the close, whose frame leaves after them.
    releasePressedKeys();
    // The pointer is dropped right after the close, so finish does not cancel the channel again.
    if (channel_) channel_->close(kNormalClosure, std::nullopt);
    channel_.reset();
    finish(ViewerEnding::operatorClosed(!live()));
}

void ViewerSession::transportClosed(std::optional<int> code, std::optional<std::string> reason) {
    if (ended()) return;
    if (closingByOperator_) return finish(ViewerEnding::operatorClosed(!live()));
    // With a close code, or once the announcement was seen, the close is explained from its code
    // and reason. A bare drop before any announcement reads as the relay refusing the claim.
    if (peerSeen_ || code)
        return finish(ViewerEnding::fromClose(code, std::move(reason), kind_, !live(), announcementSeen_));
    finish(ViewerEnding::claimRefused());
}

void ViewerSession::closeWith(ViewerEnding ending, CloseCode code) {
    if (ended()) return;
    if (channel_) {
        std::optional<std::string> reason;
        // Only a code known to closeReason gets its raw text as the reason; any other code closes
        // with no reason.
        if (const auto known = closeReason::fromCode(code)) reason = std::string(closeReason::rawValue(*known));
        channel_->close(code, std::move(reason));
        channel_.reset();
    }
    finish(std::move(ending));
}

void ViewerSession::finish(ViewerEnding ending) {
    if (ended()) return;  // the first ending wins
    // Everything tied to this attempt is torn down before the phase changes: pending paste,
    // pairing timer, clocks, channel, keys, uncertain clipboard digests and held keys.
    cancelPendingPaste(std::nullopt);
    if (pairingTimer_) pairingTimer_->cancel();
    pairingTimer_.reset();
    pingClock_->stop();
    statsClock_->stop();
    if (channel_) channel_->cancel(false);
    channel_.reset();
    keys_.reset();
    uncertainClipboardDigests_.clear();
    pressedKeys_.clear();
    std::shared_ptr<const ViewerMediaSinks> sinks;
    {
        // No late frame can reach the decoder once the media has finished.
        std::lock_guard lk(ownerLock_);
        sinks = std::exchange(media_, std::make_shared<const ViewerMediaSinks>());
    }
    // finished runs once, outside the lock. Later mediaSinks() calls return the fresh default set
    // instead.
    if (sinks->finished) sinks->finished();
    // Collaboration is withdrawn explicitly, so the interface stops offering it once the session
    // ends.
    peerSupportsCollaboration_ = false;
    notify([](const ViewerHandlers& h) {
        if (h.collaborationAvailable) h.collaborationAvailable(false);
    });
    // The message is copied before ending moves into the phase, and it is logged after the phase
    // observer was posted.
    std::string message = ending.message;
    setPhase(SessionPhase::ended(std::move(ending)));
    log(std::move(message));
}

}  // namespace aidra
