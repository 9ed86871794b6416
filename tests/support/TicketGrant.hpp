#pragma once
// Test support: a viewer session's grant as the development service would answer it, from its
// ticket book, on a worker.
#include <optional>
#include <string>

#include "console/service/APIError.hpp"
#include "console/viewer/GrantRequest.hpp"
#include "core/proto/Base64URL.hpp"
#include "devservice/DevService.hpp"

namespace aidra::testing {

// The ticket is asked for the console's key with `forced` and `reason`; a host that matches
// nothing answers as the service does (host offline).
inline GrantFunction ticketGrant(devservice::DevService& svc, ExecutorRef worker, devservice::HostQuery query,
                                 bool forced = false, std::optional<std::string> reason = std::nullopt,
                                 std::string operatorName = "Claire Technicienne") {
    return grantOnWorker(std::move(worker), [&svc, query, forced, reason, operatorName](const std::string& key) {
        devservice::ViewerTicketRequest request{key, operatorName, forced, reason, std::nullopt};
        const auto ticket = svc.tickets().issue(query, request);
        if (!ticket) throw APIError(APIError::Kind::notFound, 404, "host_offline", "Poste hors ligne.");
        SessionGrant g;
        g.sessionID = ticket->sessionID;
        g.ticket = ticket->ticket;
        g.agentPublicKey = Base64URL::decode(ticket->hostPubkey).value_or(Bytes{});
        g.expiresIn = std::chrono::seconds(ticket->expiresIn);
        g.forced = forced;
        return g;
    });
}

}  // namespace aidra::testing
