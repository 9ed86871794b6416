#include "console/service/ServiceDTOs.hpp"

#include "core/crypto/Uuid.hpp"

namespace aidra {

namespace {

template <class T>
std::optional<T> lenient(const JSONReader& r, std::string_view key) {
    try {
        return r.getOptional<T>(key);
    } catch (const ProtoJSONError&) {
        return std::nullopt;
    }
}

const nlohmann::json& member(const JSONReader& r, std::string_view key) { return r.json().at(std::string(key)); }

// A nested record: required (absent or null fails) ...
template <class T>
T nested(const JSONReader& r, std::string_view key) {
    if (!r.contains(key)) throw ProtoJSONError(r.path(key), ProtoJSONError::Reason::missing);
    if (r.isNull(key)) throw ProtoJSONError(r.path(key), ProtoJSONError::Reason::null);
    return T::read(JSONReader(member(r, key), r.path(key)));
}

// ... or optional (absent or null gives none, anything but an object fails).
template <class T>
std::optional<T> nestedOptional(const JSONReader& r, std::string_view key) {
    if (!r.contains(key) || r.isNull(key)) return std::nullopt;
    return T::read(JSONReader(member(r, key), r.path(key)));
}

// A required array whose elements are all records of T.
template <class T>
std::vector<T> strictArray(const JSONReader& r, std::string_view key) {
    if (!r.contains(key)) throw ProtoJSONError(r.path(key), ProtoJSONError::Reason::missing);
    const auto& array = member(r, key);
    if (array.is_null()) throw ProtoJSONError(r.path(key), ProtoJSONError::Reason::null);
    if (!array.is_array()) throw ProtoJSONError(r.path(key), ProtoJSONError::Reason::mistyped);
    std::vector<T> out;
    std::size_t i = 0;
    for (const auto& element : array) out.push_back(T::read(JSONReader(element, r.path(key) + "[" + std::to_string(i++) + "]")));
    return out;
}

std::string uuidField(const JSONReader& r, std::string_view key) {
    std::string text = r.get<std::string>(key);
    if (!lowercaseUUID(text)) throw r.invalid(key, "UUID attendu");
    return text;
}

}  // namespace

OperatorViewDTO OperatorViewDTO::read(const JSONReader& r) {
    return {r.get<std::string>("id"), r.get<std::string>("tenant_id"), r.get<std::string>("email"),
            r.get<std::string>("display_name")};
}

LoginDTO LoginDTO::read(const JSONReader& r) {
    return {r.get<std::string>("status"), nestedOptional<OperatorViewDTO>(r, "operator"),
            r.getOptional<std::string>("challenge"), r.getOptional<std::int64_t>("expires_in")};
}

MeDTO::TenantDTO MeDTO::TenantDTO::read(const JSONReader& r) {
    return {r.getOptional<std::string>("id"), r.getOptional<std::string>("name")};
}

MeDTO::PermissionsDTO MeDTO::PermissionsDTO::read(const JSONReader& r) {
    return {r.get<std::string>("role"), r.get<bool>("can_force")};
}

MeDTO MeDTO::read(const JSONReader& r) {
    MeDTO dto;
    dto.operatorView = nested<OperatorViewDTO>(r, "operator");
    dto.tenant = nestedOptional<TenantDTO>(r, "tenant");
    dto.totpEnabled = r.getOptional<bool>("totp_enabled");
    dto.strongAuthenticationRequired = r.getOptional<bool>("strong_authentication_required");
    dto.permissions = nestedOptional<PermissionsDTO>(r, "permissions");
    return dto;
}

DesktopLogin readDesktopLogin(const JSONReader& r) {
    return {r.get<std::string>("request_id"), r.get<std::string>("secret"), r.get<std::string>("user_code"),
            r.get<std::int64_t>("expires_in")};
}

DesktopPollDTO DesktopPollDTO::read(const JSONReader& r) {
    return {r.get<std::string>("status"), r.getOptional<std::int64_t>("expires_in")};
}

HostDTO HostDTO::read(const JSONReader& r) {
    HostDTO dto;
    dto.id = r.get<std::string>("id");
    dto.name = lenient<std::string>(r, "name");
    dto.platform = lenient<std::string>(r, "platform");
    dto.agentVersion = lenient<std::string>(r, "agent_version");
    dto.online = lenient<bool>(r, "online");
    dto.lastSeen = lenient<std::string>(r, "last_seen");
    dto.forceAllowed = lenient<bool>(r, "force_allowed");
    dto.enrolledAt = lenient<std::string>(r, "enrolled_at");
    dto.workspaceID = r.getOptional<std::string>("workspace_id");
    dto.workspaceName = r.getOptional<std::string>("workspace_name");
    dto.groupName = lenient<std::string>(r, "group_name");
    dto.tags = lenient<std::vector<std::string>>(r, "tags");
    dto.favorite = lenient<bool>(r, "favorite");
    return dto;
}

HostsDTO HostsDTO::read(const JSONReader& r) {
    if (!r.contains("hosts")) throw ProtoJSONError(r.path("hosts"), ProtoJSONError::Reason::missing);
    const auto& array = member(r, "hosts");
    if (!array.is_array()) throw ProtoJSONError(r.path("hosts"), ProtoJSONError::Reason::mistyped);
    HostsDTO dto;
    std::size_t i = 0;
    for (const auto& element : array) {
        try {
            dto.hosts.push_back(HostDTO::read(JSONReader(element, "hosts[" + std::to_string(i) + "]")));
        } catch (const ProtoJSONError&) {
            // stepped over: the rest of the list is still shown
        }
        ++i;
    }
    return dto;
}

SessionGrantDTO SessionGrantDTO::read(const JSONReader& r) {
    return {r.get<std::string>("session_id"), r.get<std::string>("ticket"), r.get<std::string>("agent_pubkey"),
            r.getOptional<std::int64_t>("expires_in"), r.getOptional<bool>("forced")};
}

EnrolmentDTO EnrolmentDTO::read(const JSONReader& r) {
    return {r.getOptional<std::string>("enrolment_id"), r.get<std::string>("code"), r.getOptional<std::string>("expires_at"),
            r.getOptional<std::int64_t>("expires_in")};
}

WorkspaceDTO WorkspaceDTO::read(const JSONReader& r) { return {uuidField(r, "id"), r.get<std::string>("name")}; }

WorkspacesDTO WorkspacesDTO::read(const JSONReader& r) { return {strictArray<WorkspaceDTO>(r, "workspaces")}; }

CreatedWorkspaceDTO CreatedWorkspaceDTO::read(const JSONReader& r) { return {nested<WorkspaceDTO>(r, "workspace")}; }

WorkspaceAccessDTO WorkspaceAccessDTO::read(const JSONReader& r) {
    return {uuidField(r, "operator_id"), r.get<std::string>("display_name"), r.getOptional<std::string>("expires_at"),
            r.getOptional<std::string>("revoked_at")};
}

WorkspaceAccessListDTO WorkspaceAccessListDTO::read(const JSONReader& r) {
    return {strictArray<WorkspaceAccessDTO>(r, "access")};
}

OperatorSummaryDTO OperatorSummaryDTO::read(const JSONReader& r) {
    return {uuidField(r, "id"), r.get<std::string>("display_name"), r.get<std::string>("role"), r.get<std::string>("status")};
}

OperatorListDTO OperatorListDTO::read(const JSONReader& r) { return {strictArray<OperatorSummaryDTO>(r, "operators")}; }

}  // namespace aidra
