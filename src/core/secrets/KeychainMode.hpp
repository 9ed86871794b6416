#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/secrets/KeychainCapability.hpp"
#include "core/secrets/KeychainKind.hpp"
#include "core/secrets/SecretServiceStore.hpp"

namespace aidra {

// Which keychain this process may use, decided once at start.
// notReady is the Secret Service that was absent, locked or hung at start: the
// store stays on it (its operations fail plainly until it is ready, then work)
// and nothing ever falls back to another store.
class KeychainMode {
public:
    enum class Case { fallback, unavailable, dataProtection, notReady };

    static KeychainMode fallback(std::string reason) { return KeychainMode(Case::fallback, std::move(reason)); }
    static KeychainMode unavailable(std::string reason) { return KeychainMode(Case::unavailable, std::move(reason)); }
    static KeychainMode dataProtection() { return KeychainMode(Case::dataProtection, {}); }
    static KeychainMode notReady(std::string reason) { return KeychainMode(Case::notReady, std::move(reason)); }

    Case kind() const { return case_; }
    // The reason of fallback, unavailable and notReady; empty for dataProtection.
    const std::string& reason() const { return reason_; }
    bool isFallback() const { return case_ == Case::fallback; }
    bool isUnavailable() const { return case_ == Case::unavailable; }
    bool isNotReady() const { return case_ == Case::notReady; }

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
// A probe that failed because the keyring is absent, locked or hung gives
// notReady, whatever the build; any other failure follows the signing facts.
KeychainMode decide(const KeychainCapability& capability);
// The access groups, then "application-identifier=" + the identifier, joined with ", ".
std::string describeGroups(const KeychainCapability& capability);
}  // namespace KeychainPolicy

namespace KeychainProbe {
// The host side's probe service.
std::string defaultService();
// Asks the Secret Service to unlock a locked default collection (the desktop's
// own prompt, waited for at most `promptTimeout`), then adds a "canari" item
// under a fresh "probe-<UUID>" account, always deletes it, and returns the
// add's status (or the status that kept the collection from being unlocked).
std::int32_t run(const std::string& service, std::chrono::milliseconds timeout = SecretServiceStore::defaultTimeout,
                 std::chrono::milliseconds promptTimeout = SecretServiceStore::defaultPromptTimeout);
}  // namespace KeychainProbe

}  // namespace aidra
