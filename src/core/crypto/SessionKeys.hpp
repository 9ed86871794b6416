#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/AesGcm.hpp"
#include "core/crypto/Direction.hpp"
#include "core/crypto/Keypair.hpp"
#include "core/proto/Bytes.hpp"
#include "core/proto/Frame.hpp"

namespace aidra {

// The per-session key material: one AES-256-GCM key per direction, the six fingerprint
// bytes, and the sequence counters. Shared by the sending and receiving threads of a
// session; no lock is held across the cryptography. Each direction keeps one cipher
// context, keyed once and reused frame after frame.
//
// Sealed body: sequence (8, big-endian) || ciphertext || tag (16).
// Nonce: 00 00 00 00 || sequence (8, big-endian). Associated data: the frame header.
class SessionKeys {
public:
    static constexpr std::size_t keyLength = 32;
    static constexpr std::size_t saltLength = 16;
    static constexpr std::size_t fingerprintLength = 6;
    static constexpr std::size_t sequenceLength = 8;
    static constexpr std::size_t overhead = 24;  // sequence + tag
    static constexpr std::size_t maxPlaintext = Frame::maxPayload - overhead;

    using Nonce = std::array<std::uint8_t, 12>;

    // X25519 with the peer's 32-byte key, then the key schedule with a 16-byte salt.
    // Throws ProtoError::badKeyLength (peer key checked before the salt) or ::nonContributoryKey.
    static std::shared_ptr<SessionKeys> derive(const Keypair& own, ByteView peerPublicKey, ByteView salt);
    // The salt is the session id's 16 UUID bytes; an id that is no UUID throws ProtoError::badKeyLength.
    static std::shared_ptr<SessionKeys> deriveForSession(const Keypair& own, ByteView peerPublicKey,
                                                         std::string_view sessionID);

    // The HKDF-SHA256 key schedule over a 32-byte shared secret.
    SessionKeys(ByteView inputKeyMaterial, ByteView salt);
    ~SessionKeys();
    SessionKeys(const SessionKeys&) = delete;
    SessionKeys& operator=(const SessionKeys&) = delete;

    // Seals plaintext under the 8-byte header whose length field announces plaintext + 24.
    // Throws ProtoError::lengthMismatch, ::tooLarge(sealed length), ::aead (also when the
    // direction's sequence numbers are exhausted: a nonce is never reused).
    Bytes seal(Direction direction, ByteView header, ByteView plaintext);
    // Builds the header for a sealed type and seals; a clear type throws std::invalid_argument.
    Frame sealFrame(MsgType type, std::uint8_t flags, Direction direction, ByteView plaintext);
    // As seal, into `body` (exactly plaintext + 24 bytes), which must not overlap the plaintext.
    void sealInto(Direction direction, ByteView header, ByteView plaintext, std::span<std::uint8_t> body);
    // The whole wire form of a sealed frame (header, then body) in one buffer, sealed in place.
    Bytes sealEncoded(MsgType type, std::uint8_t flags, Direction direction, ByteView plaintext);

    // Authenticates and decrypts a received body; rejects sequences not above the last accepted one.
    // Throws ProtoError::lengthMismatch, ::shortFrame, ::replayedSequence(got, last), ::aead.
    Bytes open(Direction direction, ByteView header, ByteView body);
    // The header is rebuilt from the frame's type, flags and payload length.
    Bytes openFrame(const Frame& frame, Direction direction);
    // As open, decrypting in place: the plaintext is the returned part of `body` (its bytes
    // 8 up to the tag). On failure nothing readable is left in it.
    std::span<std::uint8_t> openInPlace(Direction direction, ByteView header, std::span<std::uint8_t> body);

    static Nonce nonce(std::uint64_t sequence) noexcept;

    const std::array<std::uint8_t, fingerprintLength>& fingerprintRaw() const noexcept { return fingerprint_; }
    std::array<std::string_view, 4> fingerprintWords() const;
    // The four words joined with " · ".
    std::string fingerprint() const;
    // The raw key of one direction (diagnostics and tests).
    Bytes keyBytes(Direction direction) const;

    // Counters as they stand (tests and diagnostics).
    std::uint64_t nextSequence(Direction direction) const;
    std::optional<std::uint64_t> lastAccepted(Direction direction) const;
    // Moves a direction's sealing counter forward, so tests can reach its end.
    void skipSealSequenceTo(Direction direction, std::uint64_t next);

private:
    // A direction's reusable context. It is never waited for: a call that finds it busy
    // (two seals of one direction at once) works on a context of its own instead.
    struct Cipher {
        explicit Cipher(ByteView key) : context(key) {}
        std::atomic_flag busy;
        AesGcm::Context context;
    };
    template <class Operation>
    bool withCipher(std::size_t direction, Operation&& operation);
    std::uint64_t takeSealSequence(std::size_t direction);
    void checkNotReplayed(std::size_t direction, std::uint64_t seq) const;
    void accept(std::size_t direction, std::uint64_t seq);
    // Authenticates and decrypts the body's ciphertext into `out`, which may be that ciphertext.
    void openInto(Direction direction, ByteView header, ByteView body, std::span<std::uint8_t> out);

    std::array<std::array<std::uint8_t, keyLength>, 2> keys_{};
    std::array<std::uint8_t, fingerprintLength> fingerprint_{};
    std::array<std::unique_ptr<Cipher>, 2> ciphers_;

    // The sealing counters are taken with one atomic step each; the lock guards the record of
    // accepted sequences, which is tested and set in two steps around the decryption.
    std::array<std::atomic<std::uint64_t>, 2> nextSeq_{};
    mutable std::mutex lock_;
    std::array<std::optional<std::uint64_t>, 2> lastAccepted_{};
};

}  // namespace aidra
