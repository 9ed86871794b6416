#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/secrets/KeychainMode.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

// Writes one line at error level to the system log under a subsystem and a category.
using SystemLogLine = std::function<void(const std::string& line)>;
SystemLogLine systemLog(std::string subsystem, std::string category);

// The host side's keychain: the mode decided from the capability, the store
// the mode calls for, and the mode's warning lines sent to the system log.
class HostKeychain {
public:
    HostKeychain(const std::string& service, KeychainCapability capability, const SystemLogLine& log);
    HostKeychain(const std::string& service, KeychainCapability capability);

    // The process's one host keychain: probe, capability, decision, made on first use.
    static HostKeychain& shared();

    const KeychainCapability& capability() const { return capability_; }
    const KeychainMode& mode() const { return mode_; }
    const std::shared_ptr<SecretStore>& store() const { return store_; }
    std::vector<std::string> bannerLines() const { return mode_.bannerLines(); }

private:
    KeychainCapability capability_;
    KeychainMode mode_;
    std::shared_ptr<SecretStore> store_;
};

// The store a mode calls for: Secret Service (also when not ready yet: it fails
// plainly until it is), encrypted file store, or a store that refuses
// everything with refusedToDegrade.
std::shared_ptr<SecretStore> openStore(const KeychainMode& mode, const std::string& service,
                                       std::chrono::milliseconds timeout = SecretServiceStore::defaultTimeout);

}  // namespace aidra
