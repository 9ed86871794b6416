/*
 * Maps the two keychain kinds to fixed raw strings and back, and to French descriptions for
 * people. An unknown raw string yields nullopt rather than a default kind.
 */
#include "core/secrets/KeychainKind.hpp"

namespace aidra {

std::string_view rawValue(KeychainKind kind) {
    return kind == KeychainKind::dataProtection ? "dataProtection" : "legacySession";
}

std::optional<KeychainKind> keychainKindFromRaw(std::string_view raw) {
    if (raw == "dataProtection") return KeychainKind::dataProtection;
    if (raw == "legacySession") return KeychainKind::legacySession;
    return std::nullopt;
}

std::string description(KeychainKind kind) {
    return kind == KeychainKind::dataProtection ? "trousseau à protection de données" : "trousseau de session classique";
}

}  // namespace aidra
