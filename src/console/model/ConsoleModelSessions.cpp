// The registry of open sessions.
#include "console/model/ConsoleModel.hpp"

#include "console/hosts/SessionCode.hpp"
#include "console/model/ConsoleModelParts.hpp"
#include "core/text/RelayText.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

namespace {

// Length limits passed to RelayText::clean for the organization and client names in SessionSetup.
constexpr std::size_t organizationNameLimit = 120;
constexpr std::size_t clientNameLimit = 96;

}  // namespace

std::optional<std::string> ConsoleModel::openSession(const HostSummary& host) {
    // Offline hosts get no session and the caller receives nullopt.
    if (!host.online) return std::nullopt;
    // A running session for the same host is reused and its id returned. Ended sessions stay
    // registered until closed, so they do not block a new one.
    for (const auto& [id, session] : sessions_) {
        if (session->kind().hostID() == host.id && !session->isEnded()) return id;
    }
    return makeSession(SessionKind::enrolled(host.id, false), host.name,
                       grantFunction([client = api_, hostID = host.id](const std::string& publicKey) {
                           return client->requestSession(hostID, publicKey);
                       }));
}

std::optional<std::string> ConsoleModel::openForcedSession(const HostSummary& host, std::string_view reason) {
    // Unlike openSession, this needs forceAllowed and a reason that RelayText::reason accepts, and
    // it never reuses an existing session.
    if (!host.online || !host.forceAllowed) return std::nullopt;
    auto cleaned = RelayText::reason(reason);
    if (!cleaned) return std::nullopt;
    return makeSession(SessionKind::enrolled(host.id, true), host.name,
                       grantFunction([client = api_, hostID = host.id, reason = std::move(*cleaned)](
                                         const std::string& publicKey) {
                           return client->requestForcedSession(hostID, publicKey, reason);
                       }));
}

std::optional<std::string> ConsoleModel::openCodeSession(std::string_view code) {
    // Codes that SessionCode::accepted rejects open nothing.
    auto digits = SessionCode::accepted(code);
    if (!digits) return std::nullopt;
    return makeSession(SessionKind::code(), tr("Séance par code"),
                       grantFunction([client = api_, digits = *digits](const std::string& publicKey) {
                           return client->claimSession(digits, publicKey);
                       }));
}

GrantFunction ConsoleModel::grantFunction(std::function<SessionGrant(const std::string& publicKey)> request) const {
    // Answered whether or not the model is still there: the session waits for it.
    return [io = io_, main = main_, request = std::move(request)](std::string publicKey, GrantAnswer answer) {
        std::function<void(ServiceResult<SessionGrant>)> reply = [main, answer](ServiceResult<SessionGrant> result) {
            main->post([answer, result] { answer(result); });
        };
        ServiceCall::run(*io, [request, publicKey = std::move(publicKey)] { return request(publicKey); }, std::move(reply));
    };
}

std::string ConsoleModel::makeSession(const SessionKind& kind, std::string title, GrantFunction obtainGrant) {
    Batch batch(*this);
    SessionSetup setup{
        .id = randomUUID(),
        .kind = kind,
        .title = std::move(title),
        .organizationName = std::nullopt,
        .clientName = std::nullopt,
        .forced = kind.isForced(),
        .endpoint = endpoint_,
        .pins = pins_,
        .obtainGrant = std::move(obtainGrant),
    };
    // The organization name comes from the account's tenant only when both are present.
    if (account_ && account_->tenantName) {
        setup.organizationName = RelayText::clean(*account_->tenantName, organizationNameLimit);
    }
    // Only host-bound kinds look up a client name. A host missing from the current list leaves it
    // unset; a host with no workspace gets the translated common-fleet name.
    if (const auto hostID = kind.hostID()) {
        for (const auto& host : hosts_) {
            if (host.id != *hostID) continue;
            setup.clientName = RelayText::clean(host.workspaceName ? *host.workspaceName : tr("Parc commun"),
                                                clientNameLimit);
            break;
        }
    }
    // Copied before setup is moved into the factory.
    const std::string id = setup.id;
    auto session = makeSession_(std::move(setup));
    // Registered before the ended callback and start, so an end reported during start finds the
    // session in the registry.
    sessions_[id] = session;
    dirty_ = true;
    // The weak life pointer keeps a session that outlives the model from calling into it.
    session->setOnEnded([this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock()) sessionEnded();
    });
    session->setQuality(QualityMode::automatic);
    // No window is in front yet.
    session->setBackground(true);
    session->start();
    return id;
}

std::shared_ptr<RegisteredSession> ConsoleModel::sessionController(const std::string& id) const {
    const auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
}

void ConsoleModel::closeSession(const std::string& sessionID) {
    // erase below may destroy the string that sessionID refers to.
    const std::string id = sessionID;  // the caller's text may be a key of the registry
    const auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    Batch batch(*this);
    // Kept alive until stop returns: it may report its end from inside.
    const auto session = it->second;
    session->stop();
    sessions_.erase(id);
    dirty_ = true;
}

void ConsoleModel::closeAllSessions() {
    // Iterates over a copy so that changes to the registry during stop cannot break the loop.
    // Entries stay registered, and callers clear sessions_ afterwards.
    const auto sessions = sessions_;
    for (const auto& [id, session] : sessions) session->stop();
}

void ConsoleModel::sessionEnded() {
    Batch batch(*this);
    // The revision changes even though the registry does not, so views notice that a session
    // ended.
    ++sessionRevision_;
    dirty_ = true;
    // Refreshes the list after a delay so the host's state after the session is shown.
    delayedRefresh();
}

void ConsoleModel::delayedRefresh() {
    // Not kept: nothing cancels it, and the refresh does nothing unless signed in.
    main_->postAfter(delayedRefreshDelay, [this, life = std::weak_ptr<Life>(life_)] {
        if (life.lock()) refreshHosts();
    });
}

}  // namespace aidra
