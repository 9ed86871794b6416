/*
 * Tests per-session keys derived from two X25519 keypairs and a session ID, one AEAD key for each
 * direction, plus a short fingerprint both ends can show. A sealed frame has an 8-byte header
 * (type, flags, two reserved bytes, big-endian length at offset 4) and a payload made of an 8-byte
 * big-endian sequence number, the ciphertext and a 16-byte tag, 24 bytes of overhead in all. Each
 * SessionKeys object counts its own seal sequences per direction and remembers the last sequence
 * it accepted per direction. It refuses replays before decryption and stays consistent when
 * several threads seal or open at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>

#include "core/crypto/SessionKeys.hpp"
#include "core/crypto/Uuid.hpp"
#include "core/proto/BE.hpp"
#include "core/proto/ProtoError.hpp"
#include "crypto/ErrorOf.hpp"
#include "crypto/Hex.hpp"

namespace aidra {
namespace {

using test::errorOf;
using test::hex;

// Must parse as a UUID: deriveForSession refuses malformed IDs below, and changing its last digit
// gives different keys.
constexpr std::string_view sessionID = "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

// One session seen from both ends: the host derives from the viewer's key and the reverse.
struct Pair {
    Keypair hostKey, viewerKey;
    // Members initialize in declaration order, so both keypairs exist before host and viewer
    // derive from them. Each side passes its own keypair and the other's public key.
    std::shared_ptr<SessionKeys> host = SessionKeys::deriveForSession(hostKey, viewerKey.publicKeyRaw(), sessionID);
    std::shared_ptr<SessionKeys> viewer = SessionKeys::deriveForSession(viewerKey, hostKey.publicKeyRaw(), sessionID);
};

// What travels: a sealed frame through the wire encoding and back.
Bytes transmit(const Frame& frame) { return frame.encoded(); }
// Frame::decode parses the wire bytes first, so both the header and the payload come from the
// encoding and not from the in-memory Frame.
Bytes openWire(SessionKeys& keys, ByteView wire, Direction d) { return keys.openFrame(Frame::decode(wire), d); }

// The first 8 payload bytes are the big-endian sequence number that seal put before the
// ciphertext.
std::uint64_t sequenceOf(const Frame& frame) { return BE::readU64(frame.payload, 0); }

TEST(SessionKeys, HostAndViewerOpenEachOthersFramesAndShowTheSameWords) {
    Pair p;
    EXPECT_EQ(p.host->fingerprintRaw(), p.viewer->fingerprintRaw());
    EXPECT_EQ(p.host->fingerprintWords(), p.viewer->fingerprintWords());
    EXPECT_EQ(p.host->fingerprint(), p.viewer->fingerprint());
    for (const Direction d : allDirections) EXPECT_EQ(p.host->keyBytes(d), p.viewer->keyBytes(d));
    // The two directions get different keys, so a frame can't be reflected back to its sender and
    // accepted.
    EXPECT_NE(p.host->keyBytes(Direction::agentToViewer), p.host->keyBytes(Direction::viewerToAgent));

    const Bytes video = bytesOf("frame from the host");
    const Bytes pointer = bytesOf("click from the console");
    // Three rounds make sure sequence numbers keep advancing and later frames still open after
    // earlier ones were accepted.
    for (int round = 0; round < 3; ++round) {
        const Bytes down = transmit(p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, video));
        EXPECT_EQ(openWire(*p.viewer, down, Direction::agentToViewer), video);
        const Bytes up = transmit(p.viewer->sealFrame(MsgType::pointer, 0, Direction::viewerToAgent, pointer));
        EXPECT_EQ(openWire(*p.host, up, Direction::viewerToAgent), pointer);
    }
    // A key of one direction never opens the other.
    const Frame wrongWay = p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, video);
    // Opening with the other direction's key fails the tag check and reports aead, not a replay,
    // since nothing has been accepted in that direction yet.
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->openFrame(wrongWay, Direction::viewerToAgent); }), ProtoError::aead());

    const auto elsewhere = SessionKeys::deriveForSession(p.viewerKey, p.hostKey.publicKeyRaw(),
                                                         "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5c");
    // The session ID differs from sessionID only in its last hex digit, yet the fingerprint
    // changes, so the ID feeds the derivation.
    EXPECT_NE(elsewhere->fingerprintRaw(), p.host->fingerprintRaw());
}

// Known answers computed apart (Python's hmac over RFC 5869): they pin the three labels,
// which every peer must share.
TEST(SessionKeys, KeyScheduleMatchesIndependentlyComputedValues) {
    // Builds keys from a fixed 32-byte secret and a 16-byte salt, with no key exchange, so the
    // outputs depend only on the derivation labels.
    const SessionKeys keys(Bytes(32, 0x42), Bytes(16, 0x24));
    EXPECT_EQ(keys.keyBytes(Direction::agentToViewer),
              hex("7840f8d27e182b78802caf1a340c1411cfe01bdd93c6f96936ac065c58d6ba80"));
    EXPECT_EQ(keys.keyBytes(Direction::viewerToAgent),
              hex("150e3b29892061149c4a0510e127137192e2c9d6884c4f32c612e5c92e644c48"));
    // The fingerprint is 6 bytes; fingerprintRaw returns a range, so it is copied into Bytes to
    // compare.
    EXPECT_EQ(Bytes(keys.fingerprintRaw().begin(), keys.fingerprintRaw().end()), hex("c95d358be8ec"));
}

TEST(SessionKeys, SequencesStartAtZeroAndCountPerDirection) {
    Pair p;
    // Every call seals a new frame from the host and returns the sequence number written into its
    // payload.
    const auto seal = [&](Direction d) { return sequenceOf(p.host->sealFrame(MsgType::stats, 0, d, Bytes{1})); };
    EXPECT_EQ(seal(Direction::agentToViewer), 0u);
    EXPECT_EQ(seal(Direction::agentToViewer), 1u);
    // The counters are separate per direction: viewerToAgent starts at 0 even after two
    // agentToViewer seals, and agentToViewer then continues at 2.
    EXPECT_EQ(seal(Direction::viewerToAgent), 0u);
    EXPECT_EQ(seal(Direction::agentToViewer), 2u);
    // The 12-byte nonce is four zero bytes followed by the 64-bit sequence in big-endian order, so
    // each sequence number gives a distinct nonce.
    EXPECT_EQ(SessionKeys::nonce(0x0102030405060708),
              (SessionKeys::Nonce{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SessionKeys, DerivationRefusesBadKeysSaltsAndSessionIDs) {
    const Keypair own;
    const Bytes peer = Keypair().publicKeyRaw();
    const Bytes salt(16, 7);
    struct Case { const char* what; Bytes peer, salt; ProtoError error; };
    const Case cases[] = {
        {"31-byte peer", Bytes(31, 9), salt, ProtoError::badKeyLength()},
        {"33-byte peer", Bytes(33, 9), salt, ProtoError::badKeyLength()},
        {"15-byte salt", peer, Bytes(15, 7), ProtoError::badKeyLength()},
        {"all-zero peer", Bytes(32, 0), salt, ProtoError::nonContributoryKey()},
        // The peer key is checked before the salt: a zero key with a bad salt is still a length error.
        {"zero peer, bad salt", Bytes(32, 0), Bytes(15, 7), ProtoError::badKeyLength()},
    };
    // derive takes the salt directly, which lets these cases check salt length apart from
    // session-ID parsing. A 15-byte salt is refused like a bad key length.
    for (const Case& c : cases)
        EXPECT_EQ(errorOf<ProtoError>([&] { SessionKeys::derive(own, c.peer, c.salt); }), c.error) << c.what;
    // Each ID is malformed: empty, one digit short, 36 hex characters with no dashes, or a non-hex
    // final character. All are reported as badKeyLength.
    for (const std::string_view id : {"", "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5", "6f1c2a8e3b4d4e5f8a9b0c1d2e3f4a5b0000",
                                      "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5g"})
        EXPECT_EQ(errorOf<ProtoError>([&] { SessionKeys::deriveForSession(own, peer, id); }),
                  ProtoError::badKeyLength())
            << id;
}

TEST(SessionKeys, UuidBytesReadsEitherCase) {
    const auto lower = uuidBytes("6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b");
    ASSERT_TRUE(lower);
    // The dashes are dropped and the 32 hex digits become 16 bytes in text order.
    EXPECT_EQ(Bytes(lower->begin(), lower->end()), hex("6f1c2a8e3b4d4e5f8a9b0c1d2e3f4a5b"));
    // Upper-case hex gives the same bytes, so both spellings of one ID derive the same session.
    EXPECT_EQ(uuidBytes("6F1C2A8E-3B4D-4E5F-8A9B-0C1D2E3F4A5B"), lower);
    EXPECT_FALSE(uuidBytes("6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5"));
    // A '+' where a dash belongs is refused even though the length is right.
    EXPECT_FALSE(uuidBytes("6f1c2a8e-3b4d-4e5f-8a9b+0c1d2e3f4a5b"));
}

TEST(SessionKeys, ReplayedOrOlderSequencesAreRefusedBeforeDecryption) {
    Pair p;
    std::vector<Frame> sent;
    // The host seals ten frames numbered 0 to 9 ahead of time, so the viewer can receive them in
    // any order.
    for (int i = 0; i < 10; ++i) sent.push_back(p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, Bytes{1, 2}));
    const auto open = [&](const Frame& f) { return p.viewer->openFrame(f, Direction::agentToViewer); };

    // The first frame of a direction passes whatever its number; gaps are allowed.
    EXPECT_EQ(open(sent[5]), (Bytes{1, 2}));
    // Jumping from 5 to 9 is accepted, so lost frames don't block later ones; only the highest
    // accepted number is kept.
    EXPECT_EQ(open(sent[9]), (Bytes{1, 2}));
    Frame forged = sent[9];
    // Flipping the last byte breaks the tag. The case below expects replayedSequence, which shows
    // the sequence check runs before decryption.
    forged.payload.back() ^= 1;  // a replay with a wrong tag is still reported as a replay
    struct Case { const char* what; Frame frame; ProtoError error; };
    const Case cases[] = {
        {"older", sent[7], ProtoError::replayedSequence(7, 9)},
        {"same again", sent[9], ProtoError::replayedSequence(9, 9)},
        {"first ever", sent[0], ProtoError::replayedSequence(0, 9)},
        {"replay with bad tag", forged, ProtoError::replayedSequence(9, 9)},
    };
    // Each refusal reports the received sequence and the last accepted one, e.g. (7, 9). Frame 0
    // is refused although it never arrived, because it is below 9.
    for (const Case& c : cases) EXPECT_EQ(errorOf<ProtoError>([&] { open(c.frame); }), c.error) << c.what;
    // Refused frames do not move the window: it is still 9 after the four refusals.
    EXPECT_EQ(p.viewer->lastAccepted(Direction::agentToViewer), 9u);
    // lastAccepted is empty for a direction that has never accepted a frame, which is what lets
    // the first frame pass with any number.
    EXPECT_FALSE(p.viewer->lastAccepted(Direction::viewerToAgent));
}

TEST(SessionKeys, TamperedOrMisSizedFramesFailAndTheGenuineFrameIsStillAccepted) {
    Pair p;
    const Frame genuine = p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, bytesOf("genuine"));
    // The wire copy is kept for the final check, which changes only the reserved header bytes.
    const Bytes wire = transmit(genuine);
    const Frame::Header header = genuine.header();
    const Bytes& body = genuine.payload;
    const auto flipped = [](Bytes b, std::size_t i) { b[i] ^= 0x01; return b; };
    // Writes a new big-endian length into header bytes 4 to 7 and leaves type, flags and reserved
    // bytes as they were.
    const auto withLength = [](Frame::Header h, std::uint32_t n) {
        const auto l = BE::u32(n);
        std::copy(l.begin(), l.end(), h.begin() + 4);
        return h;
    };
    const ByteView headerView(header);

    struct Case { const char* what; Bytes header, body; ProtoError error; };
    // The type, flags and length header bytes are authenticated, so changing any of them gives
    // aead. A body below 24 bytes is shortFrame. A length that disagrees with the body, or a
    // 7-byte header, is lengthMismatch.
    const std::vector<Case> cases = {
        {"type byte", Bytes{rawValue(MsgType::stats), 0, 0, 0, 0, 0, 0, 31}, body, ProtoError::aead()},
        {"flags byte", flipped(Bytes(headerView.begin(), headerView.end()), 1), body, ProtoError::aead()},
        {"sequence byte", Bytes(headerView.begin(), headerView.end()), flipped(body, 7), ProtoError::aead()},
        {"ciphertext byte", Bytes(headerView.begin(), headerView.end()), flipped(body, 8), ProtoError::aead()},
        {"tag byte", Bytes(headerView.begin(), headerView.end()), flipped(body, body.size() - 1), ProtoError::aead()},
        {"23-byte body", [&] { auto h = withLength(header, 23); return Bytes(h.begin(), h.end()); }(),
         Bytes(body.begin(), body.begin() + 23), ProtoError::shortFrame()},
        {"header announces one more", [&] { auto h = withLength(header, 32); return Bytes(h.begin(), h.end()); }(),
         body, ProtoError::lengthMismatch()},
        {"7-byte header", Bytes(headerView.begin(), headerView.end() - 1), body, ProtoError::lengthMismatch()},
    };
    // 7 bytes of "genuine" plus 24 bytes of overhead give 31, the length the hand-built "type
    // byte" header announces.
    ASSERT_EQ(body.size(), 31u);
    for (const Case& c : cases)
        EXPECT_EQ(errorOf<ProtoError>([&] { p.viewer->open(Direction::agentToViewer, c.header, c.body); }), c.error)
            << c.what;
    // None of the failures set the receive window, so the genuine frame after them is still taken
    // as the first in its direction.
    EXPECT_FALSE(p.viewer->lastAccepted(Direction::agentToViewer));

    // The reserved header bytes are not authenticated: the receiver rebuilds the header.
    Bytes reserved = wire;
    reserved[2] = 0xAB;
    reserved[3] = 0xCD;
    // Bytes 2 and 3 of the wire header are changed, yet the frame opens: the receiver
    // authenticates a header it rebuilds without those bytes.
    EXPECT_EQ(openWire(*p.viewer, reserved, Direction::agentToViewer), bytesOf("genuine"));
}

TEST(SessionKeys, LargestPayloadSealsAndOneMoreIsTooLarge) {
    Pair p;
    const Bytes largest(SessionKeys::maxPlaintext, 0x5A);
    // 4'194'280 plaintext bytes plus 24 bytes of overhead fill a payload of 4'194'304 bytes, which
    // is Frame::maxPayload.
    ASSERT_EQ(largest.size(), 4'194'280u);
    const Frame frame = p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, largest);
    EXPECT_EQ(frame.payload.size(), Frame::maxPayload);
    EXPECT_EQ(openWire(*p.viewer, transmit(frame), Direction::agentToViewer), largest);

    const Bytes tooLarge(largest.size() + 1, 0x5A);
    const std::uint64_t before = p.host->nextSequence(Direction::agentToViewer);
    // One more plaintext byte is refused, and the error reports the payload size it would need:
    // 4'194'281 + 24 = 4'194'305.
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, tooLarge); }),
              ProtoError::tooLarge(4'194'305));
    // A header announcing 4'194'305 makes the lower-level seal reach the same size check rather
    // than failing on a length mismatch.
    Frame::Header header{rawValue(MsgType::video), 0, 0, 0};
    const auto l = BE::u32(4'194'305);
    std::copy(l.begin(), l.end(), header.begin() + 4);
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->seal(Direction::agentToViewer, header, tooLarge); }),
              ProtoError::tooLarge(4'194'305));
    EXPECT_EQ(p.host->nextSequence(Direction::agentToViewer), before) << "a refused size uses no sequence number";
}

TEST(SessionKeys, SealChecksItsHeaderAndSealsEmptyPlaintexts) {
    Pair p;
    const Frame empty = p.host->sealFrame(MsgType::reqKeyframe, 0, Direction::viewerToAgent, {});
    // An empty plaintext still gives a 24-byte payload of sequence number and tag, and it opens to
    // an empty result.
    EXPECT_EQ(empty.payload.size(), 24u);
    EXPECT_EQ(p.viewer->openFrame(empty, Direction::viewerToAgent), Bytes{});

    const Frame::Header good = Frame::header(MsgType::video, 0, 3 + 24);
    // The header announces 3 + 24 = 27 bytes, but 4 bytes of plaintext need 28, so seal refuses
    // before encrypting.
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->seal(Direction::agentToViewer, good, Bytes(4, 0)); }),
              ProtoError::lengthMismatch());
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->seal(Direction::agentToViewer, ByteView(good).first(7), Bytes(3, 0)); }),
              ProtoError::lengthMismatch());
    // sealFrame throws std::invalid_argument for MsgType::ping, a programming error, rather than a
    // ProtoError.
    EXPECT_THROW(p.host->sealFrame(MsgType::ping, 0, Direction::agentToViewer, {}), std::invalid_argument);
}

TEST(SessionKeys, ExhaustedSealCounterRefusesInsteadOfReusingANonce) {
    Pair p;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // skipSealSequenceTo jumps the counter for this test. A seal at max - 1 is the last one
    // allowed.
    p.host->skipSealSequenceTo(Direction::agentToViewer, max - 1);
    const Frame last = p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, Bytes{1});
    EXPECT_EQ(sequenceOf(last), max - 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(errorOf<ProtoError>([&] { p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, Bytes{1}); }),
                  ProtoError::aead());
    // Refused seals leave nextSequence at max; the largest 64-bit value is never written into a
    // frame.
    EXPECT_EQ(p.host->nextSequence(Direction::agentToViewer), max);
    EXPECT_EQ(p.viewer->openFrame(last, Direction::agentToViewer), Bytes{1});
    // The other direction is untouched.
    EXPECT_EQ(sequenceOf(p.host->sealFrame(MsgType::stats, 0, Direction::viewerToAgent, {})), 0u);
}

// The channel's path: the wire form sealed in one buffer, and a received message opened
// where it lies. One context per direction serves seals and opens alike.
TEST(SessionKeys, SealsStraightIntoTheWireFormAndOpensInPlace) {
    Pair p;
    const Bytes text = bytesOf("in place");
    for (int round = 0; round < 3; ++round) {
        // sealEncoded returns header and payload in one buffer, ready to send. Here the viewer
        // seals agentToViewer, so the host opens with the same direction's context.
        Bytes wire = p.viewer->sealEncoded(MsgType::clipboard, 0, Direction::agentToViewer, text);
        const Frame::Header header = Frame::header(MsgType::clipboard, 0, text.size() + 24);
        ASSERT_EQ(wire.size(), Frame::headerLength + text.size() + 24);
        EXPECT_TRUE(std::equal(header.begin(), header.end(), wire.begin()));
        EXPECT_EQ(Frame::decode(wire).payload.size(), text.size() + 24);
        const Bytes copy = wire;
        // subspan(8) skips the header and passes the payload. openInPlace decrypts into that
        // buffer.
        const auto plaintext = p.host->openInPlace(Direction::agentToViewer, header, std::span(wire).subspan(8));
        // Offset 16 is the 8-byte header plus the 8-byte sequence number, where the ciphertext
        // begins.
        EXPECT_EQ(plaintext.data(), wire.data() + 16) << "opened where it lies";
        EXPECT_EQ(Bytes(plaintext.begin(), plaintext.end()), text);
        // The same direction seals on the host too, with the context it just opened with.
        const Bytes down = p.host->sealEncoded(MsgType::video, 0, Direction::agentToViewer, text);
        EXPECT_EQ(openWire(*p.viewer, down, Direction::agentToViewer), text);

        Bytes again = copy;
        EXPECT_EQ(errorOf<ProtoError>([&] {
                      // The copy was taken before the open, so it still holds the same sequence
                      // number, and the second open is refused as a replay.
                      p.host->openInPlace(Direction::agentToViewer, header, std::span(again).subspan(8));
                  })->kind(),
                  ProtoError::Kind::replayedSequence);
    }
    Bytes tampered = p.viewer->sealEncoded(MsgType::clipboard, 0, Direction::agentToViewer, text);
    tampered.back() ^= 1;
    const Frame::Header header = Frame::header(MsgType::clipboard, 0, text.size() + 24);
    EXPECT_EQ(errorOf<ProtoError>([&] { p.host->openInPlace(Direction::agentToViewer, header, std::span(tampered).subspan(8)); }),
              ProtoError::aead());
    // After a failed in-place open the region that held the ciphertext, starting at byte 16, must
    // be all zero.
    const auto region = ByteView(tampered).subspan(16, text.size());
    EXPECT_TRUE(std::all_of(region.begin(), region.end(), [](std::uint8_t b) { return b == 0; })) << "nothing readable left";
    // Like sealFrame, sealEncoded throws std::invalid_argument for a type it does not seal, here
    // MsgType::peer.
    EXPECT_THROW(p.host->sealEncoded(MsgType::peer, 0, Direction::agentToViewer, text), std::invalid_argument);
}

TEST(SessionKeys, ConcurrentSealsOfOneDirectionTakeDistinctSequencesAndAllOpen) {
    Pair p;
    std::mutex m;
    std::vector<Bytes> wires;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                Bytes w = p.host->sealEncoded(MsgType::video, 0, Direction::agentToViewer, Bytes(64, 7));
                // The mutex guards only the shared vector. sealEncoded is called with no outside
                // locking, so distinct sequences must come from SessionKeys itself.
                std::lock_guard lk(m);
                wires.push_back(std::move(w));
            }
        });
    for (auto& t : threads) t.join();
    const auto seq = [](const Bytes& w) { return BE::readU64(ByteView(w).subspan(Frame::headerLength), 0); };
    // Sorting by sequence is needed because the viewer refuses any frame not above its last
    // accepted one, and threads finish in any order.
    std::sort(wires.begin(), wires.end(), [&](const Bytes& a, const Bytes& b) { return seq(a) < seq(b); });
    ASSERT_EQ(wires.size(), 400u);
    for (std::size_t i = 0; i < wires.size(); ++i) {
        // 4 threads times 100 seals are 400 frames numbered exactly 0 to 399, with no number
        // skipped or used twice.
        ASSERT_EQ(seq(wires[i]), i);
        ASSERT_EQ(openWire(*p.viewer, wires[i], Direction::agentToViewer), Bytes(64, 7));
    }
}

TEST(SessionKeys, ConcurrentOpensOfOneFrameAcceptItOnce) {
    Pair p;
    for (int round = 0; round < 50; ++round) {
        const Frame frame = p.host->sealFrame(MsgType::video, 0, Direction::agentToViewer, Bytes(256, 1));
        std::atomic<int> accepted{0}, replayed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                try {
                    // All four threads open the same frame at once. Only one may pass the sequence
                    // check; the others must see the update it made.
                    p.viewer->openFrame(frame, Direction::agentToViewer);
                    ++accepted;
                } catch (const ProtoError& e) {
                    if (e.kind() == ProtoError::Kind::replayedSequence) ++replayed;
                }
            });
        for (auto& t : threads) t.join();
        // Each round seals a new frame with the next sequence, so every round must have exactly
        // one acceptance and three replayedSequence errors, with no tag failures.
        EXPECT_EQ(accepted.load(), 1);
        EXPECT_EQ(replayed.load(), 3);
    }
}

}  // namespace
}  // namespace aidra
