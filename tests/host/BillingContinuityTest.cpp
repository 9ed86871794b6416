/*
 * Tests that makeBillingIdentityProof creates one Ed25519 private key under a fixed account in a
 * secret store on first use, reuses it for every later proof, and signs each 32-byte session key
 * with a label in front of it. ScriptedStore counts reads and can throw a keychain error on read
 * or write. With it the tests show that a bad session key is refused before the store is touched,
 * that a corrupted item is never overwritten, and that store failures reach the caller.
 * MeetingStore holds a first reader inside read, so two concurrent first proofs would each find
 * the store empty unless their reads are serialized.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "core/crypto/CryptoError.hpp"
#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostError.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"
#include "crypto/ErrorOf.hpp"
#include "support/TsanSuppressions.hpp"

namespace aidra {
namespace {

// Account the key is stored under; the tests expect the store to list exactly this one.
constexpr const char* kAccount = "billing-continuity-key-v1";

// Fill 1 and fill 2 give two distinct 32-byte session keys.
Bytes sessionKey(std::uint8_t fill) { return Bytes(32, fill); }

// An in-memory store that counts reads and can fail one operation.
class ScriptedStore : public InMemorySecretStore {
public:
    using InMemorySecretStore::InMemorySecretStore;
    int reads = 0;
    bool failRead = false, failWrite = false;

    std::optional<Bytes> read(const std::string& account) override {
        ++reads;
        // Thrown after the counter is bumped, so a failing read still counts in reads.
        if (failRead) throw SecretStoreError::keychain(-25308, "SecItemCopyMatching");
        return InMemorySecretStore::read(account);
    }
    void write(const Bytes& data, const std::string& account) override {
        if (failWrite) throw SecretStoreError::keychain(-25308, "SecItemAdd");
        InMemorySecretStore::write(data, account);
    }
};

// Accepts only letters, digits, '-' and '_', so any '=' padding or '+' or '/' fails; an empty
// string passes.
bool isBase64URLWithoutPadding(const std::string& text) {
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}

TEST(BillingContinuity, FirstProofMakesTheKeyLaterProofsReuseIt) {
    ScriptedStore store;
    const BillingIdentityProof first = makeBillingIdentityProof(store, sessionKey(1));
    EXPECT_EQ(store.writes(), 1);
    EXPECT_EQ(store.list(), std::set<std::string>{kAccount});
    const Bytes privateKey = *store.read(kAccount);
    EXPECT_EQ(privateKey.size(), 32u);
    EXPECT_EQ(first.identity, Base64URL::encode(Ed25519::publicKey(privateKey)));

    const BillingIdentityProof second = makeBillingIdentityProof(store, sessionKey(2));
    EXPECT_EQ(store.writes(), 1);
    EXPECT_EQ(second.identity, first.identity);
    for (const auto& p : {first, second}) {
        // A 32-byte public key is 256 bits, or 42.67 six-bit characters, so 43 without padding; a
        // 64-byte Ed25519 signature likewise gives 86.
        EXPECT_EQ(p.identity.size(), 43u);
        EXPECT_EQ(p.signature.size(), 86u);
        EXPECT_TRUE(isBase64URLWithoutPadding(p.identity) && isBase64URLWithoutPadding(p.signature));
    }

    // Bound to its own session key, and only with the label in front of it.
    const Bytes k2 = sessionKey(2);
    EXPECT_TRUE(second.verifies(BillingIdentityProof::SessionKey(k2.data(), 32)));
    const Bytes k1 = sessionKey(1);
    EXPECT_FALSE(second.verifies(BillingIdentityProof::SessionKey(k1.data(), 32)));
    const Bytes publicKey = Base64URL::decode(second.identity).value();
    const Bytes signature = Base64URL::decode(second.signature).value();
    // The raw session key alone does not verify, so the signed message must include the label.
    EXPECT_FALSE(Ed25519::verify(publicKey, k2, signature)) << "without the label";

    // A new store is a new key.
    ScriptedStore other;
    EXPECT_NE(makeBillingIdentityProof(other, sessionKey(1)).identity, first.identity);

    // Extra members of the JSON form are ignored.
    const std::string json = R"({"signature":")" + first.signature + R"(","identity":")" + first.identity +
                             R"(","note":1})";
    // The members also come in a different order from the encoder's, and the extra one is a
    // number.
    EXPECT_EQ(ProtoJSON::decode<BillingIdentityProof>(Bytes(json.begin(), json.end())), first);
}

TEST(BillingContinuity, FailuresReachTheCallerAndLeaveTheStoreAsItWas) {
    // 31 and 33 straddle the required 32 bytes, and 0 is the empty case.
    for (std::size_t length : {31u, 33u, 0u}) {
        ScriptedStore store;
        EXPECT_EQ(test::errorOf<HostAuthError>([&] { makeBillingIdentityProof(store, Bytes(length, 7)); }),
                  HostAuthError::malformed("billing session key"));
        EXPECT_EQ(store.reads, 0) << "checked before the store is read";
    }

    const Bytes corrupted(31, 5);
    // A 31-byte item is too short to be a 32-byte private key, so the proof fails in the crypto
    // layer.
    ScriptedStore shortItem({{kAccount, corrupted}});
    EXPECT_TRUE(test::errorOf<CryptoError>([&] { makeBillingIdentityProof(shortItem, sessionKey(1)); }));
    EXPECT_EQ(shortItem.read(kAccount), corrupted) << "never overwritten";
    EXPECT_EQ(shortItem.writes(), 0);

    ScriptedStore unreadable;
    unreadable.failRead = true;
    EXPECT_EQ(test::errorOf<SecretStoreError>([&] { makeBillingIdentityProof(unreadable, sessionKey(1)); }),
              SecretStoreError::keychain(-25308, "SecItemCopyMatching"));

    ScriptedStore unwritable;
    unwritable.failWrite = true;
    EXPECT_EQ(test::errorOf<SecretStoreError>([&] { makeBillingIdentityProof(unwritable, sessionKey(1)); }),
              SecretStoreError::keychain(-25308, "SecItemAdd"));
    // A failed write leaves no item behind, so the next proof starts from an empty store again.
    EXPECT_TRUE(unwritable.list().empty());
}

// Holds the first reader of the billing key inside read until a second reader arrives
// there too, or for a while. Two proofs that read without one lock around read, make
// and write then both find the store empty and each write a key of their own.
class MeetingStore : public InMemorySecretStore {
public:
    std::optional<Bytes> read(const std::string& account) override {
        {
            std::unique_lock lk(m_);
            ++inside_;
            met_ = met_ || inside_ > 1;
            cv_.notify_all();
            // The second reader sets met_ and wakes the first. If reads are serialized, inside_
            // never passes 1, and the first reader waits the full 200 ms with met_ still false.
            cv_.wait_for(lk, std::chrono::milliseconds(200), [&] { return met_; });
        }
        auto found = InMemorySecretStore::read(account);
        std::lock_guard lk(m_);
        --inside_;
        return found;
    }
    bool readersMet() {
        std::lock_guard lk(m_);
        return met_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int inside_ = 0;
    bool met_ = false;
};

TEST(BillingContinuity, TwoFirstProofsAtOnceAgreeOnOneKey) {
    MeetingStore store;
    BillingIdentityProof a, b;
    std::thread first([&] { a = makeBillingIdentityProof(store, sessionKey(1)); });
    std::thread second([&] { b = makeBillingIdentityProof(store, sessionKey(2)); });
    first.join();
    second.join();
    // met_ stays false only if no two reads were ever inside read at once.
    EXPECT_FALSE(store.readersMet()) << "the two reads overlapped";
    EXPECT_EQ(store.writes(), 1);
    EXPECT_EQ(a.identity, b.identity);
    EXPECT_EQ(Base64URL::encode(Ed25519::publicKey(*store.read(kAccount))), a.identity);
}

}  // namespace
}  // namespace aidra
