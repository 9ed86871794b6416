#pragma once
// The console's fixed names: what it calls itself, the keychain services of its
// secrets and of its probe (also the subsystem of its log), its version and the
// user agent of its service requests.
#include <string>

namespace aidra::ConsoleIdentity {

inline constexpr const char* productName = "Ostrel Aidra Console";

// AppIdentifierPrefix + ".aidra.console": the service of the session token and the pins.
std::string keychainService();
// AppIdentifierPrefix + ".aidra.console.keychain-probe".
std::string keychainProbeService();
// The build's version, or "0.1.0-dev" when the build has none.
std::string version();
// "Ostrel-Aidra-Console/<version> (<system> <major.minor.patch>)" of the running system:
// the service client's one user agent.
std::string userAgent();

}  // namespace aidra::ConsoleIdentity
