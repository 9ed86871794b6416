#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace aidra {

// One entitlement value: a text, a list of texts, or something else.
struct OtherEntitlementValue {
    friend bool operator==(const OtherEntitlementValue&, const OtherEntitlementValue&) = default;
};
using EntitlementValue = std::variant<std::string, std::vector<std::string>, OtherEntitlementValue>;
using Entitlements = std::map<std::string, EntitlementValue>;

// The signing facts of the running program. On Linux they are build settings
// compiled into the binary (never the environment or a user-writable file), so
// that a release build cannot be talked into degrading.
namespace CodeSignatureFacts {
// The entitlements this build declares (empty when it declares none).
Entitlements entitlements();
// The signing team, when the build has one.
std::optional<std::string> teamIdentifier();
}  // namespace CodeSignatureFacts

struct KeychainCapability {
    static constexpr const char* accessGroupsEntitlement = "keychain-access-groups";
    static constexpr const char* applicationIdentifierEntitlements[] = {"com.apple.application-identifier",
                                                                        "application-identifier"};

    std::vector<std::string> accessGroups;
    std::optional<std::string> applicationIdentifier;
    std::optional<std::string> teamIdentifier;
    std::int32_t probeStatus = 0;

    // Read from the running program's own signing facts.
    static KeychainCapability current(std::int32_t probeStatus);
    // Read from given facts (empty texts count as nothing).
    static KeychainCapability fromFacts(const Entitlements& entitlements, std::optional<std::string> teamIdentifier,
                                        std::int32_t probeStatus);

    bool probeSucceeded() const { return probeStatus == 0; }
    bool declaresAccessGroup() const;
    bool hasTeamIdentifier() const { return teamIdentifier && !teamIdentifier->empty(); }

    friend bool operator==(const KeychainCapability&, const KeychainCapability&) = default;
};

}  // namespace aidra
