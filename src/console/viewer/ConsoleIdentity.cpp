/*
 * Derives the console's keychain service names from the build's identifier prefix, reads the built
 * version with a development fallback, and takes the user agent from the service client.
 */
#include "console/viewer/ConsoleIdentity.hpp"

#include <string_view>

#include "aidra/BuildConfig.hpp"
#include "console/service/APIClient.hpp"

namespace aidra::ConsoleIdentity {

std::string keychainService() { return std::string(build::kAppIdentifierPrefix) + ".aidra.console"; }

std::string keychainProbeService() { return keychainService() + ".keychain-probe"; }

std::string version() {
    const std::string_view built = build::kVersion;
    // An empty build version yields the fixed development version string.
    return built.empty() ? "0.1.0-dev" : std::string(built);
}

std::string userAgent() { return APIClient::consoleUserAgent(); }

}  // namespace aidra::ConsoleIdentity
