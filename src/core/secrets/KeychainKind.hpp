#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace aidra {

// Which keychain a KeychainSecretStore uses. On Linux the data-protection
// keychain is the Secret Service; the legacy keychain is our encrypted file store.
enum class KeychainKind { dataProtection, legacySession };

std::string_view rawValue(KeychainKind kind);
std::optional<KeychainKind> keychainKindFromRaw(std::string_view raw);
std::string description(KeychainKind kind);

}  // namespace aidra
