#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostError.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/proto/BE.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

using namespace aidra;
using namespace std::chrono;

namespace {

constexpr const char* kHostID = "6f1c2a3b-4d5e-4f60-8172-8394a5b6c7d8";
constexpr const char* kSessionID = "0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9";

SecretBytes fixedKey() {
    Bytes seed(32);
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(i + 1);
    return SecretBytes(seed);
}

system_clock::time_point unixMilliseconds(std::int64_t ms) { return system_clock::time_point(milliseconds(ms)); }

// Fails the writes (or the reads) of one account; passes everything else on.
class FaultyStore : public InMemorySecretStore {
public:
    std::string failWriteOf, failReadOf;
    void write(const Bytes& data, const std::string& account) override {
        if (account == failWriteOf) throw SecretStoreError::keychain(-25308, "SecItemAdd");
        InMemorySecretStore::write(data, account);
    }
    std::optional<Bytes> read(const std::string& account) override {
        if (account == failReadOf) throw SecretStoreError::keychain(-25308, "SecItemCopyMatching");
        return InMemorySecretStore::read(account);
    }
};

template <class E, class Op>
E thrown(Op op) {
    try {
        op();
    } catch (const E& e) {
        return e;
    }
    throw std::logic_error("expected error not thrown");
}

struct Fixture {
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    HostIdentity identity{store, [] { return unixMilliseconds(1'800'000'000'250); }};
};

}  // namespace

TEST(HostIdentity, AttestationIsByteExactAndVerifies) {
    Fixture f;
    f.identity.enrol(kHostID, "t-1", "Cabinet Dupont", "Mac de Léa", true, fixedKey());
    const Bytes sessionKey(32, 0x42);
    const Bytes nonce(16, 0x07);
    const Bytes publicKey = Ed25519::publicKey(fixedKey());

    struct Case { std::int64_t ms; std::int64_t ts; };
    for (const Case c : {Case{1'900, 1}, Case{-500, -1}, Case{1'700'000'000'000, 1'700'000'000}}) {
        const auto a = f.identity.attestation(sessionKey, nonce, unixMilliseconds(c.ms));
        EXPECT_EQ(a.ts, c.ts);
        EXPECT_EQ(a.id, kHostID);
        EXPECT_EQ(a.identity, Base64URL::encode(publicKey));
        EXPECT_EQ(a.nonce, Base64URL::encode(nonce));
        EXPECT_TRUE(a.forceAllowed);
        EXPECT_EQ(a.name, "Mac de Léa");

        // The transcript laid out by hand: context, id, identity, session key, nonce, ts, flag, name.
        Bytes expected(DomainSeparation::attestationContext.begin(), DomainSeparation::attestationContext.end());
        const Bytes id{0x6f, 0x1c, 0x2a, 0x3b, 0x4d, 0x5e, 0x4f, 0x60, 0x81, 0x72, 0x83, 0x94, 0xa5, 0xb6, 0xc7, 0xd8};
        const auto ts = BE::u64(static_cast<std::uint64_t>(c.ts));
        const std::string name = "Mac de Léa";
        const auto n = BE::u16(static_cast<std::uint16_t>(name.size()));
        for (ByteView part : {ByteView(id), ByteView(publicKey), ByteView(sessionKey), ByteView(nonce), ByteView(ts)})
            expected.insert(expected.end(), part.begin(), part.end());
        expected.push_back(1);
        expected.insert(expected.end(), n.begin(), n.end());
        expected.insert(expected.end(), name.begin(), name.end());
        EXPECT_EQ(a.parsedFields().transcript(sessionKey), expected);
        EXPECT_TRUE(Ed25519::verify(publicKey, expected, *Base64URL::decode(a.sig)));
        EXPECT_EQ(a, f.identity.attestation(sessionKey, nonce, unixMilliseconds(c.ms))) << "reproducible";
    }
    EXPECT_NE(f.identity.attestation(sessionKey).nonce, f.identity.attestation(sessionKey).nonce);
}

TEST(HostIdentity, AttestationFailures) {
    const Bytes sessionKey(32, 1);
    Fixture notEnrolled;
    EXPECT_EQ(thrown<HostAuthError>([&] { notEnrolled.identity.attestation(sessionKey); }), HostAuthError::notEnrolled());

    Fixture f;
    f.identity.enrol(kHostID, std::nullopt, std::nullopt, "Mac", false);
    EXPECT_EQ(thrown<HostAuthError>([&] { f.identity.attestation(sessionKey, Bytes(15, 0)); }).description(),
              "attestation impossible à construire : champ « nonce » illisible dans l'attestation du poste");

    Fixture badID;
    badID.identity.enrol("poste-7", std::nullopt, std::nullopt, "Mac", false);
    EXPECT_EQ(thrown<HostAuthError>([&] { badID.identity.attestation(sessionKey); }).description(),
              "attestation impossible à construire : identifiant de poste illisible : poste-7");

    auto failing = std::make_shared<FaultyStore>();
    HostIdentity broken(failing);
    broken.enrol(kHostID, std::nullopt, std::nullopt, "Mac", false);
    failing->failReadOf = HostIdentity::Account::identityKey;
    EXPECT_EQ(thrown<SecretStoreError>([&] { broken.attestation(sessionKey); }).status(), -25308);
    EXPECT_FALSE(broken.state().isEnrolled());
}

TEST(HostIdentity, PrepareRefusals) {
    Fixture f;
    EXPECT_EQ(thrown<HostIdentityError>([&] { f.identity.prepareEnrolment("123456", kSessionID, false, " \n\t "); })
                  .description(),
              "champ obligatoire vide : host_name");
    EXPECT_EQ(thrown<HostError>([&] { f.identity.prepareEnrolment("123456", "nope", false, "Mac"); }),
              HostError::malformed("session_id"));

    struct Case { std::optional<std::string> tenant; std::string shown; };
    for (const auto& c : {Case{"\x01" "Cabinet" "\x02", "Cabinet"}, Case{std::nullopt, "(entreprise non communiquée)"}}) {
        Fixture enrolled;
        enrolled.identity.enrol(kHostID, std::nullopt, c.tenant, "Mac", false);
        EXPECT_EQ(thrown<HostIdentityError>([&] { enrolled.identity.prepareEnrolment("123456", kSessionID, false, "Mac"); }),
                  HostIdentityError::alreadyEnrolled(c.shown));
    }
    EXPECT_EQ(f.store->writes(), 0);
}

TEST(HostIdentity, PrepareSignsTheEnrolmentTranscriptAndCommitStoresBoth) {
    Fixture f;
    const auto prepared = f.identity.prepareEnrolment("123456", kSessionID, true, "  Mac de Léa \n");
    EXPECT_EQ(prepared.name, "Mac de Léa");
    EXPECT_EQ(f.store->writes(), 0) << "nothing stored before commit";

    Bytes transcript(DomainSeparation::enrolmentContext.begin(), DomainSeparation::enrolmentContext.end());
    const auto digest = Sha256::hash(bytesOf("123456"));
    const Bytes identity = *Base64URL::decode(prepared.identity);
    const Bytes session{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x40, 0x61, 0x82, 0x73, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9};
    transcript.insert(transcript.end(), digest.begin(), digest.end());
    transcript.insert(transcript.end(), identity.begin(), identity.end());
    transcript.insert(transcript.end(), session.begin(), session.end());
    transcript.push_back(1);
    const auto n = BE::u16(static_cast<std::uint16_t>(prepared.name.size()));
    transcript.insert(transcript.end(), n.begin(), n.end());
    transcript.insert(transcript.end(), prepared.name.begin(), prepared.name.end());
    EXPECT_TRUE(Ed25519::verify(identity, transcript, *Base64URL::decode(prepared.signature)));

    const auto record = f.identity.commit(prepared, kHostID, "t-1", "Cabinet", false);
    EXPECT_EQ(record, (EnrolmentRecord{kHostID, "t-1", "Cabinet", "Mac de Léa", 1'800'000'000.25 - 978'307'200.0,
                                       false, prepared.identity}));
    EXPECT_EQ(f.identity.state(), EnrolmentState::enrolled(record));
    EXPECT_EQ(f.identity.publicKey(), identity);
    EXPECT_EQ(f.store->read(HostIdentity::Account::identityKey), prepared.privateKeyRaw.copy());
    EXPECT_EQ(stringOf(*f.store->read(HostIdentity::Account::enrolment)),
              "{\"host_id\":\"" + std::string(kHostID) +
                  "\",\"tenant_id\":\"t-1\",\"tenant_name\":\"Cabinet\",\"host_name\":\"Mac de Léa\","
                  "\"enrolled_at\":821692800.25,\"force_allowed\":false,\"pubkey\":\"" + prepared.identity + "\"}");
}

TEST(HostIdentity, CommitRefusalsAndFailedRecordWriteLeaveNothing) {
    Fixture f;
    const auto prepared = f.identity.prepareEnrolment("123456", kSessionID, false, "Mac");
    struct Case { std::string hostID; std::optional<std::string> tenantID, tenantName; const char* field; };
    // Unicode white space counts as white space: a name of one no-break space is no name.
    for (const auto& c : {Case{" ", "t", "n", "host_id"}, Case{kHostID, "\n", "n", "tenant_id"},
                          Case{kHostID, "t", "   ", "tenant_name"}, Case{kHostID, "t", "\u00A0", "tenant_name"},
                          Case{kHostID, "\u2003\u3000", "n", "tenant_id"}}) {
        EXPECT_EQ(thrown<HostIdentityError>([&] { f.identity.commit(prepared, c.hostID, c.tenantID, c.tenantName); }),
                  HostIdentityError::emptyField(c.field));
    }
    EXPECT_EQ(f.store->writes(), 0);
    for (const char* name : {"\u00A0", " \u202F\u2028 "})
        EXPECT_EQ(thrown<HostIdentityError>([&] { f.identity.prepareEnrolment("123456", kSessionID, false, name); }),
                  HostIdentityError::emptyField("host_name"))
            << name;
    EXPECT_EQ(f.identity.prepareEnrolment("123456", kSessionID, false, "\u00A0Mac\u3000").name, "Mac");

    auto faulty = std::make_shared<FaultyStore>();
    faulty->failWriteOf = HostIdentity::Account::enrolment;
    HostIdentity identity(faulty);
    EXPECT_THROW(identity.commit(prepared, kHostID, std::nullopt, std::nullopt), SecretStoreError);
    EXPECT_TRUE(faulty->list().empty()) << "neither key nor record";
    EXPECT_FALSE(identity.state().isEnrolled());
}

TEST(HostIdentity, ConcurrentCommitsAndAttestationsGiveExactlyOneEnrolment) {
    Fixture f;
    std::vector<PreparedEnrolment> prepared;
    for (int i = 0; i < 8; ++i) prepared.push_back(f.identity.prepareEnrolment("123456", kSessionID, false, "Mac"));
    std::atomic<int> committed{0}, refused{0}, attested{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            try {
                f.identity.commit(prepared[i], kHostID, std::nullopt, std::nullopt);
                ++committed;
            } catch (const HostIdentityError& e) {
                if (e.kind() == HostIdentityError::Kind::alreadyEnrolled) ++refused;
            }
        });
        threads.emplace_back([&] {
            try {
                f.identity.attestation(Bytes(32, 3));
                ++attested;
            } catch (const HostAuthError&) {
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(refused, 7);
    // The stored key is the one of the stored record.
    const auto record = f.identity.loadRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(Base64URL::encode(*f.identity.publicKey()), record->pubkey);
    EXPECT_EQ(f.store->writes(), 2);
}

TEST(HostIdentity, FlagUpdateAndUnenrolment) {
    Fixture f;
    EXPECT_EQ(thrown<HostIdentityError>([&] { f.identity.setForceAllowed(true); }), HostIdentityError::notEnrolled());
    const auto record = f.identity.enrol(kHostID, std::nullopt, std::nullopt, "Mac", false);
    EXPECT_TRUE(f.identity.setForceAllowed(true).forceAllowed);
    EXPECT_TRUE(f.identity.loadRecord()->forceAllowed);

    // An empty key blob reads as not enrolled, yet the flag can still be changed.
    f.store->write(Bytes{}, HostIdentity::Account::identityKey);
    EXPECT_FALSE(f.identity.state().isEnrolled());
    EXPECT_FALSE(f.identity.setForceAllowed(false).forceAllowed);

    f.identity.unenrol();
    EXPECT_TRUE(f.store->list().empty());
    f.identity.unenrol();

    auto faulty = std::make_shared<InMemorySecretStore>();
    faulty->write(bytesOf("{not json"), HostIdentity::Account::enrolment);
    faulty->write(Bytes(32, 1), HostIdentity::Account::identityKey);
    EXPECT_FALSE(HostIdentity(faulty).state().isEnrolled());
}

TEST(HostIdentity, SanitizedNames) {
    struct Case { std::string in, out; };
    const std::vector<Case> cases = {
        {std::string(100, 'a'), std::string(64, 'a')},
        {"\x01\x02\x1b", "(nom non communiqué)"},
        {"a\u00b7b", "ab"},
        {"  Mac  ", "Mac"},
    };
    for (const auto& c : cases) EXPECT_EQ(HostIdentity::sanitizedName(c.in), c.out);
    EnrolmentRecord r{kHostID, std::nullopt, std::nullopt, "\x01", 0, false, ""};
    EXPECT_EQ(r.displayName(), "(nom non communiqué)");
    EXPECT_EQ(r.displayTenant(), "(entreprise non communiquée)");
}

TEST(EnrolmentRecord, OptionalTenantAndRequiredFields) {
    const EnrolmentRecord r{kHostID, std::nullopt, std::nullopt, "Mac", 12.5, true, "k"};
    const Bytes json = ProtoJSON::encode(r);
    EXPECT_EQ(stringOf(json), "{\"host_id\":\"" + std::string(kHostID) +
                                  "\",\"host_name\":\"Mac\",\"enrolled_at\":12.5,\"force_allowed\":true,\"pubkey\":\"k\"}");
    EXPECT_EQ(ProtoJSON::decode<EnrolmentRecord>(json), r);
    EXPECT_THROW(ProtoJSON::decode<EnrolmentRecord>(bytesOf("{\"host_id\":\"x\",\"host_name\":\"M\",\"enrolled_at\":1,"
                                                            "\"force_allowed\":null,\"pubkey\":\"k\"}")),
                 ProtoJSONError);
}

TEST(BillingIdentityProof, MadeOnceUnderOneLockAndVerifies) {
    auto store = std::make_shared<InMemorySecretStore>();
    const Bytes sessionKey(32, 9);
    std::vector<BillingIdentityProof> proofs(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { proofs[i] = makeBillingIdentityProof(*store, sessionKey); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(store->writes(), 1) << "one key made";
    for (const auto& p : proofs) {
        EXPECT_EQ(p.identity, proofs[0].identity);
        EXPECT_TRUE(p.verifies(BillingIdentityProof::SessionKey(sessionKey.data(), 32)));
    }
    EXPECT_EQ(Base64URL::encode(Ed25519::publicKey(*store->read("billing-continuity-key-v1"))), proofs[0].identity);

    EXPECT_EQ(thrown<HostAuthError>([&] { makeBillingIdentityProof(*store, Bytes(31, 0)); }),
              HostAuthError::malformed("billing session key"));
    HostIdentity identity(store);
    EXPECT_EQ(identity.billingProof(sessionKey).identity, proofs[0].identity);
}
