/*
 * Checks how the console judges a host's relayed attestation. HostVerification::verdict compares
 * the attestation with the requested host id, the session key it must be signed for and any pinned
 * key; check adds reading the pin from a PinStore and building journal lines. SigningHost enrols a
 * real HostIdentity in an in-memory store so that its attestations carry genuine signatures, and
 * the fixture signs one over a fresh session key. The verdict table alters copies of that
 * attestation one field at a time. Further tests cover the verdict predicates, constant-time
 * comparison, pin read failures and an attestation signed outside this code.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "console/viewer/HostVerification.hpp"
#include "console/viewer/ViewerEnding.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/identity/HostIdentity.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/secrets/FailingSecretStore.hpp"
#include "core/secrets/InMemorySecretStore.hpp"
#include "core/secrets/SecretStoreError.hpp"

namespace aidra {
namespace {

// Two well-formed UUIDs: the signing host's id and one that is never enrolled.
const std::string kSigningHostID = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";
const std::string kOtherHostID = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// Expected invalid verdicts; equality includes the reason text, so an invalid verdict with any
// other reason does not match.
const HostVerdict kUnreadable = HostVerdict::invalid("l’attestation relayée pour ce poste est illisible");
const HostVerdict kMissing =
    HostVerdict::invalid("aucune attestation relayée, alors qu’une clé est épinglée pour ce poste");
const HostVerdict kOtherHost = HostVerdict::invalid("l’attestation désigne un autre poste que celui demandé");
const HostVerdict kBadSignature =
    HostVerdict::invalid("la signature de l’attestation ne vérifie pas pour cette séance");

// A host enrolled through the core's own host-side identity, signing real attestations.
struct SigningHost {
    // Enrols the host id with a display name in its own in-memory store, so each SigningHost has
    // its own identity key.
    explicit SigningHost(const std::string& hostID) : identity(std::make_shared<InMemorySecretStore>()) {
        identity.enrol(hostID, std::nullopt, std::nullopt, "Mac de l’accueil", true);
    }
    // The identity's public key, the value a console pins.
    Bytes key() const { return *identity.publicKey(); }
    HostAttestation attest(ByteView sessionKey) { return identity.attestation(sessionKey); }

    HostIdentity identity;
};

// Members initialize in declaration order, so the host and the session key exist before the
// attestation that is signed over them.
class HostVerificationTest : public ::testing::Test {
protected:
    SigningHost host{kSigningHostID};
    Bytes sessionKey = Keypair().publicKeyRaw();
    HostAttestation attestation = host.attest(sessionKey);
};

std::string b64(const Bytes& b) { return Base64URL::encode(b); }

TEST_F(HostVerificationTest, VerdictTable) {
    const Bytes pinned = host.key();
    Bytes almost = pinned;
    // Flipping the low bit of the last byte gives a key of the pin's length that is not equal to
    // it.
    almost.back() ^= 1;
    const Bytes otherSession = Keypair().publicKeyRaw();
    SigningHost impostor(kSigningHostID);  // same host id, another identity key

    using Change = std::function<void(HostAttestation&)>;
    struct Case {
        const char* name;
        Change change;  // applied to a copy of the real attestation; null: none given
        bool unreadable;
        std::string requested;
        Bytes session;
        std::optional<Bytes> pin;
        HostVerdict expected;
    };
    // An empty Change means no attestation is given; same passes an unchanged copy.
    const Change none{};
    const Change same = [](HostAttestation&) {};
    // The table shows several rules. Ids match regardless of letter case but must be UUIDs. The
    // pin must match whole, in length and bytes, or the verdict is divergent. The unreadable flag
    // wins even over a good attestation. Malformed fields make the attestation unreadable. The
    // signature covers the session key, name, time stamp, forced flag and nonce. An identity that
    // cannot verify gives a bad signature even when nothing is pinned.
    const Case cases[] = {
        {"pinned key", same, false, kSigningHostID, sessionKey, pinned, HostVerdict::verified()},
        {"upper-case requested id", same, false, "6F1C2A3E-0D4B-4C8A-9E21-5B7F3C9D1A20", sessionKey, pinned,
         HostVerdict::verified()},
        {"upper-case attested id", [](HostAttestation& a) { a.id = "6F1C2A3E-0D4B-4C8A-9E21-5B7F3C9D1A20"; }, false,
         kSigningHostID, sessionKey, pinned, HostVerdict::verified()},
        {"nothing pinned", same, false, kSigningHostID, sessionKey, std::nullopt, HostVerdict::unknown()},
        {"pin differs in its last byte", same, false, kSigningHostID, sessionKey, almost, HostVerdict::divergent()},
        {"another key pinned", same, false, kSigningHostID, sessionKey, impostor.key(), HostVerdict::divergent()},
        {"pin of another length", same, false, kSigningHostID, sessionKey, Bytes(33, 7), HostVerdict::divergent()},
        {"no attestation, no pin", none, false, kSigningHostID, sessionKey, std::nullopt, HostVerdict::absent()},
        {"no attestation, a pin", none, false, kSigningHostID, sessionKey, pinned, kMissing},
        {"unreadable, no pin", none, true, kSigningHostID, sessionKey, std::nullopt, kUnreadable},
        {"unreadable wins over a good attestation", same, true, kSigningHostID, sessionKey, pinned, kUnreadable},
        {"another host requested", same, false, kOtherHostID, sessionKey, pinned, kOtherHost},
        {"requested id is no UUID", same, false, "poste-1", sessionKey, pinned, kOtherHost},
        {"attested id is no UUID", [](HostAttestation& a) { a.id = "poste-1"; }, false, kSigningHostID, sessionKey, pinned,
         kOtherHost},
        {"identity of 31 bytes", [](HostAttestation& a) { a.identity = b64(Bytes(31, 1)); }, false, kSigningHostID,
         sessionKey, pinned, kUnreadable},
        {"identity in padded base64", [](HostAttestation& a) { a.identity += "="; }, false, kSigningHostID, sessionKey,
         pinned, kUnreadable},
        {"nonce of 15 bytes", [](HostAttestation& a) { a.nonce = b64(Bytes(15, 1)); }, false, kSigningHostID, sessionKey,
         pinned, kUnreadable},
        {"signature of 63 bytes", [](HostAttestation& a) { a.sig = b64(Bytes(63, 1)); }, false, kSigningHostID, sessionKey,
         pinned, kUnreadable},
        {"name over 65,535 bytes", [](HostAttestation& a) { a.name = std::string(65'536, 'a'); }, false, kSigningHostID,
         sessionKey, pinned, kUnreadable},
        {"signed for another session", same, false, kSigningHostID, otherSession, pinned, kBadSignature},
        {"session key of 31 bytes", same, false, kSigningHostID, Bytes(31, 1), pinned, kBadSignature},
        {"name changed", [](HostAttestation& a) { a.name += "!"; }, false, kSigningHostID, sessionKey, pinned, kBadSignature},
        {"time stamp changed", [](HostAttestation& a) { a.ts += 1; }, false, kSigningHostID, sessionKey, pinned,
         kBadSignature},
        {"forced flag changed", [](HostAttestation& a) { a.forceAllowed = !a.forceAllowed; }, false, kSigningHostID,
         sessionKey, pinned, kBadSignature},
        {"nonce changed", [](HostAttestation& a) { a.nonce = b64(Bytes(16, 9)); }, false, kSigningHostID, sessionKey, pinned,
         kBadSignature},
        {"pinned identity put on the impostor's signature",
         [&](HostAttestation& a) { a = impostor.attest(sessionKey); a.identity = b64(pinned); }, false, kSigningHostID,
         sessionKey, pinned, kBadSignature},
        {"signature changed",
         [](HostAttestation& a) {
             Bytes sig = *Base64URL::decode(a.sig);
             sig[10] ^= 0x40;
             a.sig = b64(sig);
         },
         false, kSigningHostID, sessionKey, pinned, kBadSignature},
        {"identity that is no key", [](HostAttestation& a) { a.identity = b64(Bytes(32, 0xff)); }, false, kSigningHostID,
         sessionKey, std::nullopt, kBadSignature},
    };
    for (const auto& c : cases) {
        std::optional<HostAttestation> given;
        // Without a change, the attestation stays absent, as when the peer relayed none.
        if (c.change) {
            given = attestation;
            c.change(*given);
        }
        EXPECT_EQ(HostVerification::verdict(given, c.unreadable, c.requested, c.session, c.pin), c.expected)
            << c.name;
    }
}

// verified is neither a refusal nor unverified; unknown and absent are unverified without being
// refusals; divergent and invalid verdicts are both.
TEST(HostVerdict, PredicatesAndJournalNames) {
    EXPECT_FALSE(HostVerdict::verified().isRefusal());
    EXPECT_FALSE(HostVerdict::verified().isUnverified());
    for (const auto& v : {HostVerdict::unknown(), HostVerdict::absent()}) {
        EXPECT_FALSE(v.isRefusal());
        EXPECT_TRUE(v.isUnverified());
    }
    for (const auto& v : {HostVerdict::divergent(), kBadSignature}) {
        EXPECT_TRUE(v.isRefusal());
        EXPECT_TRUE(v.isUnverified());
    }
    EXPECT_EQ(HostVerdict::absent().journalName(), "absent");
    // An invalid verdict's journal name embeds its reason in quotes, and two different reasons
    // make two unequal verdicts.
    EXPECT_EQ(kOtherHost.journalName(), "invalid(\"l’attestation désigne un autre poste que celui demandé\")");
    EXPECT_NE(HostVerdict::invalid("a"), HostVerdict::invalid("b"));
}

TEST(HostVerification, ConstantTimeEqual) {
    // Byte strings of different lengths are unequal, even when one is a prefix of the other; two
    // empty ones are equal.
    EXPECT_TRUE(HostVerification::constantTimeEqual(Bytes{}, Bytes{}));
    EXPECT_FALSE(HostVerification::constantTimeEqual(Bytes{}, Bytes{0}));
    EXPECT_FALSE(HostVerification::constantTimeEqual(Bytes{1, 2}, Bytes{1, 2, 0}));
    EXPECT_TRUE(HostVerification::constantTimeEqual(Bytes{1, 2, 3}, Bytes{1, 2, 3}));
    EXPECT_FALSE(HostVerification::constantTimeEqual(Bytes{1, 2, 3}, Bytes{0, 2, 3}));
    EXPECT_FALSE(HostVerification::constantTimeEqual(Bytes{1, 2, 3}, Bytes{1, 2, 2}));
}

// The pin comes from the store; a store that cannot give it leaves the host unverified.
TEST_F(HostVerificationTest, CheckReadsThePinAndAReadErrorNeverVerifies) {
    ViewerPeerPayload peer;
    peer.host = attestation;

    auto memory = std::make_shared<InMemorySecretStore>();
    PinStore pins(memory);
    // The host's key is pinned first, so check finds it in the store by host id.
    EXPECT_EQ(pins.pin(host.key(), kSigningHostID), PinStore::Outcome::pinned());
    const HostCheck verified = HostVerification::check(peer, kSigningHostID, sessionKey, &pins);
    EXPECT_EQ(verified.verdict, HostVerdict::verified());
    EXPECT_EQ(verified.pinReadError, std::nullopt);
    EXPECT_EQ(verified.journal(), std::vector<std::string>{"Identité du poste vérifiée contre la clé épinglée sur ce Mac."});

    // With no pin store at all, the host stays unknown, however good its attestation.
    EXPECT_EQ(HostVerification::check(peer, kSigningHostID, sessionKey, nullptr).verdict, HostVerdict::unknown());

    // The stored key followed by one stray byte: unreadable, so unpinned, though its
    // first 32 bytes are the very key that signed.
    Bytes stray = host.key();
    stray.push_back(0);
    // Writes straight to the store under the pin's account name, going around PinStore.
    memory->write(stray, PinStore::account(kSigningHostID));
    const HostCheck corrupted = HostVerification::check(peer, kSigningHostID, sessionKey, &pins);
    EXPECT_EQ(corrupted.verdict, HostVerdict::unknown());
    EXPECT_EQ(corrupted.journal(),
              (std::vector<std::string>{"⚠ trousseau illisible pour ce poste : son identité ne peut pas être vérifiée "
                                        "(l’épinglage du poste " + kSigningHostID + " est illisible dans le trousseau).",
                                        "⚠ identité du poste non vérifiée : unknown"}));

    // A store that fails with this keychain error; its description comes back as pinReadError, and
    // the host stays unknown.
    PinStore locked(std::make_shared<FailingSecretStore>(SecretStoreError::keychain(-25308, "SecItemCopyMatching")));
    const HostCheck failing = HostVerification::check(peer, kSigningHostID, sessionKey, &locked);
    EXPECT_EQ(failing.verdict, HostVerdict::unknown());
    EXPECT_EQ(failing.pinReadError, SecretStoreError::keychain(-25308, "SecItemCopyMatching").description());

    ViewerPeerPayload bare;
    // With no attestation, the verdict is absent even though the pin store fails.
    EXPECT_EQ(HostVerification::check(bare, kSigningHostID, sessionKey, &locked).verdict, HostVerdict::absent());

    ViewerPeerPayload tampered = peer;
    // Changing the name after signing breaks the signature, which is a refusal, and the journal
    // ends with its reason.
    tampered.host->name += "!";
    const HostCheck refused = HostVerification::check(tampered, kSigningHostID, sessionKey, &pins);
    EXPECT_EQ(refused.verdict, kBadSignature);
    EXPECT_EQ(refused.journal().back(), "⚠ identité du poste non vérifiée : invalid(\"la signature de l’attestation "
                                        "ne vérifie pas pour cette séance\")");
}

// An announcement whose attestation was signed outside this code base (the fuzz seed,
// made with another Ed25519 implementation from the documented transcript layout).
TEST(HostVerification, IndependentlySignedAnnouncementVerifies) {
    // AIDRA_SOURCE_DIR is a string literal macro joined to the relative path; the file holds one
    // viewer peer announcement.
    std::ifstream file(AIDRA_SOURCE_DIR "/fuzz/corpus/viewer_peer/signed_host.json", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const ViewerPeerPayload peer = ViewerPeerPayload::decode(bytesOf(json));
    const Bytes sessionKey = *Base64URL::decode(peer.pubkey);
    // The signer's public key, derived from a fixed 32-byte seed, is passed as the pin.
    const Bytes signer = Ed25519::publicKey(Bytes(32, 7));
    EXPECT_EQ(HostVerification::verdict(peer.host, peer.hostMalformed, kSigningHostID, sessionKey, signer),
              HostVerdict::verified());
    // Checked against another session key, the same attestation fails its signature.
    EXPECT_EQ(HostVerification::verdict(peer.host, peer.hostMalformed, kSigningHostID, Bytes(32, 0), signer), kBadSignature);
}

}  // namespace
}  // namespace aidra
