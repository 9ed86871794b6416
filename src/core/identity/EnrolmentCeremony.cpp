/*
 * Enrols this host through a relay tunnel and the enrolment API. The tunnel's hello carries the
 * enrolment code, the displays and a public key. Tunnel callbacks, held through a weak pointer,
 * record the session id and fingerprint words under `lock_` and pass them on to `onSession`,
 * `onPaired` and `onClosed`. `confirm` needs a completed pairing. It prepares the enrolment, has
 * the service complete it, and stores it locally; if storing fails, it asks the service to
 * withdraw it. Finally it announces the identity over the tunnel and closes the tunnel.
 */
#include "core/identity/EnrolmentCeremony.hpp"

#include "core/identity/EnrolmentFailure.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/session/SessionEnding.hpp"

namespace aidra {

EnrolmentCeremony::EnrolmentCeremony(Configuration config)
    : identity_(std::move(config.identity)),
      api_(std::move(config.api)),
      code_(std::move(config.code)),
      hostName_(std::move(config.hostName)),
      forceAllowed_(config.forceAllowed) {
    HelloPayload hello;
    hello.agentVersion = "0.1.0";
    hello.displays = std::move(config.displays);
    hello.enrolmentCode = code_;

    AidraTunnel::Configuration t;
    t.url = std::move(config.relayURL);
    // Each hello gets a freshly generated keypair; its public key goes in the hello, and the keys
    // are returned with it.
    t.makeHello = [hello] {
        Keypair keys;
        HelloPayload h = hello;
        h.pubkey = keys.publicKeyBase64URL();
        return AidraTunnel::HelloPair{std::move(h), keys};
    };
    t.makeTransport = std::move(config.makeTransport);
    t.keepAliveInterval = AidraTunnel::defaultKeepAliveInterval;
    t.keepAliveClock = std::move(config.keepAliveClock);
    t.executor = std::move(config.executor);
    t.callbackExecutor = std::move(config.callbackExecutor);
    tunnel_ = AidraTunnel::make(std::move(t));
}

std::shared_ptr<EnrolmentCeremony> EnrolmentCeremony::make(Configuration config) {
    std::shared_ptr<EnrolmentCeremony> ceremony(new EnrolmentCeremony(std::move(config)));
    // Weak: once the ceremony is released, tunnel events do nothing.
    std::weak_ptr<EnrolmentCeremony> weak = ceremony;
    AidraTunnel::Callbacks callbacks;
    callbacks.onSession = [weak](const SessionPayload& p) {
        if (auto self = weak.lock()) self->sessionEvent(p);
    };
    callbacks.onPeer = [weak](const PeerPayload& p, const std::string& words) {
        if (auto self = weak.lock()) self->peerEvent(p, words);
    };
    callbacks.onClose = [weak](const std::optional<TunnelFault>& fault) {
        if (auto self = weak.lock()) self->closeEvent(fault);
    };
    ceremony->tunnel_->setCallbacks(std::move(callbacks));
    return ceremony;
}

void EnrolmentCeremony::start() {
    // Connects only from idle; a second `start` does nothing.
    if (tunnel_->state() == AidraTunnel::State::idle) tunnel_->connect();
}

void EnrolmentCeremony::refuse() { tunnel_->refuseConsent(); }

void EnrolmentCeremony::cancel() { tunnel_->close(SessionEnding::of(SessionEnding::Kind::closedByClient)); }

void EnrolmentCeremony::sessionEvent(const SessionPayload& payload) {
    {
        std::lock_guard guard(lock_);
        // Written under `lock_` because `confirm` and the getters read it from other threads. The
        // handler runs after the lock is released, so it may call the getters.
        sessionID_ = payload.sessionID;
    }
    if (onSession) onSession(payload);
}

void EnrolmentCeremony::peerEvent(const PeerPayload& payload, const std::string& words) {
    {
        std::lock_guard guard(lock_);
        // Pairing sets the words together with the session id; `confirm` needs both.
        fingerprint_ = words;
        sessionID_ = payload.sessionID;
    }
    if (onPaired) onPaired(words, payload.displayOperator());
}

void EnrolmentCeremony::closeEvent(const std::optional<TunnelFault>& fault) {
    if (onClosed) onClosed(fault);
}

EnrolmentRecord EnrolmentCeremony::confirm() {
    // A second confirmation waits for the first: it then finds the host
    // enrolled and stops before any call, so it can never withdraw the first
    // one's enrolment.
    std::lock_guard serial(confirmLock_);
    std::optional<std::string> sessionID;
    {
        std::lock_guard guard(lock_);
        if (!sessionID_ || !fingerprint_) throw EnrolmentFailure::sessionLost();
        sessionID = sessionID_;
    }
    // The order is fixed: prepare locally, complete with the service, then commit. The withdrawal
    // below reuses the exact completion that was sent.
    const PreparedEnrolment prepared = identity_->prepareEnrolment(code_, *sessionID, forceAllowed_, hostName_);
    const EnrolmentCompletion completion{code_, prepared.identity, *sessionID, prepared.name, prepared.forceAllowed,
                                         prepared.signature};
    const EnrolmentAcceptance acceptance = api_->complete(completion);

    EnrolmentRecord record;
    try {
        // Forced sessions need both the client's consent and the service's.
        record = identity_->commit(prepared, acceptance.hostID, acceptance.tenantID, acceptance.tenantName,
                                   prepared.forceAllowed && acceptance.forceAllowed);
    } catch (...) {
        // The service has accepted the host but nothing was stored. The withdrawal is attempted,
        // the tunnel is closed, and the store error, the withdrawal's outcome and any withdrawal
        // error all travel in the thrown failure.
        const auto storeError = std::current_exception();
        const EnrolmentWithdrawal withdrawal{acceptance.hostID, completion.code, completion.identity,
                                             completion.sessionID, completion.name, completion.forceAllowed,
                                             completion.sig};
        bool withdrawn = false;
        std::exception_ptr withdrawalError;
        try {
            api_->withdraw(withdrawal);
            withdrawn = true;
        } catch (...) {
            withdrawalError = std::current_exception();
        }
        tunnel_->close(SessionEnding::of(SessionEnding::Kind::closedByClient));
        throw EnrolmentFailure::pinnedButNotStored(acceptance.hostID, storeError, withdrawn, withdrawalError);
    }

    try {
        // A failed announcement does not undo the enrolment: the record is still returned, and the
        // error is kept and passed to `warn`.
        tunnel_->sendJSON(MsgType::hostIdentity, HostIdentityAnnouncement{record.hostID, record.pubkey});
        std::lock_guard guard(lock_);
        identityAnnounced_ = true;
    } catch (...) {
        const auto error = std::current_exception();
        {
            std::lock_guard guard(lock_);
            identityAnnouncementError_ = error;
        }
        if (warn)
            warn(tr("la clé d'identité n'a pas pu être transmise à la console : {0}", {EnrolmentFailure::describe(error)}));
    }
    // Closes gracefully, with up to two seconds to end, after the identity announcement.
    tunnel_->closeGracefully(SessionEnding::of(SessionEnding::Kind::closedByClient), Seconds(2));
    return record;
}

std::optional<std::string> EnrolmentCeremony::fingerprint() const {
    // The getters read under `lock_`, since tunnel callbacks write these fields from the callback
    // executor.
    std::lock_guard guard(lock_);
    return fingerprint_;
}

bool EnrolmentCeremony::identityAnnounced() const {
    std::lock_guard guard(lock_);
    return identityAnnounced_;
}

std::exception_ptr EnrolmentCeremony::identityAnnouncementError() const {
    std::lock_guard guard(lock_);
    return identityAnnouncementError_;
}

}  // namespace aidra
