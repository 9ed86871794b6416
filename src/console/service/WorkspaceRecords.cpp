/*
 * Converts workspace, operator and delegation answers into records. Unlike host records, ids that
 * are not UUIDs are kept as sent rather than rejecting the record.
 */
#include "console/service/WorkspaceRecords.hpp"

#include "core/text/RelayText.hpp"
#include "console/service/ServiceDTOs.hpp"
#include "core/crypto/Uuid.hpp"

namespace aidra {

WorkspaceSummary WorkspaceSummary::from(const WorkspaceDTO& dto) {
    // value_or keeps the id as sent when it is not UUID text; only a valid UUID is lower-cased.
    return {lowercaseUUID(dto.id).value_or(dto.id), RelayText::sanitize(dto.name, 96)};
}

OperatorSummary OperatorSummary::from(const OperatorSummaryDTO& dto) {
    return {lowercaseUUID(dto.id).value_or(dto.id), RelayText::sanitize(dto.displayName, 96), dto.role, dto.status};
}

std::optional<WorkspaceAccess> WorkspaceAccess::from(const WorkspaceAccessDTO& dto) {
    const auto expiresAt = RelayDate::parse(dto.expiresAt);
    // A date that is absent is allowed, but one that is present and unreadable rejects the whole
    // delegation.
    if (dto.expiresAt && !expiresAt) return std::nullopt;
    const auto revokedAt = RelayDate::parse(dto.revokedAt);
    if (dto.revokedAt && !revokedAt) return std::nullopt;
    return WorkspaceAccess{lowercaseUUID(dto.operatorID).value_or(dto.operatorID), RelayText::sanitize(dto.displayName, 96),
                           expiresAt, revokedAt};
}

bool WorkspaceAccess::isActive(Date now) const {
    // A revocation wins over any expiry, even one still in the future.
    if (revokedAt) return false;
    // An expiry equal to now counts as ended.
    return !expiresAt || *expiresAt > now;
}

}  // namespace aidra
