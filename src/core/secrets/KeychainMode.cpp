/*
 * Decides which keychain the process uses and words that decision for the log. decide turns a
 * capability into a mode by testing in a fixed order. summary and bannerLines give French text for
 * each case, and keychainKind tells openStore which backend to build. run produces the probe
 * status that decide reads.
 */
#include "core/secrets/KeychainMode.hpp"


#include "aidra/BuildConfig.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/secrets/SecretServiceStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {

std::string KeychainMode::summary() const {
    switch (case_) {
    case Case::fallback: return "Trousseau : session classique — MODE DE REPLI.";
    case Case::unavailable: return "Trousseau : AUCUN — ce poste ne peut pas ranger son identité.";
    case Case::dataProtection: return "Trousseau : protection de données (nominal).";
    case Case::notReady: return "Trousseau : PAS PRÊT — rien n'est lu ni rangé tant qu'il ne l'est pas.";
    }
    // Only a Case value outside the four named ones gets here.
    return {};
}

std::vector<std::string> KeychainMode::bannerLines() const {
    switch (case_) {
    case Case::fallback:
        return {
            "REPLI DE TROUSSEAU — l'identité de ce poste est rangée dans le trousseau de session classique.",
            "Motif : " + reason_,
            "Conséquence : la classe d'accessibilité « WhenUnlockedThisDeviceOnly » n'est PAS appliquée, et l'accès à "
            "la clé est gardé par une liste attachée à la signature de ce binaire.",
            "À corriger en signant l'application avec un profil qui porte un groupe d'accès au trousseau "
            "(docs/IDENTITE.md).",
        };
    case Case::unavailable:
        return {
            "TROUSSEAU INDISPONIBLE — ce poste ne peut RIEN ranger, et il ne dégradera pas.",
            "Motif : " + reason_,
            "Ce binaire est signé pour être distribué : le " + description(KeychainKind::dataProtection) +
                " DOIT fonctionner. Le repli est refusé ici, c'est une configuration de signature à corriger.",
        };
    // The nominal mode has no banner, so HostKeychain logs nothing for it.
    case Case::dataProtection: return {};
    case Case::notReady:
        return {
            "TROUSSEAU PAS PRÊT — aucun secret n'est lu ni rangé tant qu'il ne l'est pas, et aucun autre rangement ne "
            "prend sa place.",
            "Motif : " + reason_,
            "À faire : déverrouiller le trousseau de la session, ou démarrer le service de secrets du bureau ; le "
            "trousseau sert dès qu'il est prêt.",
        };
    }
    return {};
}

std::optional<KeychainKind> KeychainMode::keychainKind() const {
    switch (case_) {
    case Case::fallback: return KeychainKind::legacySession;
    case Case::dataProtection: return KeychainKind::dataProtection;
    // notReady still targets the Secret Service, so once the service is ready the same store
    // works. It never switches to the file store.
    case Case::notReady: return KeychainKind::dataProtection;
    case Case::unavailable: return std::nullopt;
    }
    return std::nullopt;
}

std::string KeychainPolicy::describeGroups(const KeychainCapability& capability) {
    std::vector<std::string> items = capability.accessGroups;
    if (capability.applicationIdentifier && !capability.applicationIdentifier->empty())
        items.push_back("application-identifier=" + *capability.applicationIdentifier);
    std::string out;
    // Example: groups g1 and g2 plus identifier X give "g1, g2, application-identifier=X".
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

KeychainMode KeychainPolicy::decide(const KeychainCapability& capability) {
    // The order matters. Success comes first. Statuses with a plain reason give notReady whatever
    // the signing. Only other failures look at the signing facts.
    if (capability.probeSucceeded()) return KeychainMode::dataProtection();
    if (const auto why = keychain_status::plainReason(capability.probeStatus))
        return KeychainMode::notReady(*why + " (OSStatus " + std::to_string(capability.probeStatus) + ")");
    const std::string status = "SecItemAdd sur le trousseau à protection de données a rendu OSStatus " +
                               std::to_string(capability.probeStatus);
    // A build with a signing team, or one declaring any access group, is refused instead of
    // falling back. Only a build with neither falls back to the file store.
    if (capability.hasTeamIdentifier())
        return KeychainMode::unavailable(status + ", alors que ce binaire est signé par l'équipe « " +
                                         *capability.teamIdentifier + " »");
    if (capability.declaresAccessGroup())
        return KeychainMode::unavailable(status + ", alors qu'un groupe d'accès est pourtant déclaré (" +
                                         describeGroups(capability) + ")");
    // The reason names both missing entitlements and ends with the probe's status text.
    return KeychainMode::fallback(
        "aucun groupe d'accès au trousseau n'est disponible — ni « keychain-access-groups » dans les droits, ni "
        "« application-identifier » hérité d'un profil de provisionnement ; " + status);
}

std::string KeychainProbe::defaultService() {
    return std::string(build::kAppIdentifierPrefix) + ".aidra.keychain-probe";
}

std::int32_t KeychainProbe::run(const std::string& service, std::chrono::milliseconds timeout,
                                std::chrono::milliseconds promptTimeout) {
    // A locked default collection is first offered for unlock. If that fails, its status is
    // returned and no item is added.
    if (const auto status = SecretServiceStore::unlockDefaultCollection(timeout, promptTimeout); status != keychain_status::ok)
        return status;
    // A fresh random account on each run keeps the probe's item, which probe deletes afterwards,
    // apart from any other item of the service.
    return SecretServiceStore::probe(service, "probe-" + randomUUID(LetterCase::upper), bytesOf("canari"), timeout);
}

}  // namespace aidra
