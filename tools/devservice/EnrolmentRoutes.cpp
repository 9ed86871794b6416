/*
 * Adds the host's enrolment complete and withdraw routes to every DevService through a static
 * module. The module's installer makes an EnrolmentRoutes and files it in a registry keyed by the
 * service, where of() finds it. Both handlers share one State under a mutex. They count calls, may
 * answer with an injected fault, check the Ed25519 signature of the enrolment transcript, and
 * record or withdraw accepted enrolments, adding and removing hosts through the same service's
 * ApiService.
 */
#include "devservice/EnrolmentRoutes.hpp"

#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostWire.hpp"
#include "core/identity/EnrolmentMessages.hpp"
#include "devservice/ApiService.hpp"

namespace aidra::devservice {

struct EnrolmentRoutes::State {
    DevService& service;
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex;
    std::map<std::string, Fault> faults;
    std::vector<Accepted> accepted;
    bool forceAllowedByService = true;
    int completions = 0;
    int withdrawals = 0;

    explicit State(DevService& s) : service(s) {}

    // A fault is answered before the body is even decoded. A positive times counts down and
    // removes the fault at zero, while -1 or 0 keep it until cleared; for example, times 2 answers
    // two calls and the real handler runs on the third.
    std::optional<Response> fault(const std::string& call) {
        auto it = faults.find(call);
        if (it == faults.end()) return std::nullopt;
        // 11 is Beast's encoding of HTTP/1.1.
        Response r{static_cast<http::status>(it->second.status), 11};
        r.set(http::field::content_type, "application/json");
        r.body() = it->second.body;
        r.prepare_payload();
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return r;
    }
};

namespace {

std::mutex registryMutex;
// Holding a shared_ptr for each service keeps its EnrolmentRoutes alive after the installer
// returns; of() looks it up by the service's address.
std::map<DevService*, std::shared_ptr<EnrolmentRoutes>>& registry() {
    static std::map<DevService*, std::shared_ptr<EnrolmentRoutes>> r;
    return r;
}

const DevServiceModule enrolmentModule("enrolment", [](DevService& service) {
    // The route handlers capture only the shared State, so they keep working whatever becomes of
    // this EnrolmentRoutes object.
    auto routes = std::make_shared<EnrolmentRoutes>(service);
    std::lock_guard lock(registryMutex);
    registry()[&service] = routes;
});

template <class T>
std::optional<T> decoded(const RouteContext& c) {
    try {
        // A ProtoJSON decoding failure becomes nullopt, which both handlers answer with 400
        // invalid_body.
        return ProtoJSON::decode<T>(bytesOf(c.request.body()));
    } catch (const ProtoJSONError&) {
        return std::nullopt;
    }
}

// The enrolment transcript's signature, checked with the same constants as the host.
bool signatureHolds(const EnrolmentCompletion& m) {
    // Any exception from decoding the fields or building the transcript counts as a failed check,
    // so malformed fields get 400 bad_signature rather than the router's 500.
    try {
        const Bytes identity = HostWire::decodeField(m.identity, HostWire::identityLength, "identity");
        const Bytes sig = HostWire::decodeField(m.sig, HostWire::signatureLength, "sig");
        // The transcript covers the code's digest, the identity, the session id, the force flag
        // and the name, so changing any of them after signing makes verification fail.
        const Bytes transcript = HostWire::enrolmentTranscript(
            HostWire::codeDigest(m.code), identity, HostWire::uuidField(m.sessionID, "session_id"), m.forceAllowed, m.name);
        return Ed25519::verify(identity, transcript, sig);
    } catch (...) {
        return false;
    }
}

}  // namespace

EnrolmentRoutes::EnrolmentRoutes(DevService& service) : state_(std::make_shared<State>(service)) {
    auto state = state_;
    service.router().add(http::verb::post, "/api/enrolment/complete", [state](const RouteContext& c) -> Response {
        std::lock_guard lock(state->mutex);
        // Counted before the fault check, so faulted calls are counted too.
        ++state->completions;
        if (auto r = state->fault("complete")) return *r;
        auto m = decoded<EnrolmentCompletion>(c);
        // The name must be 1 to 64 bytes long; size() counts bytes, not characters.
        if (!m || m->name.empty() || m->name.size() > 64) return Router::error(http::status::bad_request, "invalid_body");
        if (!signatureHolds(*m)) return Router::error(http::status::bad_request, "bad_signature");
        auto api = ApiService::of(state->service);
        auto enrolment = api->enrolmentByCode(m->code);
        // Any code already in accepted is refused, even one since withdrawn, so each code can
        // succeed only once.
        const bool used = std::any_of(state->accepted.begin(), state->accepted.end(),
                                      [&](const Accepted& a) { return a.code == m->code; });
        // The host must be the relay connection that announced this code.
        HostQuery query;
        query.enrolmentCode = m->code;
        query.sessionID = m->sessionID;
        // findHost must match both the code and the session id, so a valid signature carrying
        // another connection's session id finds no host.
        auto presence = state->service.tickets().findHost(query);
        if (!enrolment || used || !presence) return Router::error(http::status::not_found, "unknown_enrolment");
        // A forced session needs both the host's request and the service's setting; the answer and
        // the stored host carry the combined value.
        const bool force = m->forceAllowed && state->forceAllowedByService;
        ApiService::Host host;
        host.name = m->name;
        host.forceAllowed = force;
        host.workspaceID = enrolment->workspaceID;
        host.identity = m->identity;
        const std::string hostID = api->addHost(host);
        // Closing the enrolment in ApiService after adding the host means a later enrolmentByCode
        // lookup for this code may no longer succeed.
        api->closeEnrolment(m->code);
        state->accepted.push_back({hostID, m->code, m->identity, m->sessionID, m->name, force, false});
        return Router::json(http::status::created, {{"host_id", hostID},
                                                    {"tenant_id", "demo-tenant"},
                                                    {"tenant_name", ApiService::kCompanyName},
                                                    {"force_allowed", force}});
    });
    service.router().add(http::verb::post, "/api/enrolment/withdraw", [state](const RouteContext& c) -> Response {
        std::lock_guard lock(state->mutex);
        ++state->withdrawals;
        if (auto r = state->fault("withdraw")) return *r;
        auto m = decoded<EnrolmentWithdrawal>(c);
        if (!m) return Router::error(http::status::bad_request, "invalid_body");
        // The completion is rebuilt from the withdrawal's fields, so the withdrawal must carry
        // exactly the values and signature that were accepted.
        const EnrolmentCompletion completion{m->code, m->identity, m->sessionID, m->name, m->forceAllowed, m->sig};
        if (!signatureHolds(completion)) return Router::error(http::status::bad_request, "bad_signature");
        for (auto& a : state->accepted) {
            // All four fields must match an entry that is not yet withdrawn, so withdrawing the
            // same host a second time gets 404 unknown_host.
            if (a.hostID == m->hostID && a.code == m->code && a.identity == m->identity && a.sessionID == m->sessionID &&
                !a.withdrawn) {
                a.withdrawn = true;
                ApiService::of(state->service)->removeHost(a.hostID);
                return Router::empty(http::status::no_content);
            }
        }
        return Router::error(http::status::not_found, "unknown_host");
    });
}

std::shared_ptr<EnrolmentRoutes> EnrolmentRoutes::of(DevService& service) {
    std::lock_guard lock(registryMutex);
    // at() throws std::out_of_range for a service whose installer has not run.
    return registry().at(&service);
}

void EnrolmentRoutes::inject(const std::string& call, Fault fault) {
    std::lock_guard lock(state_->mutex);
    // Replaces any fault already set for that call, including its remaining count.
    state_->faults[call] = std::move(fault);
}

void EnrolmentRoutes::clearFaults() {
    std::lock_guard lock(state_->mutex);
    state_->faults.clear();
}

void EnrolmentRoutes::setForceAllowedByService(bool allowed) {
    std::lock_guard lock(state_->mutex);
    state_->forceAllowedByService = allowed;
}

std::vector<EnrolmentRoutes::Accepted> EnrolmentRoutes::accepted() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

int EnrolmentRoutes::completionCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->completions;
}

int EnrolmentRoutes::withdrawalCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->withdrawals;
}

}  // namespace aidra::devservice
