/*
 * Reads each service answer into its DTO through JSONReader, with small helpers for the three
 * kinds of field. Strict fields use the reader's get and getOptional. Nested records and arrays go
 * through nested, nestedOptional and strictArray, which hand the child a reader carrying its path,
 * so a failure names a place such as "workspaces[2]". Lenient fields use field and work on raw
 * JSON without throwing. Every stated lifetime is clamped by serviceLifetime on the way in, and
 * HostDTO::tryRead is the one reader that skips bad input instead of failing the answer.
 */
#include "console/service/ServiceDTOs.hpp"

#include "console/service/RelayDate.hpp"
#include "core/crypto/Uuid.hpp"

#include <algorithm>

namespace aidra {

namespace {

// Lenient fields, read without throwing: absent, null or another JSON type give none.
const nlohmann::json* field(const nlohmann::json& object, std::string_view key) {
    // Treats JSON null like an absent key, so every lenient and optional reader below handles both
    // the same way.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
std::optional<std::string> lenientText(const nlohmann::json& object, std::string_view key) {
    const auto* v = field(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}
std::optional<bool> lenientFlag(const nlohmann::json& object, std::string_view key) {
    const auto* v = field(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}
std::optional<std::vector<std::string>> lenientTexts(const nlohmann::json& object, std::string_view key) {
    const auto* v = field(object, key);
    // One non-text element drops the whole list: ["a", 1] gives none rather than ["a"].
    if (!v || !v->is_array() || !std::all_of(v->begin(), v->end(), [](const nlohmann::json& e) { return e.is_string(); }))
        return std::nullopt;
    return v->get<std::vector<std::string>>();
}
// Optional text: absent or null gives none (outer), another type fails (none).
std::optional<std::optional<std::string>> optionalText(const nlohmann::json& object, std::string_view key) {
    // The two levels tell cases apart. An outer none means a wrong type, which fails the host; an
    // inner none means absent or null, which is accepted.
    const auto* v = field(object, key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return std::nullopt;
    return std::optional<std::string>(v->get<std::string>());
}

std::optional<std::chrono::seconds> lifetime(const JSONReader& r, std::string_view key) {
    // When getOptional gives a value it is clamped: -30 gives 0 s, and 500 days gives 400 days.
    // When it gives none, so does the lifetime.
    const auto seconds = r.getOptional<std::int64_t>(key);
    if (!seconds) return std::nullopt;
    return serviceLifetime(*seconds);
}

// at() expects the key to exist, and every caller checks contains first, so the reader's own
// missing error is raised instead of the library's exception.
const nlohmann::json& member(const JSONReader& r, std::string_view key) { return r.json().at(std::string(key)); }

// A nested record: required (absent or null fails) ...
template <class T>
T nested(const JSONReader& r, std::string_view key) {
    // Absent and null are reported as two distinct reasons, at the child's path.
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
    // Each element is read with its own path "key[i]", so the error names the index of the first
    // bad element, and the whole array fails with it.
    for (const auto& element : array) out.push_back(T::read(JSONReader(element, r.path(key) + "[" + std::to_string(i++) + "]")));
    return out;
}

std::string uuidField(const JSONReader& r, std::string_view key) {
    std::string text = r.get<std::string>(key);
    // lowercaseUUID only validates here: the text is kept as the service wrote it, not in the form
    // lowercaseUUID returns.
    if (!lowercaseUUID(text)) throw r.invalid(key, "UUID attendu");
    return text;
}

}  // namespace

std::chrono::seconds serviceLifetime(std::int64_t seconds) {
    // Examples: -5 gives 0 s, and 10^9 gives 34,560,000 s, which is 400 days.
    return std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, maxServiceLifetime.count()));
}

OperatorViewDTO OperatorViewDTO::read(const JSONReader& r) {
    // Braced initialisation evaluates the reads left to right, so when several keys are bad, the
    // error reports the first one in this order.
    return {r.get<std::string>("id"), r.get<std::string>("tenant_id"), r.get<std::string>("email"),
            r.get<std::string>("display_name")};
}

LoginDTO LoginDTO::read(const JSONReader& r) {
    return {r.get<std::string>("status"), nestedOptional<OperatorViewDTO>(r, "operator"),
            r.getOptional<std::string>("challenge"), lifetime(r, "expires_in")};
}

MeDTO::TenantDTO MeDTO::TenantDTO::read(const JSONReader& r) {
    return {r.getOptional<std::string>("id"), r.getOptional<std::string>("name")};
}

MeDTO::PermissionsDTO MeDTO::PermissionsDTO::read(const JSONReader& r) {
    return {r.get<std::string>("role"), r.get<bool>("can_force")};
}

MeDTO MeDTO::read(const JSONReader& r) {
    MeDTO dto;
    // operator is read first and is the only required key; every other part may be absent.
    dto.operatorView = nested<OperatorViewDTO>(r, "operator");
    dto.tenant = nestedOptional<TenantDTO>(r, "tenant");
    dto.totpEnabled = r.getOptional<bool>("totp_enabled");
    dto.strongAuthenticationRequired = r.getOptional<bool>("strong_authentication_required");
    dto.permissions = nestedOptional<PermissionsDTO>(r, "permissions");
    return dto;
}

DesktopLogin readDesktopLogin(const JSONReader& r) {
    return {r.get<std::string>("request_id"), r.get<std::string>("secret"), r.get<std::string>("user_code"),
            serviceLifetime(r.get<std::int64_t>("expires_in"))};
}

DesktopPollDTO DesktopPollDTO::read(const JSONReader& r) {
    return {r.get<std::string>("status"), lifetime(r, "expires_in")};
}

std::optional<HostDTO> HostDTO::tryRead(const nlohmann::json& element) {
    if (!element.is_object()) return std::nullopt;
    const auto* id = field(element, "id");
    // A host without a text id is stepped over. The workspace fields reject the element only when
    // they hold a non-text value.
    if (!id || !id->is_string()) return std::nullopt;
    auto workspaceID = optionalText(element, "workspace_id");
    auto workspaceName = optionalText(element, "workspace_name");
    if (!workspaceID || !workspaceName) return std::nullopt;
    HostDTO dto;
    dto.id = id->get<std::string>();
    dto.name = lenientText(element, "name");
    dto.platform = lenientText(element, "platform");
    dto.agentVersion = lenientText(element, "agent_version");
    dto.online = lenientFlag(element, "online");
    dto.lastSeen = lenientText(element, "last_seen");
    dto.forceAllowed = lenientFlag(element, "force_allowed");
    dto.enrolledAt = lenientText(element, "enrolled_at");
    dto.workspaceID = std::move(*workspaceID);
    dto.workspaceName = std::move(*workspaceName);
    dto.groupName = lenientText(element, "group_name");
    dto.tags = lenientTexts(element, "tags");
    dto.favorite = lenientFlag(element, "favorite");
    return dto;
}

HostsDTO HostsDTO::read(const JSONReader& r) {
    if (!r.contains("hosts")) throw ProtoJSONError(r.path("hosts"), ProtoJSONError::Reason::missing);
    const auto& array = member(r, "hosts");
    // A null "hosts" is reported as mistyped, not null, since only presence is checked before the
    // type.
    if (!array.is_array()) throw ProtoJSONError(r.path("hosts"), ProtoJSONError::Reason::mistyped);
    HostsDTO dto;
    for (const auto& element : array)
        if (auto host = HostDTO::tryRead(element)) dto.hosts.push_back(std::move(*host));  // others stepped over
    return dto;
}

SessionGrantDTO SessionGrantDTO::read(const JSONReader& r) {
    return {r.get<std::string>("session_id"), r.get<std::string>("ticket"), r.get<std::string>("agent_pubkey"),
            lifetime(r, "expires_in"), r.getOptional<bool>("forced")};
}

EnrolmentDTO EnrolmentDTO::read(const JSONReader& r) {
    return {r.getOptional<std::string>("enrolment_id"), r.get<std::string>("code"), r.getOptional<std::string>("expires_at"),
            lifetime(r, "expires_in")};
}

WorkspaceDTO WorkspaceDTO::read(const JSONReader& r) { return {uuidField(r, "id"), r.get<std::string>("name")}; }

WorkspacesDTO WorkspacesDTO::read(const JSONReader& r) { return {strictArray<WorkspaceDTO>(r, "workspaces")}; }

// "workspace" is required: an absent or null value fails with its own reason instead of reading an
// empty record.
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
