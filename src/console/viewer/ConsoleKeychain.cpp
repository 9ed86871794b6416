/*
 * Builds the console's keychain from a probed capability: the policy picks a mode, the mode opens
 * its store, and the mode's warning lines go to a log function during construction. open() runs
 * the probe under its own service before the console service's store is opened. The warning lines
 * are fixed French texts, not translated.
 */
#include "console/viewer/ConsoleKeychain.hpp"

#include "console/viewer/ConsoleIdentity.hpp"

namespace aidra {

// The initializers depend on field order capability_, mode_, store_: mode_ reads the moved-in
// capability_ and store_ reads mode_, so reordering the fields would read unset members.
ConsoleKeychain::ConsoleKeychain(const std::string& service, KeychainCapability capability, const SystemLogLine& log)
    : capability_(std::move(capability)),
      mode_(KeychainPolicy::decide(capability_)),
      store_(openStore(mode_, service)) {
    // Logging happens once per construction, after the store is opened.
    for (const std::string& line : warnings(mode_)) log(line);
}

ConsoleKeychain::ConsoleKeychain(const std::string& service, KeychainCapability capability)
    : ConsoleKeychain(service, std::move(capability), [](const std::string& line) {
          // This log is created on first use and shared by every later keychain built with this
          // constructor; it always uses the console's own service, not the `service` argument.
          static const SystemLogLine log = systemLog(ConsoleIdentity::keychainService(), "trousseau");
          log(line);
      }) {}

ConsoleKeychain ConsoleKeychain::open() {
    return ConsoleKeychain(ConsoleIdentity::keychainService(),
                           KeychainCapability::current(KeychainProbe::run(ConsoleIdentity::keychainProbeService())));
}

std::vector<std::string> ConsoleKeychain::warnings(const KeychainMode& mode) {
    switch (mode.kind()) {
        case KeychainMode::Case::dataProtection: return {};
        // Fallback still has a working store, so it gets two lines: the caveat and the mode's
        // reason.
        case KeychainMode::Case::fallback:
            return {
                "Trousseau de session classique (construction de développement) : les clés épinglées des postes y "
                "sont gardées par une liste attachée à la signature de ce programme.",
                "Motif : " + mode.reason(),
            };
        case KeychainMode::Case::unavailable:
        // Both degraded cases leave the switch and share the lines below.
        case KeychainMode::Case::notReady: break;
    }
    // For unavailable and notReady the result is these two lines, plus a third about signing only
    // when isUnavailable() holds.
    std::vector<std::string> lines{
        "TROUSSEAU INDISPONIBLE — cette console ne peut rien épingler : aucun poste ne pourra être vérifié "
        "automatiquement, et la session ne sera pas retenue.",
        "Motif : " + mode.reason(),
    };
    // A keyring that is locked or not running is no matter of signing: its reason says what to do.
    if (mode.isUnavailable())
        lines.push_back(
            "Ce binaire est signé pour être distribué : il lui faut un profil de provisionnement portant un groupe "
            "d’accès au trousseau.");
    return lines;
}

}  // namespace aidra
