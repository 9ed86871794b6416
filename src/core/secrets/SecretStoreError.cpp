/*
 * Builds the keychain layer's errors and their French texts. A store's status code becomes a
 * notReady error when plainReason knows it and a keychain error otherwise. Each error formats its
 * text once, at construction, so what() can return a pointer into a string that lives as long as
 * the error.
 */
#include "core/secrets/SecretStoreError.hpp"

#include <utility>

namespace aidra {

// Derived from plainReason, so giving a status a plain reason there also makes it not-ready here,
// in one place.
bool keychain_status::meansNotReady(std::int32_t status) { return plainReason(status).has_value(); }

std::optional<std::string> keychain_status::plainReason(std::int32_t status) {
    switch (status) {
    case collectionLocked: return "le trousseau de la session est verrouillé";
    case userCanceled: return "le trousseau de la session est resté verrouillé : le déverrouillage a été refusé ou n'a pas pu être demandé";
    case noService: return "aucun service de secrets ne répond sur le bus de la session";
    case noDefaultCollection: return "le service de secrets n'a pas de trousseau par défaut";
    case notResponding: return "le service de secrets ne répond pas (il semble bloqué)";
    default: return std::nullopt;
    }
}

namespace {
std::string describe(SecretStoreError::Kind kind, std::int32_t status, const std::string& text, const std::string& reason) {
    switch (kind) {
    case SecretStoreError::Kind::keychain:
        return "trousseau : " + text + " a rendu OSStatus " + std::to_string(status);
    case SecretStoreError::Kind::corrupted:
        return "entrée « " + text + " » illisible";
    case SecretStoreError::Kind::refusedToDegrade:
        return "trousseau indisponible, et le repli est refusé sur une construction signée : " + text;
    case SecretStoreError::Kind::notReady:
        // A notReady built directly with a status that plainReason does not know falls back to the
        // number, e.g. notReady(-25300, "lecture") gives "trousseau pas prêt : état -25300
        // (lecture)".
        return "trousseau pas prêt : " + keychain_status::plainReason(status).value_or("état " + std::to_string(status)) +
               " (" + text + ")";
    case SecretStoreError::Kind::vaultUnusable:
        return "coffre de secrets inutilisable (" + text + ") : " + reason;
    }
    // Reached only for a Kind value outside the enumerators; the text is then empty.
    return {};
}
}  // namespace

// description_ is declared after the four fields it reads, so they are already set when describe
// runs; reordering the members would make it format from unset members.
SecretStoreError::SecretStoreError(Kind kind, std::int32_t status, std::string text, std::string reason)
    : kind_(kind), status_(status), text_(std::move(text)), reason_(std::move(reason)),
      description_(describe(kind_, status_, text_, reason_)) {}

SecretStoreError SecretStoreError::keychain(std::int32_t status, std::string operation) {
    return SecretStoreError(Kind::keychain, status, std::move(operation));
}
SecretStoreError SecretStoreError::corrupted(std::string account) {
    return SecretStoreError(Kind::corrupted, 0, std::move(account));
}
SecretStoreError SecretStoreError::refusedToDegrade(std::string reason) {
    return SecretStoreError(Kind::refusedToDegrade, 0, std::move(reason));
}
SecretStoreError SecretStoreError::notReady(std::int32_t status, std::string operation) {
    return SecretStoreError(Kind::notReady, status, std::move(operation));
}
SecretStoreError SecretStoreError::forStatus(std::int32_t status, std::string operation) {
    // Example: collectionLocked (-25308) gives a notReady error, while itemNotFound (-25300) gives
    // a keychain error with the same status and operation.
    return keychain_status::meansNotReady(status) ? notReady(status, std::move(operation)) : keychain(status, std::move(operation));
}
SecretStoreError SecretStoreError::vaultUnusable(std::int32_t status, std::string operation, std::string reason) {
    return SecretStoreError(Kind::vaultUnusable, status, std::move(operation), std::move(reason));
}

std::string SecretStoreError::description() const { return description_; }

}  // namespace aidra
