/*
 * Picks a backend once, at construction, from the kind. Each SecretStore call is forwarded to it
 * unchanged, so results and errors are the backend's own.
 */
#include "core/secrets/KeychainSecretStore.hpp"

#include "aidra/BuildConfig.hpp"
#include "core/secrets/EncryptedFileStore.hpp"
#include "core/secrets/SecretServiceStore.hpp"

namespace aidra {

namespace {
std::unique_ptr<SecretStore> backendFor(const std::string& service, KeychainKind kind, std::chrono::milliseconds timeout) {
    // The timeout reaches only the Secret Service backend. The file store is built with its
    // default XDG paths.
    if (kind == KeychainKind::dataProtection) return std::make_unique<SecretServiceStore>(service, timeout);
    return std::make_unique<EncryptedFileStore>(service);
}
}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, KeychainKind kind, std::chrono::milliseconds timeout)
    : service_(std::move(service)), kind_(kind), backend_(backendFor(service_, kind_, timeout)) {}

// The host service name is the build's identifier prefix followed by ".aidra".
std::string KeychainSecretStore::defaultService() { return std::string(build::kAppIdentifierPrefix) + ".aidra"; }

std::optional<Bytes> KeychainSecretStore::read(const std::string& account) { return backend_->read(account); }
void KeychainSecretStore::write(const Bytes& data, const std::string& account) { backend_->write(data, account); }
void KeychainSecretStore::remove(const std::string& account) { backend_->remove(account); }
std::set<std::string> KeychainSecretStore::list() { return backend_->list(); }

}  // namespace aidra
