#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/secrets/KeychainCapability.hpp"
#include "core/secrets/KeychainKind.hpp"

namespace aidra {

// Which keychain this process may use, decided once at start.
class KeychainMode {
public:
    enum class Case { fallback, unavailable, dataProtection };

    static KeychainMode fallback(std::string reason) { return KeychainMode(Case::fallback, std::move(reason)); }
    static KeychainMode unavailable(std::string reason) { return KeychainMode(Case::unavailable, std::move(reason)); }
    static KeychainMode dataProtection() { return KeychainMode(Case::dataProtection, {}); }

    Case kind() const { return case_; }
    // The reason of fallback and unavailable; empty for dataProtection.
    const std::string& reason() const { return reason_; }
    bool isFallback() const { return case_ == Case::fallback; }
    bool isUnavailable() const { return case_ == Case::unavailable; }

    std::string summary() const;
    std::vector<std::string> bannerLines() const;
    std::optional<KeychainKind> keychainKind() const;

    friend bool operator==(const KeychainMode&, const KeychainMode&) = default;

private:
    KeychainMode(Case c, std::string reason) : case_(c), reason_(std::move(reason)) {}
    Case case_;
    std::string reason_;
};

namespace KeychainPolicy {
KeychainMode decide(const KeychainCapability& capability);
// The access groups, then "application-identifier=" + the identifier, joined with ", ".
std::string describeGroups(const KeychainCapability& capability);
}  // namespace KeychainPolicy

namespace KeychainProbe {
// The host side's probe service.
std::string defaultService();
// Adds a "canari" item under a fresh "probe-<UUID>" account, always deletes it,
// and returns the add's status.
std::int32_t run(const std::string& service);
}  // namespace KeychainProbe

}  // namespace aidra
