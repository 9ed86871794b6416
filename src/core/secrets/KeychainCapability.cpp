/*
 * Turns build-time signing settings into a KeychainCapability. Access groups come from a
 * semicolon-separated build string, and the application identifier and team come from build
 * constants. fromFacts filters the entitlement map so that empty texts and values of the wrong
 * type count as absent.
 */
#include "core/secrets/KeychainCapability.hpp"

#include <sstream>

#include "aidra/BuildConfig.hpp"

namespace aidra {

namespace CodeSignatureFacts {

Entitlements entitlements() {
    Entitlements out;
    std::vector<std::string> groups;
    std::istringstream list(build::kKeychainAccessGroups);
    // Empty pieces are dropped, so "a;;b;" yields a and b. A string with no groups adds no
    // entitlement at all.
    for (std::string group; std::getline(list, group, ';');)
        if (!group.empty()) groups.push_back(group);
    if (!groups.empty()) out[KeychainCapability::accessGroupsEntitlement] = groups;
    if (*build::kApplicationIdentifierEntitlement)
        out["application-identifier"] = std::string(build::kApplicationIdentifierEntitlement);
    return out;
}

std::optional<std::string> teamIdentifier() {
    if (!*build::kSigningTeam) return std::nullopt;
    return std::string(build::kSigningTeam);
}

}  // namespace CodeSignatureFacts

KeychainCapability KeychainCapability::current(std::int32_t probeStatus) {
    return fromFacts(CodeSignatureFacts::entitlements(), CodeSignatureFacts::teamIdentifier(), probeStatus);
}

KeychainCapability KeychainCapability::fromFacts(const Entitlements& entitlements, std::optional<std::string> team,
                                                 std::int32_t probeStatus) {
    KeychainCapability c;
    if (auto it = entitlements.find(accessGroupsEntitlement); it != entitlements.end())
        if (auto* groups = std::get_if<std::vector<std::string>>(&it->second)) c.accessGroups = *groups;
    // The first listed name holding a non-empty text wins. A list, other value or empty string
    // under a name falls through to the next name.
    for (const char* name : applicationIdentifierEntitlements) {
        auto it = entitlements.find(name);
        if (it == entitlements.end()) continue;
        if (auto* text = std::get_if<std::string>(&it->second); text && !text->empty()) {
            c.applicationIdentifier = *text;
            break;
        }
    }
    // An empty team string leaves teamIdentifier unset, the same as no team.
    if (team && !team->empty()) c.teamIdentifier = std::move(team);
    c.probeStatus = probeStatus;
    return c;
}

bool KeychainCapability::declaresAccessGroup() const {
    return !accessGroups.empty() || (applicationIdentifier && !applicationIdentifier->empty());
}

}  // namespace aidra
