#pragma once
// The keychain policy applied for the console: from the probe's outcome and the
// build's signing facts, the keychain mode, the secret store it calls for, and the
// warning lines of a degraded mode, written to the system log ("trousseau") and
// handed to the model, which shows them.
//
//   aidra::ConsoleKeychain keychain = aidra::ConsoleKeychain::open();
//   auto pins = std::make_shared<aidra::PinStore>(keychain.store());
//   auto lines = aidra::ConsoleKeychain::warnings(keychain.mode());
#include <memory>
#include <string>
#include <vector>

#include "core/secrets/HostKeychain.hpp"
#include "core/secrets/KeychainCapability.hpp"
#include "core/secrets/KeychainMode.hpp"
#include "core/secrets/SecretStore.hpp"

namespace aidra {

class ConsoleKeychain {
public:
    // Decides the mode, opens its store and writes its warning lines to `log`. Never fails.
    ConsoleKeychain(const std::string& service, KeychainCapability capability, const SystemLogLine& log);
    // The same, logging to the system log under AppIdentifierPrefix + ".aidra.console", "trousseau".
    ConsoleKeychain(const std::string& service, KeychainCapability capability);

    // The console's start-up order: the probe under the probe service, the capability
    // of this build with its status, then the keychain of the console's service.
    static ConsoleKeychain open();

    // The fixed French lines of a mode (not translated); none for dataProtection. Does not log.
    static std::vector<std::string> warnings(const KeychainMode& mode);

    const KeychainCapability& capability() const noexcept { return capability_; }
    const KeychainMode& mode() const noexcept { return mode_; }
    const std::shared_ptr<SecretStore>& store() const noexcept { return store_; }

private:
    KeychainCapability capability_;
    KeychainMode mode_;
    std::shared_ptr<SecretStore> store_;
};

}  // namespace aidra
