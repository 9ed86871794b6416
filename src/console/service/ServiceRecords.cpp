/*
 * Converts the service's decoded answers into the console's records. Identifiers go through
 * lowercaseUUID, free text through RelayText::sanitize with a limit per field, and dates through
 * RelayDate::parse. The conversions fail in three ways. The account conversions never fail.
 * HostSummary::from gives none for a host with an unreadable id. The session grant and enrolment
 * conversions throw APIError. The helpers in the anonymous namespace make the login account and
 * the "me" account share their common fields.
 */
#include "console/service/ServiceRecords.hpp"

#include "console/service/APIError.hpp"
#include "core/text/RelayText.hpp"
#include "console/service/ServerEndpoint.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"

#include <algorithm>

namespace aidra {

namespace {

// Common part of both account conversions: the ids are copied unchanged and the text is cleaned. A
// display name that cleans to empty falls back to the cleaned e-mail.
OperatorAccount accountBase(const OperatorViewDTO& view) {
    OperatorAccount a;
    a.id = view.id;
    a.tenantID = view.tenantID;
    a.email = RelayText::sanitize(view.email, 254);
    a.displayName = RelayText::sanitize(view.displayName, 64);
    if (a.displayName.empty()) a.displayName = a.email;
    return a;
}

// Keeps absence apart from emptiness: a missing field stays none, while a present one is cleaned
// even when that leaves "".
std::optional<std::string> cleanedIfPresent(const std::optional<std::string>& text, std::size_t limit) {
    if (!text) return std::nullopt;
    return RelayText::sanitize(*text, limit);
}

}  // namespace

OperatorAccount OperatorAccount::fromLogin(const OperatorViewDTO& dto) { return accountBase(dto); }

// Starts from the same base as fromLogin, then adds the fields that only the "me" answer carries.
OperatorAccount OperatorAccount::fromMe(const MeDTO& dto) {
    OperatorAccount a = accountBase(dto.operatorView);
    // A tenant name that cleans to empty is dropped, so tenantName stays none rather than holding
    // "".
    if (dto.tenant && dto.tenant->name) {
        std::string name = RelayText::sanitize(*dto.tenant->name, 64);
        if (!name.empty()) a.tenantName = std::move(name);
    }
    a.totpEnabled = dto.totpEnabled;
    // Both flags are false when permissions are absent, and the role must equal "manager" exactly.
    a.isManager = dto.permissions && dto.permissions->role == "manager";
    a.canForce = dto.permissions && dto.permissions->canForce;
    return a;
}

// The id and any workspace id are checked before anything else. One malformed id rejects the whole
// host, so no partial record is built.
std::optional<HostSummary> HostSummary::from(const HostDTO& dto) {
    auto id = lowercaseUUID(dto.id);
    if (!id) return std::nullopt;
    std::optional<std::string> workspaceID;
    if (dto.workspaceID) {
        workspaceID = lowercaseUUID(*dto.workspaceID);
        if (!workspaceID) return std::nullopt;
    }
    HostSummary h;
    h.id = std::move(*id);
    h.name = RelayText::sanitize(dto.name, 64);
    // The localized placeholder replaces a name that cleans to empty, so the list never shows a
    // blank name.
    if (h.name.empty()) h.name = tr("Poste sans nom");
    h.platform = RelayText::sanitize(dto.platform, 32);
    h.agentVersion = RelayText::sanitize(dto.agentVersion, 32);
    // Absent booleans read as false here and below.
    h.online = dto.online.value_or(false);
    h.lastSeen = RelayDate::parse(dto.lastSeen);
    h.forceAllowed = dto.forceAllowed.value_or(false);
    h.enrolledAt = RelayDate::parse(dto.enrolledAt);
    h.workspaceID = std::move(workspaceID);
    h.workspaceName = cleanedIfPresent(dto.workspaceName, 96);
    h.groupName = cleanedIfPresent(dto.groupName, 64);
    if (dto.tags) {
        // Only the first 12 tags are kept, each cleaned to 24. For example, 15 tags sent keep
        // entries 0 to 11 and drop the last three.
        const std::size_t n = std::min<std::size_t>(dto.tags->size(), 12);
        for (std::size_t i = 0; i < n; ++i) h.tags.push_back(RelayText::sanitize((*dto.tags)[i], 24));
    }
    h.favorite = dto.favorite.value_or(false);
    return h;
}

// Checks the session id, then the ticket, then the key. The first failure throws its own message,
// and the later checks are not run.
SessionGrant SessionGrant::from(const SessionGrantDTO& dto) {
    auto sessionID = lowercaseUUID(dto.sessionID);
    if (!sessionID) throw APIError::malformed("identifiant de séance illisible");
    if (!ServerEndpoint::isValidTicket(dto.ticket)) throw APIError::malformed("ticket de séance illisible");
    auto key = Base64URL::decode(dto.agentPublicKey);
    // The key must decode from Base64URL to exactly 32 bytes; a failed decode and a wrong length
    // give the same error.
    if (!key || key->size() != 32) throw APIError::malformed("clé publique de l’agent illisible");
    // A missing lifetime becomes 0 seconds and a missing forced flag becomes false; the ticket is
    // kept exactly as received.
    return {std::move(*sessionID), dto.ticket, std::move(*key), dto.expiresIn.value_or(std::chrono::seconds(0)), dto.forced.value_or(false)};
}

EnrolmentTicket EnrolmentTicket::from(const EnrolmentDTO& dto) {
    // The message names the enrolment code rather than the check itself.
    if (!RelayText::isSixDigitCode(dto.code))
        throw APIError(APIError::Kind::malformedResponse, 0, std::nullopt, APIError::enrolmentCodeMessage());
    EnrolmentTicket t;
    // An enrolment id that is not a UUID leaves id as none instead of rejecting the ticket.
    if (dto.enrolmentID) t.id = lowercaseUUID(*dto.enrolmentID);
    t.code = dto.code;
    t.expiresAt = RelayDate::parse(dto.expiresAt);
    // A missing lifetime defaults to 600 seconds.
    t.expiresIn = dto.expiresIn.value_or(std::chrono::seconds(600));
    return t;
}

}  // namespace aidra
