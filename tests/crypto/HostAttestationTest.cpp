/*
 * Tests how host attestations and enrolments are signed and checked. HostWire lays the signed
 * fields out as transcripts after a domain-separation context. HostAttestation parses its text
 * fields strictly into HostAttestationFields, and HostAttestationVerifier checks the pinned key,
 * the timestamp and the Ed25519 signature over the rebuilt transcript. signedAttestation plays the
 * host by signing with a fixed test key, and most cases change one field to show which outcome or
 * HostError results and in what order the checks run. BillingIdentityProof's signed message and
 * its JSON form close the file.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/crypto/BillingIdentityProof.hpp"
#include "core/crypto/CryptoError.hpp"
#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/HostAttestation.hpp"
#include "core/crypto/HostAttestationVerifier.hpp"
#include "core/crypto/HostError.hpp"
#include "core/crypto/HostWire.hpp"
#include "core/proto/Base64URL.hpp"
#include "crypto/ErrorOf.hpp"
#include "crypto/Hex.hpp"

namespace aidra {
namespace {

using test::errorOf;
using test::hex;
using Outcome = HostAttestationVerifier::Outcome;

// The key is only ever used as an Ed25519 private key. The host id's text and bytes are the same
// UUID, and the session key and nonce are filler of the sizes the transcripts require.
const Bytes identityKey = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
const std::string hostIDText = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const Bytes hostID = hex("0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4d");
const Bytes sessionKey(32, 0x22);
const Bytes nonce = hex("000102030405060708090a0b0c0d0e0f");
const std::string name = "Poste d'\xC3\x89milie";  // "Émilie": UTF-8 bytes, counted as bytes
// Seconds on the Unix scale, used both as the attestation time and as the verifier's now.
constexpr std::int64_t now = 1'800'000'000;

// Appends b to a copy of a, so that expected transcripts can be written field by field.
Bytes operator+(Bytes a, ByteView b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A signed attestation as the host makes it, for the given time.
HostAttestation signedAttestation(std::int64_t ts) {
    const Bytes identity = Ed25519::publicKey(identityKey);
    // The transcript binds the host id, identity, session key, nonce, time, force flag and name.
    // The session key is not carried in the returned attestation, so it must be passed again when
    // verifying.
    const Bytes transcript = HostWire::attestationTranscript(hostID, identity, sessionKey, nonce, ts, true, name);
    return {hostIDText, Base64URL::encode(identity), Base64URL::encode(nonce), ts,
            Base64URL::encode(Ed25519::sign(identityKey, transcript)), true, name};
}

TEST(HostWire, AttestationTranscriptIsLaidOutFieldByField) {
    const Bytes identity(32, 0x11);
    const ByteView context = DomainSeparation::bytes(DomainSeparation::attestationContext);
    // The context is 33 bytes, and its last byte is the NUL checked below.
    ASSERT_EQ(context.size(), 33u);
    // The layout is the context, the 16-byte id, the 32-byte identity, the 32-byte session key,
    // the 16-byte nonce, an 8-byte big-endian time (-1 becomes eight FF bytes), one force byte, a
    // two-byte big-endian name length (15 here) and then the name. The fixed part is
    // 33+16+32+32+16+8+1+2 = 140 bytes.
    const Bytes expected = Bytes(context.begin(), context.end()) + hostID + identity + sessionKey + nonce +
                           Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x01} + Bytes{0x00, 0x0F} +
                           bytesOf(name);
    const Bytes transcript = HostWire::attestationTranscript(hostID, identity, sessionKey, nonce, -1, true, name);
    EXPECT_EQ(transcript, expected);
    EXPECT_EQ(transcript.size(), 140u + 15u);
    EXPECT_EQ(transcript[32], 0x00) << "the context's NUL is signed";

    const Bytes empty = HostWire::attestationTranscript(hostID, identity, sessionKey, nonce, 1, false, "");
    ASSERT_EQ(empty.size(), HostWire::attestationFixedLength);
    // Starting at offset 129 (33+16+32+32+16): the time 1 as eight bytes, force false as 00, and a
    // zero name length.
    EXPECT_EQ(Bytes(empty.begin() + 129, empty.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0x00, 0x00, 0x00}));

    // Parsed fields carrying a filler signature rebuild the same transcript once the session key
    // is supplied.
    HostAttestationFields fields{hostID, identity, nonce, -1, Bytes(64, 0), true, name};
    EXPECT_EQ(fields.transcript(sessionKey), expected);
}

TEST(HostWire, EnrolmentTranscriptIsLaidOutFieldByField) {
    const Bytes identity(32, 0x11);
    const auto digest = HostWire::codeDigest("123456");
    EXPECT_EQ(Bytes(digest.begin(), digest.end()),
              hex("8d969eef6ecad3c29a3a629280e686cf0c3f5d5a86aff3ca12020c923adc6c92"));
    const ByteView context = DomainSeparation::bytes(DomainSeparation::enrolmentContext);
    ASSERT_EQ(context.size(), 31u);
    // The enrolment layout is a 31-byte context, the 32-byte code digest, the identity, the host
    // id, a force byte, a two-byte name length and the name. With an empty name that is
    // 31+32+32+16+1+2 = 114 bytes.
    const Bytes expected = Bytes(context.begin(), context.end()) + digest + identity + hostID + Bytes{0x00} +
                           Bytes{0x00, 0x0F} + bytesOf(name);
    EXPECT_EQ(HostWire::enrolmentTranscript(digest, identity, hostID, false, name), expected);
    EXPECT_EQ(HostWire::enrolmentTranscript(digest, identity, hostID, true, "").size(), 114u);
}

TEST(HostWire, TranscriptBuildersRefuseFieldsInOrder) {
    const Bytes id(16, 1), identity(32, 2), key(32, 3), n(16, 4);
    const std::string longest(65'535, 'a'), tooLong(65'536, 'a');
    struct Case { const char* what; Bytes id, identity, key, nonce; const std::string* name; HostError error; };
    // Each row breaks one field. The last row breaks id, nonce and name at once and still gets the
    // id error, so fields are checked in order and checking stops at the first failure.
    const Case cases[] = {
        {"id", Bytes(15, 1), identity, key, n, &name, HostError::malformed("id")},
        {"identity", id, Bytes(31, 2), key, n, &name, HostError::malformed("identity")},
        {"session key", id, identity, Bytes(33, 3), n, &name, HostError::malformed("session_pubkey")},
        {"nonce", id, identity, key, Bytes(15, 4), &name, HostError::malformed("nonce")},
        {"name", id, identity, key, n, &tooLong, HostError::nameTooLong(65'536)},
        {"id before nonce", Bytes(17, 1), identity, key, Bytes(15, 4), &tooLong, HostError::malformed("id")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf<HostError>([&] {
                      HostWire::attestationTranscript(c.id, c.identity, c.key, c.nonce, 0, false, *c.name);
                  }),
                  c.error)
            << c.what;
    // 65535 bytes is the longest name that is accepted.
    EXPECT_EQ(HostWire::attestationTranscript(id, identity, key, n, 0, false, longest).size(), 140u + 65'535u);

    const auto digest = HostWire::codeDigest("000000");
    // Enrolment checks the identity before the host id, and reports a bad host id under the field
    // name session_id.
    EXPECT_EQ(errorOf<HostError>([&] { HostWire::enrolmentTranscript(digest, Bytes(31, 2), Bytes(15, 1), false, ""); }),
              HostError::malformed("identity"));
    EXPECT_EQ(errorOf<HostError>([&] { HostWire::enrolmentTranscript(digest, identity, Bytes(15, 1), false, ""); }),
              HostError::malformed("session_id"));
    EXPECT_EQ(errorOf<HostError>([&] { HostWire::enrolmentTranscript(digest, identity, id, false, tooLong); }),
              HostError::nameTooLong(65'536));

    // The descriptions are French text that names either the byte count or the field.
    EXPECT_EQ(HostError::nameTooLong(65'536).description(), "nom de poste trop long : 65536 octets, maximum 65535");
    EXPECT_EQ(HostError::malformed("nonce").description(),
              "champ \xC2\xAB nonce \xC2\xBB illisible dans l'attestation du poste");
}

TEST(HostAttestation, ParsedFieldsReadStrictlyAndInOrder) {
    const HostAttestation good = signedAttestation(now);
    const HostAttestationFields fields = good.parsedFields();
    EXPECT_EQ(fields.id, hostID);
    EXPECT_EQ(fields.identity, Ed25519::publicKey(identityKey));
    EXPECT_EQ(fields.nonce, nonce);
    EXPECT_EQ(fields.sig.size(), 64u);
    EXPECT_EQ(fields.name, name);

    // An identity whose URL-safe text holds "-" and "_": its standard and padded forms decode too,
    // but only the strict form is accepted here.
    const Bytes awkward = hex("fbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbfffbff");
    const std::string strict = Base64URL::encode(awkward);
    ASSERT_NE(strict.find('-'), std::string::npos);
    ASSERT_NE(strict.find('_'), std::string::npos);
    std::string standard = strict;
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    // The strict form decodes. The padded and standard-alphabet variants built from it are refused
    // in the cases below.
    EXPECT_EQ(HostWire::decodeField(strict, 32, "identity"), awkward);

    // Copies the good attestation and applies one change, so every case differs from it in a
    // single field except the last.
    const auto with = [&](auto change) { HostAttestation a = good; change(a); return a; };
    struct Case { const char* what; HostAttestation attestation; HostError error; };
    const Case cases[] = {
        {"id not a UUID", with([](auto& a) { a.id = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4"; }), HostError::malformed("id")},
        {"padded identity", with([&](auto& a) { a.identity = strict + "="; }), HostError::malformed("identity")},
        {"standard alphabet", with([&](auto& a) { a.identity = standard; }), HostError::malformed("identity")},
        {"space in identity", with([&](auto& a) { a.identity = " " + strict; }), HostError::malformed("identity")},
        {"non-ASCII identity", with([&](auto& a) { a.identity = strict.substr(1) + "\xC3\xA9"; }), HostError::malformed("identity")},
        {"31-byte identity", with([](auto& a) { a.identity = Base64URL::encode(Bytes(31, 1)); }), HostError::malformed("identity")},
        {"15-byte nonce", with([](auto& a) { a.nonce = Base64URL::encode(Bytes(15, 1)); }), HostError::malformed("nonce")},
        {"impossible length", with([](auto& a) { a.nonce = "A"; }), HostError::malformed("nonce")},
        {"63-byte sig", with([](auto& a) { a.sig = Base64URL::encode(Bytes(63, 1)); }), HostError::malformed("sig")},
        {"name too long", with([](auto& a) { a.name = std::string(65'536, 'x'); }), HostError::nameTooLong(65'536)},
        {"bad id and bad sig", with([](auto& a) { a.id = "x"; a.sig = "!"; }), HostError::malformed("id")},
    };
    // Every case must throw. A single-character nonce has no valid unpadded length. The case with
    // both a bad id and a bad signature reports id.
    for (const Case& c : cases) EXPECT_EQ(errorOf<HostError>([&] { c.attestation.parsedFields(); }), c.error) << c.what;
}

TEST(HostAttestation, JSONKeepsItsKeyOrderAndRequiresEveryKey) {
    const HostAttestation a = signedAttestation(now);
    const std::string json = stringOf(ProtoJSON::encode(a));
    // Each key must be found after the previous one, which fixes the order in which the encoder
    // writes the keys.
    std::size_t at = 0;
    for (const char* key : {"\"id\"", "\"identity\"", "\"nonce\"", "\"ts\"", "\"sig\"", "\"name\"", "\"force_allowed\""}) {
        const std::size_t found = json.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_EQ(ProtoJSON::decode<HostAttestation>(bytesOf(json)), a);
    // Removing any one key makes decoding throw, so no key is optional.
    for (const char* key : {"id", "identity", "nonce", "ts", "sig", "name", "force_allowed"}) {
        auto doc = nlohmann::json::parse(json);
        doc.erase(key);
        EXPECT_THROW(ProtoJSON::decode<HostAttestation>(bytesOf(doc.dump())), ProtoJSONError) << key;
    }
}

TEST(HostAttestationVerifier, OutcomesInTheirOrder) {
    const Bytes pinned = Ed25519::publicKey(identityKey);
    const Bytes otherKey = Ed25519::publicKey(hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"));
    // With the smallest int64 time, now minus ts cannot be represented, and the verifier must
    // still class the attestation as stale.
    constexpr std::int64_t minTs = std::numeric_limits<std::int64_t>::min();
    struct Case { const char* what; std::int64_t ts; Bytes pinned, hostID, sessionKey; std::int64_t now; Outcome outcome; };
    // Times within 120 s in either direction are valid and 121 s is stale. A different pinned key
    // is reported even when the time is also stale, so the pin is checked first. A wrong host id
    // or session key changes the rebuilt transcript and fails the signature. A 31-byte session key
    // is malformed.
    const Case cases[] = {
        {"valid", now, pinned, hostID, sessionKey, now, Outcome::valid},
        {"120 s ahead", now + 120, pinned, hostID, sessionKey, now, Outcome::valid},
        {"120 s old", now - 120, pinned, hostID, sessionKey, now, Outcome::valid},
        {"121 s old", now - 121, pinned, hostID, sessionKey, now, Outcome::staleTimestamp},
        {"121 s ahead", now + 121, pinned, hostID, sessionKey, now, Outcome::staleTimestamp},
        {"unrepresentable age", minTs, pinned, hostID, sessionKey, now, Outcome::staleTimestamp},
        {"other pinned key, stale too", now - 500, otherKey, hostID, sessionKey, now, Outcome::notPinned},
        {"other host expected", now, pinned, hex("0a1b2c3d4e5f4a6b8c7d9e0f1a2b3c4e"), sessionKey, now, Outcome::badSignature},
        {"other session key", now, pinned, hostID, Bytes(32, 0x23), now, Outcome::badSignature},
        {"short session key", now, pinned, hostID, Bytes(31, 0x22), now, Outcome::malformed},
    };
    for (const Case& c : cases) {
        const HostAttestationFields fields = signedAttestation(c.ts).parsedFields();
        EXPECT_EQ(HostAttestationVerifier::verify(fields, c.pinned, c.hostID, c.sessionKey, c.now), c.outcome) << c.what;
    }
    // A pinned key of the wrong size that matches the attested one is malformed, not a bad signature.
    HostAttestationFields shortKey = signedAttestation(now).parsedFields();
    shortKey.identity = Bytes(31, 1);
    EXPECT_EQ(HostAttestationVerifier::verify(shortKey, shortKey.identity, hostID, sessionKey, now), Outcome::malformed);
    // Every signed field, changed after signing, breaks the signature.
    const auto changed = [](auto change) { HostAttestationFields f = signedAttestation(now).parsedFields(); change(f); return f; };
    // Changing the nonce, time, force flag or name, or the signature itself, makes verification
    // fail with badSignature.
    for (const HostAttestationFields& f : {changed([](auto& f) { f.nonce[3] ^= 1; }), changed([](auto& f) { f.ts += 1; }),
                                           changed([](auto& f) { f.forceAllowed = false; }),
                                           changed([](auto& f) { f.name += "x"; }), changed([](auto& f) { f.sig[0] ^= 1; })})
        EXPECT_EQ(HostAttestationVerifier::verify(f, pinned, hostID, sessionKey, now), Outcome::badSignature);
}

TEST(HostAttestationVerifier, EnrolmentOutcomes) {
    const Bytes identity = Ed25519::publicKey(identityKey);
    const auto digest = HostWire::codeDigest("482913");
    // The enrolment signature binds the code digest, identity, host id, force flag and name.
    const Bytes sig = Ed25519::sign(identityKey, HostWire::enrolmentTranscript(digest, identity, hostID, true, name));
    const auto verify = [&](ByteView id, const Sha256::Digest& d, ByteView session, bool force, const std::string& n,
                            ByteView s) { return HostAttestationVerifier::verifyEnrolment(id, d, session, force, n, s); };
    EXPECT_EQ(verify(identity, digest, hostID, true, name, sig), Outcome::valid);
    EXPECT_EQ(verify(identity, HostWire::codeDigest("482914"), hostID, true, name, sig), Outcome::badSignature);
    EXPECT_EQ(verify(identity, digest, hostID, false, name, sig), Outcome::badSignature);
    // A signature one byte short is reported as badSignature, not as malformed.
    EXPECT_EQ(verify(identity, digest, hostID, true, name, Bytes(sig.begin(), sig.end() - 1)), Outcome::badSignature);
    // A wrong-length identity or host id, or a name longer than 65535 bytes, is reported as
    // malformed.
    EXPECT_EQ(verify(Bytes(31, 1), digest, hostID, true, name, sig), Outcome::malformed);
    EXPECT_EQ(verify(identity, digest, Bytes(15, 1), true, name, sig), Outcome::malformed);
    EXPECT_EQ(verify(identity, digest, hostID, true, std::string(65'536, 'x'), sig), Outcome::malformed);
}

TEST(HostWire, EverySingleByteFlipOfASignedTranscriptFailsVerification) {
    const Bytes identity = Ed25519::publicKey(identityKey);
    const Bytes transcripts[] = {
        HostWire::attestationTranscript(hostID, identity, sessionKey, nonce, now, true, name),
        HostWire::enrolmentTranscript(HostWire::codeDigest("482913"), identity, hostID, true, name),
    };
    for (const Bytes& transcript : transcripts) {
        const Bytes sig = Ed25519::sign(identityKey, transcript);
        ASSERT_TRUE(Ed25519::verify(identity, transcript, sig));
        // Flipping the low bit of any single byte, including the context bytes, must break the
        // signature.
        for (std::size_t i = 0; i < transcript.size(); ++i) {
            Bytes flipped = transcript;
            flipped[i] ^= 0x01;
            EXPECT_FALSE(Ed25519::verify(identity, flipped, sig)) << "byte " << i;
        }
    }
}

TEST(BillingIdentityProof, SignsLabelAndSessionKey) {
    // A 32-byte key with its first three bytes set and the rest zero.
    const std::array<std::uint8_t, 32> billingKey{1, 2, 3};
    const Bytes message = BillingIdentityProof::message(billingKey);
    const ByteView label = DomainSeparation::bytes(DomainSeparation::billingLabel);
    EXPECT_EQ(message, Bytes(label.begin(), label.end()) + billingKey);
    // The 56 bytes are the label followed by the 32-byte key, so the label is 24 bytes long.
    EXPECT_EQ(message.size(), 56u);

    const BillingIdentityProof proof = BillingIdentityProof::sign(identityKey, billingKey);
    EXPECT_EQ(Base64URL::decode(proof.identity), Ed25519::publicKey(identityKey));
    // A 64-byte signature becomes 86 characters of unpadded base64url: 21 three-byte groups give
    // 84 characters, and the last byte gives two more.
    EXPECT_EQ(proof.signature.size(), 86u);
    EXPECT_TRUE(proof.verifies(billingKey));
    std::array<std::uint8_t, 32> otherKey = billingKey;
    otherKey[31] ^= 1;
    EXPECT_FALSE(proof.verifies(otherKey));
    // A padded identity is refused, so verification fails.
    EXPECT_FALSE((BillingIdentityProof{proof.identity + "=", proof.signature}.verifies(billingKey)));
    // Signing with a 31-byte private key throws CryptoError.
    EXPECT_THROW(BillingIdentityProof::sign(Bytes(31, 1), billingKey), CryptoError);

    const std::string json = stringOf(ProtoJSON::encode(proof));
    // Encoding writes identity and then signature, with no spaces.
    EXPECT_EQ(json, "{\"identity\":\"" + proof.identity + "\",\"signature\":\"" + proof.signature + "\"}");
    EXPECT_EQ(ProtoJSON::decode<BillingIdentityProof>(bytesOf(json)), proof);
    // A missing key, a null value and a number each make decoding fail.
    for (const char* bad : {R"({"identity":"a"})", R"({"identity":null,"signature":"b"})", R"({"identity":1,"signature":"b"})"})
        EXPECT_THROW(ProtoJSON::decode<BillingIdentityProof>(bytesOf(bad)), ProtoJSONError) << bad;
}

}  // namespace
}  // namespace aidra
