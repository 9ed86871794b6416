#include "core/secrets/SecretStoreError.hpp"

#include <utility>

namespace aidra {

namespace {
std::string describe(SecretStoreError::Kind kind, std::int32_t status, const std::string& text) {
    switch (kind) {
    case SecretStoreError::Kind::keychain:
        return "trousseau : " + text + " a rendu OSStatus " + std::to_string(status);
    case SecretStoreError::Kind::corrupted:
        return "entrée « " + text + " » illisible";
    case SecretStoreError::Kind::refusedToDegrade:
        return "trousseau indisponible, et le repli est refusé sur une construction signée : " + text;
    }
    return {};
}
}  // namespace

SecretStoreError::SecretStoreError(Kind kind, std::int32_t status, std::string text)
    : kind_(kind), status_(status), text_(std::move(text)), description_(describe(kind_, status_, text_)) {}

SecretStoreError SecretStoreError::keychain(std::int32_t status, std::string operation) {
    return SecretStoreError(Kind::keychain, status, std::move(operation));
}
SecretStoreError SecretStoreError::corrupted(std::string account) {
    return SecretStoreError(Kind::corrupted, 0, std::move(account));
}
SecretStoreError SecretStoreError::refusedToDegrade(std::string reason) {
    return SecretStoreError(Kind::refusedToDegrade, 0, std::move(reason));
}

std::string SecretStoreError::description() const { return description_; }

}  // namespace aidra
