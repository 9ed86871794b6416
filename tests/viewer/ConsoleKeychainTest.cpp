/*
 * Checks the console's fixed identity strings, and how ConsoleKeychain turns a KeychainCapability
 * into a mode, a secret store and log lines. A successful probe yields a data-protection store and
 * no log lines. A failed probe in an unsigned build falls back to the legacy session store and
 * logs why. The same failure in a signed build leaves the keychain unavailable, with a store that
 * refuses every operation. The last test opens the real secret service reached over the session
 * bus.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "aidra/BuildConfig.hpp"
#include "console/service/APIClient.hpp"
#include "console/viewer/ConsoleIdentity.hpp"
#include "console/viewer/ConsoleKeychain.hpp"
#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {
namespace {

TEST(ConsoleIdentity, NamesAndUserAgent) {
    const std::string prefix = build::kAppIdentifierPrefix;
    EXPECT_STREQ(ConsoleIdentity::productName, "Ostrel Aidra Console");
    // Both service names are built on the build's identifier prefix; the probe's adds a suffix to
    // the main one.
    EXPECT_EQ(ConsoleIdentity::keychainService(), prefix + ".aidra.console");
    EXPECT_EQ(ConsoleIdentity::keychainProbeService(), prefix + ".aidra.console.keychain-probe");
    EXPECT_EQ(ConsoleIdentity::version(), "0.1.0");
    // One user agent: the service client's.
    EXPECT_EQ(ConsoleIdentity::userAgent(), APIClient::consoleUserAgent());
    // rfind at position 0 checks only that the agent starts with the product token and version,
    // followed by " (".
    EXPECT_EQ(ConsoleIdentity::userAgent().rfind("Ostrel-Aidra-Console/" + ConsoleIdentity::version() + " (", 0), 0u);
}

// Collects every line ConsoleKeychain writes through the sink, so a test can compare the whole
// log.
struct Logged {
    std::vector<std::string> lines;
    SystemLogLine sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST(ConsoleKeychain, ProbeSucceededGivesTheSecretServiceAndNoLine) {
    Logged log;
    // A probe status of 0 counts as success.
    ConsoleKeychain keychain("test.aidra.console", KeychainCapability::fromFacts({}, std::nullopt, 0), log.sink());
    EXPECT_EQ(keychain.mode(), KeychainMode::dataProtection());
    const auto* store = dynamic_cast<const KeychainSecretStore*>(keychain.store().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->kind(), KeychainKind::dataProtection);
    EXPECT_EQ(store->service(), "test.aidra.console");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(ConsoleKeychain::warnings(keychain.mode()).empty());
}

TEST(ConsoleKeychain, DevelopmentBuildFallsBackAndSaysWhy) {
    Logged log;
    // No signing team and a failing probe status: the unsigned case, which may fall back.
    ConsoleKeychain keychain("test.aidra.console", KeychainCapability::fromFacts({}, std::nullopt, -2070),
                             log.sink());
    ASSERT_TRUE(keychain.mode().isFallback());
    const auto* store = dynamic_cast<const KeychainSecretStore*>(keychain.store().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->kind(), KeychainKind::legacySession);
    const std::vector<std::string> expected{
        "Trousseau de session classique (construction de développement) : les clés épinglées des postes y sont "
        "gardées par une liste attachée à la signature de ce programme.",
        "Motif : " + keychain.mode().reason()};
    EXPECT_EQ(log.lines, expected);
    // warnings returns the same lines that were logged, so both paths show one text.
    EXPECT_EQ(ConsoleKeychain::warnings(keychain.mode()), expected);
}

TEST(ConsoleKeychain, SignedBuildRefusesToDegrade) {
    Logged log;
    // The same failing status with a team given marks a signed build, which must not fall back.
    ConsoleKeychain keychain("test.aidra.console", KeychainCapability::fromFacts({}, "TEAM", -2070), log.sink());
    ASSERT_TRUE(keychain.mode().isUnavailable());
    const std::string reason = keychain.mode().reason();
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "TROUSSEAU INDISPONIBLE — cette console ne peut rien épingler : aucun poste ne pourra être vérifié "
                  "automatiquement, et la session ne sera pas retenue.",
                  "Motif : " + reason,
                  "Ce binaire est signé pour être distribué : il lui faut un profil de provisionnement portant un "
                  "groupe d’accès au trousseau."}));
    // The error that every operation must throw carries the mode's own reason.
    const auto refused = SecretStoreError::refusedToDegrade(reason);
    SecretStore& store = *keychain.store();
    const std::function<void()> operations[] = {[&] { store.read("pin.x"); }, [&] { store.write(Bytes{1}, "pin.x"); },
                                                [&] { store.remove("pin.x"); }, [&] { store.list(); }};
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "the store must refuse every operation";
        } catch (const SecretStoreError& e) {
            EXPECT_EQ(e, refused);
        }
    }
}

// With the unlocked test keyring the real probe succeeds.
TEST(ConsoleKeychain, OpenProbesTheRealSecretService) {
    // The real probe needs a session bus named in the environment.
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under scripts/with-test-services.sh";
    const ConsoleKeychain keychain = ConsoleKeychain::open();
    EXPECT_EQ(keychain.mode(), KeychainMode::dataProtection());
    EXPECT_EQ(keychain.capability().probeStatus, 0);
    const auto* store = dynamic_cast<const KeychainSecretStore*>(keychain.store().get());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->service(), ConsoleIdentity::keychainService());
    // The probe leaves nothing stored under its own service.
    EXPECT_TRUE(KeychainSecretStore(ConsoleIdentity::keychainProbeService(), KeychainKind::dataProtection).list().empty());
}

}  // namespace
}  // namespace aidra
