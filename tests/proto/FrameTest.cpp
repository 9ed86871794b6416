/*
 * Tests the Frame wire format: an 8-byte header of type, flags, two reserved bytes and a
 * big-endian 32-bit payload length, followed by the payload. Decoding is expected to check header
 * length, known type, size limit and exact length in that order, throwing the first ProtoError
 * that applies; encoding enforces the same limit. Further tests pin the raw byte, sealing and name
 * of every MsgType, the refusal of every other byte, and ProtoError texts and equality.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/proto/BE.hpp"
#include "core/proto/Frame.hpp"
#include "core/proto/ProtoError.hpp"

namespace aidra {
namespace {

// Sets header fields by hand and fills payloadBytes with 0xAB after them, so the announced length
// can disagree with what really follows. Bytes 2 and 3 are zeroed because the filler would
// otherwise land there.
Bytes message(std::uint8_t type, std::uint8_t flags, std::uint32_t announced, std::size_t payloadBytes) {
    Bytes m(Frame::headerLength + payloadBytes, 0xAB);
    m[0] = type;
    m[1] = flags;
    m[2] = m[3] = 0;
    auto length = BE::u32(announced);
    std::copy(length.begin(), length.end(), m.begin() + 4);
    return m;
}

// Returns the ProtoError that decoding throws. If decoding succeeds, it records a failure and
// returns aead(), which no case here expects.
ProtoError decodeError(ByteView b) {
    try {
        Frame::decode(b);
    } catch (const ProtoError& e) {
        return e;
    }
    ADD_FAILURE() << "decoded without error";
    return ProtoError::aead();
}

TEST(Frame, DecodeChecksRunInOrderAndTheFirstFailureDecides) {
    const std::uint32_t over = Frame::maxPayload + 1;
    struct Case {
        const char* what;
        Bytes bytes;
        ProtoError expected;
    };
    // Seven bytes fail as short even with an unknown type. An unknown type wins over a wrong or
    // oversized length, and oversize wins over a length that disagrees with the buffer. Announcing
    // 1 with nothing after the header shows the exact-length check applies to small payloads too.
    const Case cases[] = {
        {"empty", {}, ProtoError::shortFrame()},
        {"7 bytes with an unknown type", {0xFF, 0, 0, 0, 0, 0, 0}, ProtoError::shortFrame()},
        {"unknown type and wrong length", message(0x12, 0, 50, 3), ProtoError::badType(0x12)},
        {"unknown type and too large", message(0x00, 0, over, 0), ProtoError::badType(0x00)},
        {"too large though the length is wrong", message(0x11, 0, over, 0), ProtoError::tooLarge(over)},
        {"too large announced at max length", message(0x11, 0, UINT32_MAX, 2), ProtoError::tooLarge(UINT32_MAX)},
        {"announces more than follows", message(0x11, 0, 10, 9), ProtoError::lengthMismatch()},
        {"announces fewer than follow", message(0x11, 0, 10, 11), ProtoError::lengthMismatch()},
        {"header only announcing one byte", message(0x4F, 0, 1, 0), ProtoError::lengthMismatch()},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeError(c.bytes), c.expected) << c.what;
}

TEST(Frame, TooLargeIsRefusedEvenWhenTheMessageReallyIsThatLong) {
    // The payload really is maxPayload + 1 bytes, so the announced length matches and only the
    // limit can refuse it.
    const Bytes m = message(0x11, 0, Frame::maxPayload + 1, Frame::maxPayload + 1);
    EXPECT_EQ(decodeError(m), ProtoError::tooLarge(Frame::maxPayload + 1));
}

TEST(Frame, EncodesAndDecodesAtTheBoundaries) {
    const Frame empty{MsgType::reqKeyframe, 0, {}};
    const Bytes e = empty.encoded();
    // An empty payload encodes to the header alone: type 0x30, which is reqKeyframe per the table
    // below, with zero flags, zero reserved bytes and length 0.
    EXPECT_EQ(e, (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Frame::decode(e), empty);

    Frame largest{MsgType::video, 0, Bytes(Frame::maxPayload, 7)};
    largest.payload.back() = 9;
    const Bytes l = largest.encoded();
    ASSERT_EQ(l.size(), Frame::headerLength + Frame::maxPayload);
    EXPECT_EQ(BE::readU32(l, 4), Frame::maxPayload);
    EXPECT_EQ(Frame::decode(l), largest);

    largest.payload.push_back(0);
    // The inner catch checks the exact error before rethrowing, so EXPECT_THROW still sees a
    // ProtoError escape.
    EXPECT_THROW(
        {
            try {
                largest.encoded();
            } catch (const ProtoError& err) {
                EXPECT_EQ(err, ProtoError::tooLarge(Frame::maxPayload + 1));
                throw;
            }
        },
        ProtoError);
    EXPECT_THROW(Frame::header(MsgType::video, 0, Frame::maxPayload + 1), ProtoError);
    EXPECT_NO_THROW(Frame::header(MsgType::video, 0, Frame::maxPayload));
}

TEST(Frame, KeepsFlagsIgnoresReservedBytesAndWritesThemAsZero) {
    Bytes m = message(0x11, 0xFF, 3, 3);
    // Nonzero reserved bytes are accepted on decode but not kept: re-encoding writes zeros there,
    // while the all-ones flags byte survives.
    m[2] = 0x12;
    m[3] = 0x34;
    const Frame f = Frame::decode(m);
    EXPECT_EQ(f.msgType, MsgType::video);
    EXPECT_EQ(f.flags, 0xFF);
    EXPECT_EQ(f.payload, (Bytes{0xAB, 0xAB, 0xAB}));
    const Bytes again = f.encoded();
    EXPECT_EQ(again[2], 0);
    EXPECT_EQ(again[3], 0);
    EXPECT_EQ(Frame::header(MsgType::video, 0xFF, 3), f.header());
}

TEST(Frame, DecodedPayloadOutlivesTheMessage) {
    auto m = std::make_unique<Bytes>(message(0x22, 0, 4, 4));
    const Frame f = Frame::decode(*m);
    // The message is freed before the payload is read, so the payload must hold its own bytes
    // rather than point into the message.
    m.reset();
    EXPECT_EQ(f.payload, (Bytes{0xAB, 0xAB, 0xAB, 0xAB}));
}

TEST(MsgType, RawValuesSealingAndNamesFollowTheWireTable) {
    struct Row {
        MsgType type;
        std::uint8_t raw;
        bool sealed;
        const char* name;
    };
    const Row rows[] = {
        {MsgType::hello, 0x01, false, "hello"},          {MsgType::session, 0x02, false, "session"},
        {MsgType::peer, 0x03, false, "peer"},            {MsgType::mediaConfig, 0x10, true, "mediaConfig"},
        {MsgType::video, 0x11, true, "video"},           {MsgType::pointer, 0x20, true, "pointer"},
        {MsgType::key, 0x21, true, "key"},               {MsgType::clipboard, 0x22, true, "clipboard"},
        {MsgType::hostIdentity, 0x23, true, "hostIdentity"}, {MsgType::clipboardAck, 0x24, true, "clipboardAck"},
        {MsgType::collaboration, 0x25, true, "collaboration"}, {MsgType::reqKeyframe, 0x30, true, "reqKeyframe"},
        {MsgType::setDisplay, 0x31, true, "setDisplay"}, {MsgType::setQuality, 0x32, true, "setQuality"},
        {MsgType::stats, 0x40, true, "stats"},           {MsgType::ping, 0x4F, false, "ping"},
    };
    // Rows are checked by index against allMsgTypes, so the table also fixes declaration order.
    // Both raw-byte lookups must map each value back to its type.
    ASSERT_EQ(std::size(rows), allMsgTypes.size());
    for (std::size_t i = 0; i < allMsgTypes.size(); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(allMsgTypes[i], r.type) << "declaration order at " << i;
        EXPECT_EQ(rawValue(r.type), r.raw);
        EXPECT_EQ(isSealed(r.type), r.sealed) << r.name;
        EXPECT_EQ(toString(r.type), r.name);
        EXPECT_EQ(msgTypeFromRaw(r.raw), r.type);
        EXPECT_EQ(msgTypeFromWire(r.raw), r.type);
    }
}

TEST(MsgType, EveryOtherByteIsUnknown) {
    std::set<int> known;
    for (MsgType t : allMsgTypes) known.insert(rawValue(t));
    // Each of the 256 byte values not claimed by a type must give nothing from msgTypeFromRaw and
    // make msgTypeFromWire throw badType carrying that byte.
    for (int b = 0; b < 256; ++b) {
        if (known.count(b)) continue;
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_FALSE(msgTypeFromRaw(byte).has_value()) << b;
        try {
            msgTypeFromWire(byte);
            ADD_FAILURE() << b;
        } catch (const ProtoError& e) {
            EXPECT_EQ(e, ProtoError::badType(byte));
        }
    }
}

TEST(ProtoError, DescriptionsAreTheFixedFrenchTexts) {
    // description() and what() must both return these fixed texts; badType prints its byte as two
    // uppercase hex digits.
    const std::pair<ProtoError, const char*> rows[] = {
        {ProtoError::badType(0x0A), "type de message inconnu : 0x0A"},
        {ProtoError::badType(0x7F), "type de message inconnu : 0x7F"},
        {ProtoError::badType(0xFF), "type de message inconnu : 0xFF"},
        {ProtoError::tooLarge(4194305), "charge utile de 4194305 octets au-delà de la limite de 4194304"},
        {ProtoError::replayedSequence(3, 18446744073709551615ULL),
         "rejeu détecté : séquence 3 reçue après 18446744073709551615"},
        {ProtoError::shortFrame(), "trame tronquée : moins de 8 octets d'en-tête"},
        {ProtoError::lengthMismatch(), "longueur annoncée incohérente avec le tampon reçu"},
        {ProtoError::aead(), "échec du déchiffrement authentifié"},
        {ProtoError::badKeyLength(), "longueur de clé invalide (32 octets attendus)"},
        {ProtoError::nonContributoryKey(), "clé publique du pair non contributoire : secret partagé nul (§3.1)"},
    };
    for (const auto& [e, text] : rows) {
        EXPECT_EQ(e.description(), text);
        EXPECT_STREQ(e.what(), text);
    }
}

TEST(ProtoError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(ProtoError::replayedSequence(5, 4), ProtoError::replayedSequence(5, 4));
    EXPECT_NE(ProtoError::replayedSequence(5, 4), ProtoError::replayedSequence(5, 3));
    EXPECT_NE(ProtoError::badType(1), ProtoError::badType(2));
    EXPECT_NE(ProtoError::tooLarge(0), ProtoError::shortFrame());
}

}  // namespace
}  // namespace aidra
