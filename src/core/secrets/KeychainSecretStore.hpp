#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "core/secrets/KeychainKind.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

// The platform keychain: a dataProtection store keeps its items in the Secret
// Service (each operation bounded by `timeout`), a legacySession store in the
// encrypted file store. Nothing is cached.
class KeychainSecretStore : public SecretStore {
public:
    KeychainSecretStore(std::string service, KeychainKind kind,
                        std::chrono::milliseconds timeout = SecretServiceStore::defaultTimeout);

    // The host side's service name.
    static std::string defaultService();

    const std::string& service() const { return service_; }
    KeychainKind kind() const { return kind_; }

    std::optional<Bytes> read(const std::string& account) override;
    void write(const Bytes& data, const std::string& account) override;
    void remove(const std::string& account) override;
    std::set<std::string> list() override;

private:
    std::string service_;
    KeychainKind kind_;
    std::unique_ptr<SecretStore> backend_;
};

}  // namespace aidra
