// Standard vectors through our own layer, plus the failure paths that callers rely on.
#include <gtest/gtest.h>

#include "core/crypto/AesGcm.hpp"
#include "core/crypto/CryptoError.hpp"
#include "core/crypto/Ed25519.hpp"
#include "core/crypto/Hkdf.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/crypto/SecureRandom.hpp"
#include "core/crypto/Sha256.hpp"
#include "core/proto/Base64URL.hpp"
#include "core/proto/ProtoError.hpp"
#include "crypto/ErrorOf.hpp"
#include "crypto/Hex.hpp"

namespace aidra {
namespace {

using test::hex;
using test::toBytes;

// Wraps test::errorOf for the ProtoError type, so each check below compares the thrown error, or
// an empty optional when nothing is thrown, against a ProtoError factory value.
template <typename F>
std::optional<ProtoError> protoErrorOf(F&& f) {
    return test::errorOf<ProtoError>(std::forward<F>(f));
}

TEST(X25519, Rfc7748Section6_1) {
    // Keypair takes a 32-byte private key and derives its public key, so the expected public
    // values below pin that derivation as well as the agreement.
    const Keypair alice(hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const Keypair bob(hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(alice.publicKeyRaw(), hex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(bob.publicKeyRaw(), hex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    const Bytes shared = hex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    // Both ends must reach the same secret from their own private key and the other's public key.
    // SecretBytes are compared through copy().
    EXPECT_EQ(alice.sharedSecret(bob.publicKeyRaw()).copy(), shared);
    EXPECT_EQ(bob.sharedSecret(alice.publicKeyRaw()).copy(), shared);
    EXPECT_EQ(Base64URL::decode(alice.publicKeyBase64URL()), alice.publicKeyRaw());
    // 32 raw bytes are 256 bits, and ceil(256 / 6) = 43 Base64URL characters, so the public key is
    // written without padding.
    EXPECT_EQ(alice.publicKeyBase64URL().size(), 43u);
}

TEST(X25519, FreshKeysDifferAndAgree) {
    const Keypair a, b;
    EXPECT_NE(a.publicKeyRaw(), b.publicKeyRaw());
    // Two freshly generated keys can only agree through the exchange itself, which shows
    // generation yields usable keys and not just distinct bytes.
    EXPECT_EQ(a.sharedSecret(b.publicKeyRaw()), b.sharedSecret(a.publicKeyRaw()));
}

TEST(X25519, RefusedKeysAndLowOrderPeers) {
    // Lengths one below and one above 32 are both refused at construction with badKeyLength, for
    // the private key and for the peer key alike.
    EXPECT_EQ(protoErrorOf([] { Keypair(Bytes(31, 1)); }), ProtoError::badKeyLength());
    EXPECT_EQ(protoErrorOf([] { Keypair(Bytes(33, 1)); }), ProtoError::badKeyLength());
    const Keypair own;
    EXPECT_EQ(protoErrorOf([&] { own.sharedSecret(Bytes(31, 9)); }), ProtoError::badKeyLength());
    // Low-order points (zero, one) give an all-zero secret.
    Bytes one(32, 0);
    one[0] = 1;
    // Byte 0 set to 1 in a 32-byte little-endian u-coordinate is the point with value one.
    // sharedSecret refuses both peers as nonContributoryKey rather than returning the all-zero
    // secret.
    for (const Bytes& peer : {Bytes(32, 0), one})
        EXPECT_EQ(protoErrorOf([&] { own.sharedSecret(peer); }), ProtoError::nonContributoryKey());
}

TEST(Hkdf, Rfc5869Case1) {
    const Bytes ikm(22, 0x0b);
    const Bytes salt = hex("000102030405060708090a0b0c");
    const Bytes info = hex("f0f1f2f3f4f5f6f7f8f9");
    // extract gives the pseudorandom key from salt and input keying material; expand stretches it
    // with info to the asked length.
    const SecretBytes prk = Hkdf::extract(salt, ikm);
    EXPECT_EQ(prk.copy(), hex("077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5"));
    const Bytes okm = hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    EXPECT_EQ(Hkdf::expand(prk, info, 42).copy(), okm);
    // derive must equal extract followed by expand with the same inputs, here for 42 bytes.
    EXPECT_EQ(Hkdf::derive(ikm, salt, info, 42).copy(), okm);
    // Shorter outputs are prefixes of the longer one.
    EXPECT_EQ(Hkdf::expand(prk, info, 6).copy(), Bytes(okm.begin(), okm.begin() + 6));
}

TEST(AesGcm, NistCavpVectorSealsOpensAndRefusesTampering) {
    const Bytes key = hex("83688deb4af8007f9b713b47cfa6c73e35ea7a3aa4ecdb414dded03bf7a0fd3a");
    const Bytes iv = hex("0b459724904e010a46901cf3");
    const Bytes aad = hex("794a14ccd178c8ebfd1379dc704c5e208f9d8424");
    const Bytes pt = hex("33d893a2114ce06fc15d55e454cf90c3");
    const Bytes ct = hex("cc66bee423e3fcd4c0865715e9586696");
    const Bytes tag = hex("0fb291bd3dba94a1dfd8b286cfb97ac5");

    // seal writes the ciphertext and then the tag into one buffer, so the output must have room
    // for the plaintext length plus tagLength.
    Bytes sealed(pt.size() + AesGcm::tagLength);
    ASSERT_TRUE(AesGcm::seal(key, iv, aad, pt, sealed));
    Bytes expected = ct;
    expected.insert(expected.end(), tag.begin(), tag.end());
    EXPECT_EQ(sealed, expected);

    Bytes out(ct.size());
    ASSERT_TRUE(AesGcm::open(key, iv, aad, ct, tag, out));
    EXPECT_EQ(out, pt);

    // Every tampered input fails, and the scratch output holds no plaintext afterwards.
    struct Case { const char* what; Bytes key, iv, aad, ct, tag; };
    // Takes its vector by value, so each case below gets a copy with one low bit flipped while the
    // original stays intact.
    auto flip = [](Bytes b, std::size_t i) { b[i] ^= 0x01; return b; };
    // Indices 11 and 15 are the last bytes of the 12-byte IV and the 16-byte ciphertext. The two
    // short cases drop one byte from the tag and from the key.
    const Case cases[] = {
        {"key", flip(key, 0), iv, aad, ct, tag},
        {"iv", key, flip(iv, 11), aad, ct, tag},
        {"aad", key, iv, flip(aad, 3), ct, tag},
        {"ciphertext", key, iv, aad, flip(ct, 15), tag},
        {"tag", key, iv, aad, ct, flip(tag, 0)},
        {"short tag", key, iv, aad, ct, Bytes(tag.begin(), tag.end() - 1)},
        {"short key", Bytes(key.begin(), key.end() - 1), iv, aad, ct, tag},
    };
    for (const Case& c : cases) {
        // Filling with 0xAA before the call lets the check below tell a zeroed buffer from one
        // left untouched.
        Bytes scratch(c.ct.size(), 0xAA);
        EXPECT_FALSE(AesGcm::open(c.key, c.iv, c.aad, c.ct, c.tag, scratch)) << c.what;
        // open must leave the output all zero whenever it returns false, so no partly decrypted
        // bytes can escape a failed check.
        EXPECT_EQ(scratch, Bytes(c.ct.size(), 0)) << c.what;
    }
}

TEST(Ed25519, Rfc8032Test1) {
    const Bytes secret = hex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
    const Bytes pub = hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const Bytes sig = hex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_EQ(Ed25519::publicKey(secret), pub);
    EXPECT_EQ(Ed25519::sign(secret, {}), sig);
    EXPECT_TRUE(Ed25519::verify(pub, {}, sig));

    Bytes badSig = sig;
    // Flips only the top bit of the last of the 64 signature bytes; verify must still reject the
    // signature.
    badSig[63] ^= 0x80;
    EXPECT_FALSE(Ed25519::verify(pub, {}, badSig));
    // The same signature over a one-byte message instead of the empty one must fail.
    EXPECT_FALSE(Ed25519::verify(pub, Bytes{0x00}, sig));
    // A 31-byte public key and a 63-byte signature are refused by verify returning false rather
    // than by throwing.
    EXPECT_FALSE(Ed25519::verify(Bytes(pub.begin(), pub.end() - 1), {}, sig));
    EXPECT_FALSE(Ed25519::verify(pub, {}, Bytes(sig.begin(), sig.end() - 1)));
}

TEST(Ed25519, GeneratedKeysSignAndRawKeyLengthsAreChecked) {
    const SecretBytes priv = Ed25519::generatePrivateKey();
    ASSERT_EQ(priv.size(), Ed25519::privateKeyLength);
    EXPECT_TRUE(Ed25519::isValidPrivateKey(priv));
    const Bytes pub = Ed25519::publicKey(priv);
    EXPECT_TRUE(Ed25519::isValidPublicKey(pub));
    EXPECT_TRUE(Ed25519::verify(pub, bytesOf("message"), Ed25519::sign(priv, bytesOf("message"))));

    EXPECT_FALSE(Ed25519::isValidPrivateKey(Bytes(31, 1)));
    EXPECT_FALSE(Ed25519::isValidPublicKey(Bytes(33, 1)));
    // Unlike verify and the isValid checks, which return false, sign and publicKey throw
    // CryptoError on a key of the wrong length, empty input included.
    EXPECT_THROW(Ed25519::sign(Bytes(31, 1), {}), CryptoError);
    EXPECT_THROW(Ed25519::publicKey(Bytes{}), CryptoError);
}

TEST(Sha256, KnownDigests) {
    // The empty input is hashed too, so a zero-length message is a valid case. toBytes turns the
    // digest into Bytes for comparison.
    EXPECT_EQ(toBytes(Sha256::hash({})), hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(toBytes(Sha256::hash(bytesOf("abc"))),
              hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(SecureRandom, FillsRequestedLength) {
    const Bytes a = SecureRandom::bytes(32), b = SecureRandom::bytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two 32-byte draws matching by chance has probability 2^-256, so inequality shows the source
    // is not returning a fixed buffer.
    EXPECT_NE(a, b);
    // A zero-length request returns an empty vector instead of failing.
    EXPECT_TRUE(SecureRandom::bytes(0).empty());
}

}  // namespace
}  // namespace aidra
