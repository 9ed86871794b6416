/*
 * Derives a session's two directional AES-256-GCM keys and a six-byte fingerprint with HKDF from
 * an X25519 secret, then seals and opens frame bodies under them. Sealing takes the next number
 * from the direction's atomic counter, writes it as the body's first eight bytes and builds the
 * nonce from it. Opening reads that number back, rejects it unless it is above the last accepted
 * one, decrypts, and records it under the mutex. A direction's cached cipher context serves
 * whichever call takes its busy flag; other calls key a temporary context.
 */
#include "core/crypto/SessionKeys.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/crypto/AesGcm.hpp"
#include "core/crypto/DomainSeparation.hpp"
#include "core/crypto/FingerprintWords.hpp"
#include "core/crypto/Hkdf.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {

namespace {

constexpr std::size_t tagLength = AesGcm::tagLength;
static_assert(SessionKeys::overhead == SessionKeys::sequenceLength + tagLength);

// A sequence number is never used twice under one key: the last value is never handed out,
// so the counter cannot wrap.
constexpr std::uint64_t sequenceLimit = std::numeric_limits<std::uint64_t>::max();

template <std::size_t N>
void copyInto(std::array<std::uint8_t, N>& out, const SecretBytes& from) {
    // Copies the first N bytes of an HKDF output; each caller expands exactly N bytes.
    std::copy_n(from.data(), N, out.begin());
}

}  // namespace

std::shared_ptr<SessionKeys> SessionKeys::derive(const Keypair& own, ByteView peerPublicKey, ByteView salt) {
    // Both lengths are checked before any X25519 work, and a wrong salt length reuses the
    // key-length error.
    if (peerPublicKey.size() != Keypair::keyLength) throw ProtoError::badKeyLength();
    if (salt.size() != saltLength) throw ProtoError::badKeyLength();
    const SecretBytes shared = own.sharedSecret(peerPublicKey);
    return std::make_shared<SessionKeys>(shared, salt);
}

std::shared_ptr<SessionKeys> SessionKeys::deriveForSession(const Keypair& own, ByteView peerPublicKey,
                                                           std::string_view sessionID) {
    // The salt is the 16 parsed UUID bytes, so ids differing only in letter case give the same
    // keys.
    const auto salt = uuidBytes(sessionID);
    if (!salt) throw ProtoError::badKeyLength();
    return derive(own, peerPublicKey, *salt);
}

SessionKeys::SessionKeys(ByteView inputKeyMaterial, ByteView salt) {
    // One extract, then three expands under distinct labels, so both direction keys and the
    // fingerprint come from one PRK but differ from each other.
    const SecretBytes prk = Hkdf::extract(salt, inputKeyMaterial);
    copyInto(keys_[indexOf(Direction::agentToViewer)],
             Hkdf::expand(prk, DomainSeparation::bytes(DomainSeparation::agentToViewerKeyLabel), keyLength));
    copyInto(keys_[indexOf(Direction::viewerToAgent)],
             Hkdf::expand(prk, DomainSeparation::bytes(DomainSeparation::viewerToAgentKeyLabel), keyLength));
    copyInto(fingerprint_,
             Hkdf::expand(prk, DomainSeparation::bytes(DomainSeparation::fingerprintLabel), fingerprintLength));
    // Contexts are built only after the keys are in place, since each is keyed from keys_.
    for (const Direction d : allDirections) ciphers_[indexOf(d)] = std::make_unique<Cipher>(keys_[indexOf(d)]);
}

SessionKeys::~SessionKeys() {
    for (auto& key : keys_) cleanse(key);
    cleanse(fingerprint_);
}

SessionKeys::Nonce SessionKeys::nonce(std::uint64_t sequence) noexcept {
    Nonce out{};
    const auto seq = BE::u64(sequence);
    // Sequence 1 gives the nonce 00 00 00 00 00 00 00 00 00 00 00 01: four zero bytes, then the
    // big-endian number.
    std::copy(seq.begin(), seq.end(), out.begin() + 4);
    return out;
}

template <class Operation>
bool SessionKeys::withCipher(std::size_t direction, Operation&& operation) {
    Cipher& shared = *ciphers_[direction];
    // test_and_set returns false only to the caller that finds the flag clear; that caller uses
    // the shared context and clears the flag afterwards.
    if (!shared.busy.test_and_set(std::memory_order_acquire)) {
        const bool done = operation(shared.context);
        shared.busy.clear(std::memory_order_release);
        return done;
    }
    // A concurrent caller keys a temporary context instead of waiting, so no call blocks on
    // another.
    AesGcm::Context own(keys_[direction]);
    return operation(own);
}

std::uint64_t SessionKeys::takeSealSequence(std::size_t direction) {
    auto& next = nextSeq_[direction];
    // The compare-exchange loop gives each caller a distinct number; a failed exchange reloads
    // seq, and the limit is tested again. The value 2^64-1 itself is never returned.
    std::uint64_t seq = next.load(std::memory_order_relaxed);
    do {
        if (seq == sequenceLimit) throw ProtoError::aead();
    } while (!next.compare_exchange_weak(seq, seq + 1, std::memory_order_relaxed));
    return seq;
}

void SessionKeys::checkNotReplayed(std::size_t direction, std::uint64_t seq) const {
    const std::lock_guard guard(lock_);
    // A number equal to the last accepted one is also refused, so each number opens at most once;
    // before the first accept, every number passes.
    if (lastAccepted_[direction] && seq <= *lastAccepted_[direction])
        throw ProtoError::replayedSequence(seq, *lastAccepted_[direction]);
}

void SessionKeys::accept(std::size_t direction, std::uint64_t seq) {
    // Tested again: another open of this direction may have accepted this number meanwhile.
    const std::lock_guard guard(lock_);
    if (lastAccepted_[direction] && seq <= *lastAccepted_[direction])
        throw ProtoError::replayedSequence(seq, *lastAccepted_[direction]);
    lastAccepted_[direction] = seq;
}

Bytes SessionKeys::seal(Direction direction, ByteView header, ByteView plaintext) {
    if (header.size() != Frame::headerLength) throw ProtoError::lengthMismatch();
    Bytes body(plaintext.size() + overhead);
    sealInto(direction, header, plaintext, body);
    return body;
}

void SessionKeys::sealInto(Direction direction, ByteView header, ByteView plaintext, std::span<std::uint8_t> body) {
    if (header.size() != Frame::headerLength) throw ProtoError::lengthMismatch();
    const std::size_t sealedLength = plaintext.size() + overhead;
    // The header's length field at offset 4 must already announce the sealed size; for a 10-byte
    // plaintext that is 34.
    if (BE::readU32(header, 4) != sealedLength) throw ProtoError::lengthMismatch();
    if (sealedLength > Frame::maxPayload) throw ProtoError::tooLarge(sealedLength);
    if (body.size() != sealedLength) throw ProtoError::lengthMismatch();

    const std::size_t d = indexOf(direction);
    // The number is taken before encryption, so a failed seal still consumes it and it is never
    // reused.
    const std::uint64_t seq = takeSealSequence(d);
    const auto seqBytes = BE::u64(seq);
    std::copy(seqBytes.begin(), seqBytes.end(), body.begin());
    const Nonce iv = nonce(seq);
    const bool sealed = withCipher(d, [&](AesGcm::Context& c) {
        return c.seal(iv, header, plaintext, body.subspan(sequenceLength));
    });
    if (!sealed) throw ProtoError::aead();
}

Frame SessionKeys::sealFrame(MsgType type, std::uint8_t flags, Direction direction, ByteView plaintext) {
    if (!isSealed(type)) throw std::invalid_argument("sealFrame: clear message type");
    const Frame::Header header = Frame::header(type, flags, plaintext.size() + overhead);
    return Frame{type, flags, seal(direction, header, plaintext)};
}

Bytes SessionKeys::sealEncoded(MsgType type, std::uint8_t flags, Direction direction, ByteView plaintext) {
    if (!isSealed(type)) throw std::invalid_argument("sealEncoded: clear message type");
    const Frame::Header header = Frame::header(type, flags, plaintext.size() + overhead);
    // One buffer holds the header, then the body; the header is copied first and the body is
    // sealed into the span after it, with the local header as associated data.
    Bytes wire(Frame::headerLength + plaintext.size() + overhead);
    std::copy(header.begin(), header.end(), wire.begin());
    sealInto(direction, header, plaintext, std::span(wire).subspan(Frame::headerLength));
    return wire;
}

void SessionKeys::openInto(Direction direction, ByteView header, ByteView body, std::span<std::uint8_t> out) {
    if (header.size() != Frame::headerLength) throw ProtoError::lengthMismatch();
    if (body.size() < overhead) throw ProtoError::shortFrame();
    if (BE::readU32(header, 4) != body.size()) throw ProtoError::lengthMismatch();
    // The sequence is read from the body's first eight bytes before authentication; the replay
    // check only reads it, and it is recorded only after the tag verifies.
    const std::uint64_t seq = BE::readU64(body, 0);

    const std::size_t d = indexOf(direction);
    checkNotReplayed(d, seq);

    // For a 40-byte body, the ciphertext is bytes 8 to 23 and the tag is bytes 24 to 39.
    const ByteView ciphertext = body.subspan(sequenceLength, body.size() - overhead);
    const ByteView tag = body.subspan(body.size() - tagLength);
    const Nonce iv = nonce(seq);
    // A failed open wipes `out`.
    const bool opened = withCipher(d, [&](AesGcm::Context& c) { return c.open(iv, header, ciphertext, tag, out); });
    if (!opened) throw ProtoError::aead();
    // If another open of this direction accepted this number or a higher one meanwhile, the
    // decrypted plaintext is cleansed before the replay error propagates.
    try {
        accept(d, seq);
    } catch (...) {
        cleanse(out);
        throw;
    }
}

Bytes SessionKeys::open(Direction direction, ByteView header, ByteView body) {
    if (header.size() != Frame::headerLength) throw ProtoError::lengthMismatch();
    if (body.size() < overhead) throw ProtoError::shortFrame();
    // The length checks are repeated here so the size subtraction cannot wrap before openInto sees
    // the body.
    Bytes plaintext(body.size() - overhead);
    openInto(direction, header, body, plaintext);
    return plaintext;
}

Bytes SessionKeys::openFrame(const Frame& frame, Direction direction) {
    return open(direction, frame.header(), frame.payload);
}

std::span<std::uint8_t> SessionKeys::openInPlace(Direction direction, ByteView header, std::span<std::uint8_t> body) {
    if (header.size() != Frame::headerLength) throw ProtoError::lengthMismatch();
    if (body.size() < overhead) throw ProtoError::shortFrame();
    const auto plaintext = body.subspan(sequenceLength, body.size() - overhead);
    openInto(direction, header, body, plaintext);
    return plaintext;
}

std::array<std::string_view, 4> SessionKeys::fingerprintWords() const { return FingerprintWords::words(fingerprint_); }

std::string SessionKeys::fingerprint() const { return FingerprintWords::display(fingerprint_); }

Bytes SessionKeys::keyBytes(Direction direction) const {
    const auto& key = keys_[indexOf(direction)];
    return Bytes(key.begin(), key.end());
}

std::uint64_t SessionKeys::nextSequence(Direction direction) const {
    return nextSeq_[indexOf(direction)].load(std::memory_order_relaxed);
}

std::optional<std::uint64_t> SessionKeys::lastAccepted(Direction direction) const {
    const std::lock_guard guard(lock_);
    return lastAccepted_[indexOf(direction)];
}

void SessionKeys::skipSealSequenceTo(Direction direction, std::uint64_t next) {
    auto& counter = nextSeq_[indexOf(direction)];
    std::uint64_t current = counter.load(std::memory_order_relaxed);
    // Only moves the counter forward: a target at or below the current value leaves it unchanged,
    // and a lost race re-reads the value.
    while (current < next && !counter.compare_exchange_weak(current, next, std::memory_order_relaxed)) {
    }
}

}  // namespace aidra
