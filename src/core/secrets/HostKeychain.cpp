/*
 * A capability built from signing facts and a probe status goes through KeychainPolicy::decide to
 * become a mode. The mode picks either a keychain-backed store or one that throws
 * refusedToDegrade. The mode's banner lines go to a log callback, which is syslog by default.
 * shared() holds a function-local static, so the probe runs on its first call only.
 */
#include "core/secrets/HostKeychain.hpp"

#include <syslog.h>

#include "aidra/BuildConfig.hpp"
#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {

SystemLogLine systemLog(std::string subsystem, std::string category) {
    // syslog has no subsystem or category fields: both lead the message, and the
    // program's own ident stays untouched (openlog is process-wide).
    return [prefix = subsystem + " [" + category + "] "](const std::string& line) {
        ::syslog(LOG_USER | LOG_ERR, "%s%s", prefix.c_str(), line.c_str());
    };
}

std::shared_ptr<SecretStore> openStore(const KeychainMode& mode, const std::string& service,
                                       std::chrono::milliseconds timeout) {
    // Any mode with a keychain kind, notReady included, gets a real store. Only unavailable has
    // none and gets the refusing store, carrying the mode's reason.
    if (auto kind = mode.keychainKind()) return std::make_shared<KeychainSecretStore>(service, *kind, timeout);
    return std::make_shared<FailingSecretStore>(SecretStoreError::refusedToDegrade(mode.reason()));
}

HostKeychain::HostKeychain(const std::string& service, KeychainCapability capability, const SystemLogLine& log)
    : capability_(std::move(capability)),
      mode_(KeychainPolicy::decide(capability_)),
      store_(openStore(mode_, service)) {
    for (const auto& line : mode_.bannerLines()) log(line);
}

HostKeychain::HostKeychain(const std::string& service, KeychainCapability capability)
    : HostKeychain(service, std::move(capability), [](const std::string& line) {
          // Static, so the syslog prefix is built once for every keychain made with the default
          // logger.
          static const SystemLogLine log = systemLog(std::string(build::kAppIdentifierPrefix) + ".aidra", "trousseau");
          log(line);
      }) {}

HostKeychain& HostKeychain::shared() {
    static HostKeychain keychain(KeychainSecretStore::defaultService(),
                                 KeychainCapability::current(KeychainProbe::run(KeychainProbe::defaultService())));
    return keychain;
}

}  // namespace aidra
