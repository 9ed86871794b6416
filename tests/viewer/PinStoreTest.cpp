/*
 * Tests PinStore, which keeps one 32-byte host identity key per host ID as a "pin."-prefixed item
 * in a SecretStore. A parameterized fixture runs the same table over an in-memory store and a
 * keychain-backed Secret Service store. Each test starts from an empty store, and every item is
 * removed afterwards. The table covers letter-case folding of accounts, pin outcomes, wrong-length
 * stored values, listing and unpinning. Separate tests check that rejected input writes nothing,
 * that only a pin on an empty account writes, that store errors pass through as they are, and the
 * French error texts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "console/viewer/PinStore.hpp"
#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/KeychainSecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {
namespace {

// The same host ID in lower case; kUpper differs only in letter case, so the pair shows whether
// both reach one account.
const std::string kLower = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";
const std::string kUpper = "6F1C2A3E-0D4B-4C8A-9E21-5B7F3C9D1A20";
const std::string kOther = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// Runs f and returns the PinError it throws, or nullopt if f returns normally; any other exception
// type is not caught here, so it fails the test.
template <class F>
std::optional<PinStore::PinError> pinErrorOf(F&& f) {
    try {
        f();
    } catch (const PinStore::PinError& e) {
        return e;
    }
    return std::nullopt;
}

// name becomes the test-name suffix through the generator passed to INSTANTIATE_TEST_SUITE_P; make
// builds a fresh store for each test and may return null when its backend cannot be reached.
struct StoreKind {
    const char* name;
    std::function<std::shared_ptr<SecretStore>()> make;
};

// The same table over the in-memory store and over the real Secret Service (which
// needs the private bus and unlocked keyring of scripts/with-test-services.sh).
class PinStoreTable : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        store = GetParam().make();
        // An ASSERT in SetUp ends the test before its body, so no test body ever runs against a
        // null store.
        ASSERT_TRUE(store);
        // The exact list() comparisons in the tests only hold if each test starts from an empty
        // store.
        ASSERT_TRUE(store->list().empty());
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so it has to skip a null store.
        if (!store) return;
        // Removes every item, including the non-pin "session." one, so the keychain-backed store
        // keeps nothing between tests.
        for (const auto& account : store->list()) store->remove(account);
    }

    std::shared_ptr<SecretStore> store;
};

TEST_P(PinStoreTable, PinReadConflictCorruptionAndListing) {
    PinStore pins(store);
    // other differs from key only in its last byte, so a conflict has to be found by comparing the
    // full content, not just the length.
    const Bytes key(32, 0xa5);
    Bytes other = key;
    other.back() = 0;

    // account() lower-cases the ID before adding the "pin." prefix.
    EXPECT_EQ(PinStore::account(kUpper), "pin." + kLower);
    EXPECT_EQ(pins.pinnedKey(kLower), std::nullopt);

    // Either letter case reaches the one item.
    EXPECT_EQ(pins.pin(key, kUpper), PinStore::Outcome::pinned());
    EXPECT_EQ(store->list(), std::set<std::string>{"pin." + kLower});
    EXPECT_EQ(pins.pinnedKey(kLower), key);
    EXPECT_EQ(pins.pinnedKey(kUpper), key);
    // Pinning the same bytes a second time reports alreadyPinned instead of pinned.
    EXPECT_EQ(pins.pin(key, kLower), PinStore::Outcome::alreadyPinned());

    // A different key is a conflict that carries the stored bytes and leaves them in place.
    EXPECT_EQ(pins.pin(other, kLower), PinStore::Outcome::conflict(key));
    // The conflict did not overwrite the stored value.
    EXPECT_EQ(store->read("pin." + kLower), key);

    // A stored value that is not 32 bytes is corrupted for reading and a conflict for pinning.
    for (const Bytes& bad : {Bytes(33, 0xa5), Bytes{}, Bytes(31, 1)}) {
        // Writing straight through the store skips PinStore's own length check, which is the only
        // way to plant a wrong-length value.
        store->write(bad, "pin." + kLower);
        // corrupted carries the ID as the caller passed it (kUpper here), not the folded account
        // name.
        EXPECT_EQ(pinErrorOf([&] { pins.pinnedKey(kUpper); }), PinStore::PinError::corrupted(kUpper))
            << bad.size() << " bytes";
        // Pinning over a wrong-length value is reported as a conflict carrying those bytes, and
        // the value stays in place.
        EXPECT_EQ(pins.pin(key, kLower), PinStore::Outcome::conflict(bad)) << bad.size() << " bytes";
        EXPECT_EQ(store->read("pin." + kLower), bad);
    }

    // Listing keeps the "pin." items only, as stored.
    store->write(Bytes{1}, "session.https://aidra.ostrel.ch");
    // The non-pin item written just above must not appear in pinnedHostIDs, and the IDs come back
    // lower-case, as the accounts store them.
    EXPECT_EQ(pins.pin(key, kOther), PinStore::Outcome::pinned());
    EXPECT_EQ(pins.pinnedHostIDs(), (std::set<std::string>{kLower, kOther}));

    // unpin folds letter case as well, and removing an account that no longer exists does not
    // throw.
    pins.unpin(kUpper);
    pins.unpin(kUpper);  // no pin left: still no error
    EXPECT_EQ(pins.pinnedKey(kLower), std::nullopt);
    EXPECT_EQ(pins.pinnedHostIDs(), std::set<std::string>{kOther});
    // Unpinning leaves unrelated items untouched.
    EXPECT_EQ(store->read("session.https://aidra.ostrel.ch"), Bytes{1});
}

// Each bad ID (empty, not a UUID, braced, trailing space, one character short) must be rejected by
// all three calls.
TEST_P(PinStoreTable, MalformedInputsWriteNothing) {
    PinStore pins(store);
    const auto malformedID = PinStore::PinError::malformedHostID();
    const auto malformedKey = PinStore::PinError::malformedIdentity();
    for (const std::string& id : std::vector<std::string>{"", "poste-1", "{" + kLower + "}", kLower + " ", kLower.substr(1)}) {
        EXPECT_EQ(pinErrorOf([&] { pins.pinnedKey(id); }), malformedID) << id;
        EXPECT_EQ(pinErrorOf([&] { pins.unpin(id); }), malformedID) << id;
        EXPECT_EQ(pinErrorOf([&] { pins.pin(Bytes(32, 1), id); }), malformedID) << id;
        EXPECT_EQ(pinErrorOf([&] { pins.pin(Bytes(31, 1), id); }), malformedKey) << id;  // the key is checked first
    }
    // A key that is too long or empty is rejected even when the ID is well formed.
    EXPECT_EQ(pinErrorOf([&] { pins.pin(Bytes(33, 1), kLower); }), malformedKey);
    EXPECT_EQ(pinErrorOf([&] { pins.pin(Bytes{}, kLower); }), malformedKey);
    // None of the rejected calls left an item behind.
    EXPECT_TRUE(store->list().empty());
}

// Adding the process ID to the service name keeps items apart when several test processes share
// one keyring.
std::string uniqueService(const char* name) {
    return std::string("test.aidra.pins.") + name + "." + std::to_string(::getpid());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PinStoreTable,
    ::testing::Values(StoreKind{"InMemory", [] { return std::make_shared<InMemorySecretStore>(); }},
                      StoreKind{"SecretService",
                                []() -> std::shared_ptr<SecretStore> {
                                    // With no session bus address, the factory records a failure
                                    // and returns null, which then stops the test at SetUp's
                                    // ASSERT.
                                    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
                                        ADD_FAILURE() << "run under scripts/with-test-services.sh";
                                        return nullptr;
                                    }
                                    return std::make_shared<KeychainSecretStore>(uniqueService("table"),
                                                                                 KeychainKind::dataProtection);
                                }}),
    [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

// Counts every store write: the first pin writes once, the repeat and the upper-case conflict
// write nothing, the planted 33-byte value is the second write, and pinning over it is a conflict
// that writes nothing.
TEST(PinStore, NothingIsWrittenUnlessNothingWasPinned) {
    auto store = std::make_shared<InMemorySecretStore>();
    PinStore pins(store);
    pins.pin(Bytes(32, 1), kLower);
    pins.pin(Bytes(32, 1), kLower);
    pins.pin(Bytes(32, 2), kUpper);
    store->write(Bytes(33, 1), "pin." + kOther);
    pins.pin(Bytes(32, 1), kOther);
    // 1 pin + 1 direct write = 2.
    EXPECT_EQ(store->writes(), 2);
}

// Each PinStore operation must let the store's SecretStoreError through as the same value, not
// turn it into a PinError.
TEST(PinStore, StoreErrorsPassThroughUnchanged) {
    const auto refused = SecretStoreError::refusedToDegrade("aucun groupe d’accès");
    PinStore pins(std::make_shared<FailingSecretStore>(refused));
    // Same pattern as pinErrorOf, but catching SecretStoreError.
    const auto errorOf = [](auto&& f) -> std::optional<SecretStoreError> {
        try {
            f();
        } catch (const SecretStoreError& e) {
            return e;
        }
        return std::nullopt;
    };
    EXPECT_EQ(errorOf([&] { pins.pinnedKey(kLower); }), refused);
    EXPECT_EQ(errorOf([&] { pins.pin(Bytes(32, 1), kLower); }), refused);
    EXPECT_EQ(errorOf([&] { pins.unpin(kLower); }), refused);
    EXPECT_EQ(errorOf([&] { pins.pinnedHostIDs(); }), refused);
}

TEST(PinStore, ErrorDescriptions) {
    EXPECT_EQ(PinStore::PinError::corrupted("ABC").description(),
              "l’épinglage du poste ABC est illisible dans le trousseau");
    EXPECT_STREQ(PinStore::PinError::malformedHostID().what(), "identifiant de poste illisible");
    EXPECT_EQ(PinStore::PinError::malformedIdentity().description(),
              "clé d’identité de poste illisible (32 octets attendus)");
    // corrupted keeps the ID's letter case, so errors for the two spellings compare unequal.
    EXPECT_NE(PinStore::PinError::corrupted("a"), PinStore::PinError::corrupted("A"));
}

}  // namespace
}  // namespace aidra
