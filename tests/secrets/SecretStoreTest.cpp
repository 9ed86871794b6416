/*
 * Checks the fixed French texts and equality of store errors, the contents and write counter of
 * the in-memory store (alone and under concurrent writers), and that the failing store throws the
 * error it was built with from each of its operations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;

TEST(SecretStoreError, DescriptionsAreTheFixedFrenchTexts) {
    // Each case pairs a factory call with the exact text that both description() and what() must
    // give, so any change of wording shows up here.
    struct Case { SecretStoreError error; std::string text; };
    const std::vector<Case> cases = {
        {SecretStoreError::keychain(-25308, "SecItemAdd"), "trousseau : SecItemAdd a rendu OSStatus -25308"},
        {SecretStoreError::keychain(7, "SecItemCopyMatching(all)"), "trousseau : SecItemCopyMatching(all) a rendu OSStatus 7"},
        {SecretStoreError::corrupted("pin.x"), "entrée « pin.x » illisible"},
        {SecretStoreError::refusedToDegrade("motif"),
         "trousseau indisponible, et le repli est refusé sur une construction signée : motif"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text.c_str());
    }
    // Errors with the same status and operation compare equal; a different status, or a different
    // kind with the same text, compares unequal.
    EXPECT_EQ(SecretStoreError::keychain(-1, "SecItemAdd"), SecretStoreError::keychain(-1, "SecItemAdd"));
    EXPECT_FALSE(SecretStoreError::keychain(-1, "SecItemAdd") == SecretStoreError::keychain(-2, "SecItemAdd"));
    EXPECT_FALSE(SecretStoreError::corrupted("a") == SecretStoreError::refusedToDegrade("a"));
}

TEST(InMemorySecretStore, KeepsItemsAndCountsWrites) {
    InMemorySecretStore store({{"a", bytesOf("1")}, {"b", bytesOf("2")}});
    EXPECT_EQ(store.read("missing"), std::nullopt);
    store.remove("missing");
    store.write(bytesOf("3"), "c");
    store.write(Bytes{0, 1, 0}, "a");
    EXPECT_EQ(store.list(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store.read("a"), (Bytes{0, 1, 0}));
    // Only write calls are counted: the two entries given to the constructor are not, and the
    // remove below leaves the count unchanged.
    EXPECT_EQ(store.writes(), 2);
    store.remove("b");
    EXPECT_EQ(store.writes(), 2);
    EXPECT_EQ(store.list(), (std::set<std::string>{"a", "c"}));
}

TEST(InMemorySecretStore, ConcurrentWritesAreAllCounted) {
    InMemorySecretStore store;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Four threads of 100 writes give 400 counted writes. Each thread reuses its own key,
            // "k0" to "k3", so the list ends with four names.
            for (int i = 0; i < 100; ++i) store.write(Bytes{uint8_t(i)}, "k" + std::to_string(t));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(store.writes(), 400);
    EXPECT_EQ(store.list().size(), 4u);
}

TEST(FailingSecretStore, EveryOperationFailsWithTheStoredError) {
    const auto refused = SecretStoreError::refusedToDegrade("signé");
    FailingSecretStore store(refused);
    const std::vector<std::function<void()>> operations = {
        [&] { store.read("a"); },
        [&] { store.write(Bytes{1}, "a"); },
        [&] { store.remove("a"); },
        [&] { store.list(); },
    };
    for (const auto& op : operations) {
        try {
            op();
            // Reached only when the operation returned instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const SecretStoreError& e) {
            EXPECT_EQ(e, refused);
        }
    }
    // An exception of another type keeps its own type: list() throws std::runtime_error, not a
    // store error.
    FailingSecretStore other(std::runtime_error("x"));
    EXPECT_THROW(other.list(), std::runtime_error);
}
