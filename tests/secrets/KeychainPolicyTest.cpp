/*
 * Tests how the host picks its keychain mode, and what each mode reports and opens.
 * KeychainPolicy::decide reads a capability built from entitlements, a signing team and a probe
 * status. A successful probe gives data protection, and a readiness status gives not ready, with
 * or without a team. Otherwise a signing team or a declared access group makes the keychain
 * unavailable, while a build with neither falls back. KeychainMode turns the decision into a
 * summary, banner lines and a keychain kind, and HostKeychain opens the matching store and logs
 * the banner.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/secrets/EncryptedFileStore.hpp"
#include "core/secrets/HostKeychain.hpp"
#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

namespace {
// A probe that failed for another reason than readiness (none on this platform
// today: the decision stays that of the signing facts).
constexpr std::int32_t kFailed = keychain_status::other;
// The probe failure text that opens every expected unavailable and fallback reason.
const std::string S = "SecItemAdd sur le trousseau à protection de données a rendu OSStatus -2070";
const std::string fallbackReason =
    "aucun groupe d'accès au trousseau n'est disponible — ni « keychain-access-groups » dans les droits, ni "
    "« application-identifier » hérité d'un profil de provisionnement ; " + S;
}  // namespace

// Each case gives entitlements, a team and a probe status. The expected mode, with its exact
// reason, shows the order of checks: probe success first, then the team, then declared access
// groups and application identifiers, and otherwise fallback. Empty identifiers, an empty team,
// and values of the wrong type all count as absent.
TEST(KeychainPolicy, DecisionTableWithReasons) {
    struct Case {
        const char* name;
        Entitlements entitlements;
        std::optional<std::string> team;
        std::int32_t status;
        KeychainMode expected;
    };
    // The groups appear in the reason joined by ", " and followed by any application identifier.
    const std::vector<std::string> twoGroups{"G1", "G2"};
    const std::vector<Case> cases = {
        {"probe ok beats everything", {{"keychain-access-groups", twoGroups}}, "T", 0, KeychainMode::dataProtection()},
        {"team checked before groups", {{"keychain-access-groups", twoGroups}}, "T", kFailed,
         KeychainMode::unavailable(S + ", alors que ce binaire est signé par l'équipe « T »")},
        {"groups and application identifier",
         {{"keychain-access-groups", twoGroups}, {"application-identifier", std::string("A")}}, std::nullopt, kFailed,
         KeychainMode::unavailable(S + ", alors qu'un groupe d'accès est pourtant déclaré (G1, G2, application-identifier=A)")},
        {"application identifier only", {{"com.apple.application-identifier", std::string("A")}}, std::nullopt, kFailed,
         KeychainMode::unavailable(S + ", alors qu'un groupe d'accès est pourtant déclaré (application-identifier=A)")},
        {"empty first identifier takes the second",
         {{"com.apple.application-identifier", std::string("")}, {"application-identifier", std::string("B")}},
         std::nullopt, kFailed,
         KeychainMode::unavailable(S + ", alors qu'un groupe d'accès est pourtant déclaré (application-identifier=B)")},
        {"nothing declared", {}, std::nullopt, kFailed, KeychainMode::fallback(fallbackReason)},
        {"empty team and empty identifiers",
         {{"com.apple.application-identifier", std::string("")}, {"application-identifier", std::string("")}}, "",
         kFailed, KeychainMode::fallback(fallbackReason)},
        {"groups that are not a list of texts",
         {{"keychain-access-groups", OtherEntitlementValue{}}, {"application-identifier", std::vector<std::string>{"x"}}},
         std::nullopt, kFailed, KeychainMode::fallback(fallbackReason)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The capability is built from the raw facts, then decided.
        EXPECT_EQ(KeychainPolicy::decide(KeychainCapability::fromFacts(c.entitlements, c.team, c.status)), c.expected);
    }
}

// Absent, locked or hung means "not ready", whatever the build: never a fallback,
// never a refusal that blames the signature.
TEST(KeychainPolicy, NotReadyIsNeitherFallbackNorRefusal) {
    namespace st = keychain_status;
    // Every readiness status, with no team or with one, gives not ready. Its reason is the
    // status's plain text followed by its OSStatus number, and the mode keeps the data-protection
    // kind.
    for (const std::int32_t status : {st::collectionLocked, st::userCanceled, st::noService, st::noDefaultCollection, st::notResponding}) {
        for (const std::optional<std::string>& team : {std::optional<std::string>(), std::optional<std::string>("T")}) {
            const KeychainMode mode = KeychainPolicy::decide(KeychainCapability::fromFacts({}, team, status));
            EXPECT_EQ(mode, KeychainMode::notReady(*st::plainReason(status) + " (OSStatus " + std::to_string(status) + ")"))
                << status;
            EXPECT_EQ(mode.keychainKind(), KeychainKind::dataProtection);
        }
    }
    // The reason appears as the second banner line.
    const auto mode = KeychainMode::notReady("R3");
    EXPECT_TRUE(mode.isNotReady() && !mode.isFallback() && !mode.isUnavailable());
    EXPECT_EQ(mode.summary(), "Trousseau : PAS PRÊT — rien n'est lu ni rangé tant qu'il ne l'est pas.");
    ASSERT_EQ(mode.bannerLines().size(), 3u);
    EXPECT_EQ(mode.bannerLines()[1], "Motif : R3");
    // A not-ready error's description combines the plain reason with the call name.
    EXPECT_EQ(SecretStoreError::notReady(st::notResponding, "SecItemAdd").description(),
              "trousseau pas prêt : le service de secrets ne répond pas (il semble bloqué) (SecItemAdd)");
    // A status outside readiness gives the ordinary keychain error.
    EXPECT_EQ(SecretStoreError::forStatus(st::other, "SecItemAdd"), SecretStoreError::keychain(st::other, "SecItemAdd"));
}

// Fallback keeps the legacy session kind and a four-line banner. Unavailable has no kind and a
// three-line banner. Data protection has no banner at all.
TEST(KeychainMode, SummariesBannersAndKinds) {
    const auto fallback = KeychainMode::fallback("R1");
    const auto unavailable = KeychainMode::unavailable("R2");
    const auto nominal = KeychainMode::dataProtection();
    EXPECT_EQ(fallback.summary(), "Trousseau : session classique — MODE DE REPLI.");
    EXPECT_EQ(unavailable.summary(), "Trousseau : AUCUN — ce poste ne peut pas ranger son identité.");
    EXPECT_EQ(nominal.summary(), "Trousseau : protection de données (nominal).");
    EXPECT_EQ(fallback.bannerLines(),
              (std::vector<std::string>{
                  "REPLI DE TROUSSEAU — l'identité de ce poste est rangée dans le trousseau de session classique.",
                  "Motif : R1",
                  "Conséquence : la classe d'accessibilité « WhenUnlockedThisDeviceOnly » n'est PAS appliquée, et "
                  "l'accès à la clé est gardé par une liste attachée à la signature de ce binaire.",
                  "À corriger en signant l'application avec un profil qui porte un groupe d'accès au trousseau "
                  "(docs/IDENTITE.md)."}));
    EXPECT_EQ(unavailable.bannerLines(),
              (std::vector<std::string>{
                  "TROUSSEAU INDISPONIBLE — ce poste ne peut RIEN ranger, et il ne dégradera pas.", "Motif : R2",
                  "Ce binaire est signé pour être distribué : le trousseau à protection de données DOIT fonctionner. "
                  "Le repli est refusé ici, c'est une configuration de signature à corriger."}));
    EXPECT_TRUE(nominal.bannerLines().empty());
    EXPECT_EQ(fallback.keychainKind(), KeychainKind::legacySession);
    EXPECT_EQ(unavailable.keychainKind(), std::nullopt);
    EXPECT_EQ(nominal.keychainKind(), KeychainKind::dataProtection);
    EXPECT_TRUE(fallback.isFallback() && !fallback.isUnavailable());
    EXPECT_TRUE(unavailable.isUnavailable() && !unavailable.isFallback());
}

// Raw names match only exactly; a different capital letter gives nullopt.
TEST(KeychainKind, RawValuesAndDescriptions) {
    EXPECT_EQ(keychainKindFromRaw("dataProtection"), KeychainKind::dataProtection);
    EXPECT_EQ(keychainKindFromRaw("legacySession"), KeychainKind::legacySession);
    EXPECT_EQ(keychainKindFromRaw("DataProtection"), std::nullopt);
    EXPECT_EQ(description(KeychainKind::legacySession), "trousseau de session classique");
}

// A signed build whose probe failed is unavailable: its banner is logged line for line, and its
// store refuses any write with refusedToDegrade carrying the mode's reason. A successful probe
// logs nothing and opens a keychain store of the data-protection kind for the given service.
TEST(HostKeychain, OpensTheStoreTheModeCallsForAndLogsItsBanner) {
    std::vector<std::string> logged;
    auto log = [&](const std::string& line) { logged.push_back(line); };

    HostKeychain signedBuild("test.aidra.signed", KeychainCapability::fromFacts({}, "TEAM", kFailed), log);
    EXPECT_TRUE(signedBuild.mode().isUnavailable());
    EXPECT_EQ(logged, signedBuild.bannerLines());
    try {
        signedBuild.store()->write(Bytes{1}, "host-identity-key");
        ADD_FAILURE() << "a signed build must not store anything";
    } catch (const SecretStoreError& e) {
        EXPECT_EQ(e, SecretStoreError::refusedToDegrade(signedBuild.mode().reason()));
    }

    logged.clear();
    HostKeychain nominal("test.aidra.nominal", KeychainCapability::fromFacts({}, "TEAM", 0), log);
    EXPECT_TRUE(logged.empty());
    // The dynamic_cast checks the store's concrete type.
    auto* keychain = dynamic_cast<KeychainSecretStore*>(nominal.store().get());
    ASSERT_NE(keychain, nullptr);
    EXPECT_EQ(keychain->kind(), KeychainKind::dataProtection);
    EXPECT_EQ(keychain->service(), "test.aidra.nominal");
}

// A development build (no signing facts compiled in) whose keychain fails for
// another reason than readiness falls back to the encrypted file store, which
// keeps its items across a restart.
TEST(HostKeychain, DevelopmentBuildFallsBackToTheEncryptedFileStore) {
    // The fallback relies on this binary having no team and no entitlements, so the test stops if
    // it has them.
    ASSERT_EQ(CodeSignatureFacts::teamIdentifier(), std::nullopt);
    ASSERT_TRUE(CodeSignatureFacts::entitlements().empty());
    // The XDG folders point into a temporary home, so the file store's default paths stay out of
    // the user's own folders.
    const auto home = std::filesystem::temp_directory_path() / ("aidra-devbuild-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    std::vector<std::string> logged;
    auto log = [&](const std::string& line) { logged.push_back(line); };
    {
        HostKeychain first("test.aidra.dev", KeychainCapability::current(kFailed), log);
        EXPECT_TRUE(first.mode().isFallback());
        // The four logged lines are the fallback banner.
        EXPECT_EQ(logged.size(), 4u);
        first.store()->write(Bytes{0, 9}, "host-identity-key");
    }
    // A second keychain with the same service reads what the first one wrote, so the fallback
    // store keeps items across a restart.
    HostKeychain second("test.aidra.dev", KeychainCapability::current(kFailed), log);
    EXPECT_EQ(second.store()->read("host-identity-key"), (Bytes{0, 9}));
    // The fallback's data sits in the file store at its default paths for the service.
    EXPECT_TRUE(std::filesystem::exists(EncryptedFileStore("test.aidra.dev").vaultPath()));
    std::filesystem::remove_all(home);
}
