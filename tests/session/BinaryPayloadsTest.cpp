/*
 * Checks the binary encoders and decoders of the session payloads: video samples, pointer events,
 * key events, heartbeat frames, display choices and clipboard text. Most cases are tables that
 * pair wire bytes with the expected value or with a ProtoError kind. protoErrorOf turns a thrown
 * ProtoError into its kind so that a failure can be compared like any other value.
 */
#include <gtest/gtest.h>

#include "core/proto/ProtoError.hpp"
#include "core/session/ClipboardText.hpp"
#include "core/session/DisplayChoice.hpp"
#include "core/session/Heartbeat.hpp"
#include "core/session/KeyEvent.hpp"
#include "core/session/PointerEvent.hpp"
#include "core/session/VideoSample.hpp"

namespace aidra {
namespace {

// Returns nullopt when f completes normally; exceptions other than ProtoError propagate.
template <class F>
std::optional<ProtoError::Kind> protoErrorOf(F&& f) {
    try {
        f();
    } catch (const ProtoError& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST(VideoSampleTest, RoundTripAndHeaderBytes) {
    // The 64-bit value is written big-endian as bytes 1 to 8, the keyframe flag becomes byte 1,
    // and a zero byte follows, making a 10-byte header plus 5 data bytes, 15 in all.
    const VideoSample s{0x0102030405060708ULL, true, {0, 0, 0, 1, 0x65}};
    const Bytes wire = s.encoded();
    ASSERT_EQ(wire.size(), 15u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 1, 0}));
    EXPECT_EQ(VideoSample::decode(wire), s);
}

TEST(VideoSampleTest, DecodingTable) {
    struct Case {
        Bytes wire;
        std::optional<ProtoError::Kind> error;
        bool keyframe = false;
        std::size_t dataSize = 0;
    };
    // Fewer than 10 bytes is shortFrame, and exactly 10 decodes with empty data; only bit 0 of
    // byte 8 sets the keyframe (2 gives false, 3 gives true), and byte 9 is ignored.
    const std::vector<Case> cases{
        {Bytes(9, 0), ProtoError::Kind::shortFrame},
        {{}, ProtoError::Kind::shortFrame},
        {Bytes(10, 0), std::nullopt, false, 0},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 7}, std::nullopt, true, 1},  // reserved byte ignored
        {{0, 0, 0, 0, 0, 0, 0, 0, 2, 0}, std::nullopt, false, 0},        // only bit 0 counts
        {{0, 0, 0, 0, 0, 0, 0, 0, 3, 0}, std::nullopt, true, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        if (c.error) {
            EXPECT_EQ(protoErrorOf([&] { VideoSample::decode(c.wire); }), c.error) << i;
            continue;
        }
        const VideoSample s = VideoSample::decode(c.wire);
        EXPECT_EQ(s.isKeyframe, c.keyframe) << i;
        EXPECT_EQ(s.data.size(), c.dataSize) << i;
    }
}

TEST(PointerEventTest, RoundTripsAndWireBytes) {
    struct Case {
        PointerEvent event;
        Bytes wire;
    };
    // Layout shown by these cases: x and y as big-endian 16-bit values, a buttons byte, an action
    // byte, then two signed big-endian 16-bit values; -1 becomes FF FF and 300 becomes 01 2C.
    const std::vector<Case> cases{
        {{65535, 65535, PointerEvent::left, PointerEvent::Action::down(), 0, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 0, 0, 0, 0}},
        {{1, 2, {}, PointerEvent::Action::scroll(), -1, 300}, {0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0x01, 0x2C}},
        {{0, 0, PointerEvent::Buttons(0xFF), PointerEvent::Action::fromByte(4), -32768, 32767},
         {0, 0, 0, 0, 0xFF, 4, 0x80, 0x00, 0x7F, 0xFF}},
        {{10, 20, PointerEvent::Buttons{PointerEvent::right, PointerEvent::middle}, PointerEvent::Action::up(), 0, 0},
         {0, 10, 0, 20, 6, 2, 0, 0, 0, 0}},
        {{5, 5, {}, PointerEvent::Action::move(), 0, 0}, {0, 5, 0, 5, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.encoded(), c.wire);
        EXPECT_EQ(PointerEvent::decode(c.wire), c.event);
    }
    // An unknown action byte (4) decodes as Kind::unknown but keeps its byte, and all eight button
    // bits survive.
    const PointerEvent unknown = PointerEvent::decode(cases[2].wire);
    EXPECT_EQ(unknown.action.kind, PointerEvent::Action::Kind::unknown);
    EXPECT_EQ(unknown.action.byte(), 4);
    EXPECT_EQ(unknown.buttons.rawValue, 0xFF);
}

// Longer input is refused just like shorter input: only exactly 10 bytes decode.
TEST(PointerEventTest, OnlyTenBytesDecode) {
    for (std::size_t n : {0u, 9u, 11u, 20u})
        EXPECT_EQ(protoErrorOf([&] { PointerEvent::decode(Bytes(n, 0)); }), ProtoError::Kind::lengthMismatch) << n;
}

// With left=1, right=2 and middle=4, lr is 3 and rm is 6, giving a union of 7, an intersection of
// 2, a symmetric difference of 5 and a difference of 1.
TEST(OptionSetTest, SetOperations) {
    using B = PointerEvent::Buttons;
    const B lr{PointerEvent::left, PointerEvent::right};
    const B rm{PointerEvent::right, PointerEvent::middle};
    EXPECT_EQ((lr | rm).rawValue, 7);
    EXPECT_EQ((lr & rm), PointerEvent::right);
    EXPECT_EQ((lr ^ rm).rawValue, 5);
    EXPECT_EQ((lr - rm), PointerEvent::left);
    EXPECT_TRUE(PointerEvent::left.isSubset(lr));
    EXPECT_FALSE(lr.isSubset(rm));
    EXPECT_TRUE(lr.isSuperset(PointerEvent::right));
    EXPECT_TRUE(B{}.isEmpty());
    B s;
    s.insert(PointerEvent::middle);
    s.insert(B(0x80));
    EXPECT_TRUE(s.contains(PointerEvent::middle));
    s.remove(PointerEvent::middle);
    EXPECT_EQ(s.rawValue, 0x80);  // unnamed bits are kept
}

TEST(KeyEventTest, RoundTripAndDecodingTable) {
    const KeyEvent e{true, KeyEvent::Modifiers{KeyEvent::shift, KeyEvent::command}, "Escape"};
    const Bytes wire = e.encoded();
    // Wire form: a down byte, a modifiers byte (shift|command is 9), then the code's UTF-8 bytes
    // to the end, with no length.
    EXPECT_EQ(wire, (Bytes{1, 9, 'E', 's', 'c', 'a', 'p', 'e'}));
    EXPECT_EQ(KeyEvent::decode(wire), e);

    struct Case {
        Bytes wire;
        bool down;
        std::uint8_t mods;
        std::string code;
    };
    // Decoding never fails on bad UTF-8: each invalid byte becomes U+FFFD, a truncated sequence
    // becomes a single U+FFFD, and an encoded surrogate becomes three, one per byte.
    const std::vector<Case> cases{
        {{0, 0}, false, 0, ""},
        {{2, 0xF0, 'A'}, true, 0xF0, "A"},
        {{1, 0, 'K', 0xFF, 'y'}, true, 0, "K\xEF\xBF\xBDy"},         // invalid byte -> U+FFFD
        {{0, 0, 0xE2, 0x82}, false, 0, "\xEF\xBF\xBD"},              // truncated sequence -> one U+FFFD
        {{0, 0, 0xC3, 0xA9}, false, 0, "\xC3\xA9"},                  // é kept
        {{0, 0, 0xED, 0xA0, 0x80}, false, 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate refused
    };
    for (const auto& c : cases) {
        const KeyEvent k = KeyEvent::decode(c.wire);
        EXPECT_EQ(k.down, c.down);
        EXPECT_EQ(k.mods.rawValue, c.mods);
        EXPECT_EQ(k.code, c.code);
    }
    // The two header bytes are required; anything shorter is shortFrame.
    EXPECT_EQ(protoErrorOf([] { KeyEvent::decode(Bytes{1}); }), ProtoError::Kind::shortFrame);
    EXPECT_EQ(protoErrorOf([] { KeyEvent::decode(Bytes{}); }), ProtoError::Kind::shortFrame);
}

TEST(HeartbeatTest, PingPongAndEcho) {
    // A ping carries flags 0 and its 64-bit value as 8 big-endian payload bytes.
    const Frame ping = Heartbeat::ping(0x0102030405060708ULL);
    EXPECT_EQ(ping, (Frame{MsgType::ping, 0, {1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_FALSE(Heartbeat::isPong(ping));
    const Frame pong = Heartbeat::pong(42);
    EXPECT_EQ(pong.flags, Heartbeat::pongFlag);
    EXPECT_TRUE(Heartbeat::isPong(pong));
    EXPECT_EQ(Heartbeat::echo(pong), 42u);

    // From these cases, isPong depends on bit 0 of flags: 3 counts as a pong and 2 does not.
    EXPECT_TRUE(Heartbeat::isPong(Frame{MsgType::ping, 3, {}}));
    EXPECT_FALSE(Heartbeat::isPong(Frame{MsgType::ping, 2, {}}));
    // echo reads the first 8 bytes and ignores any extra, so 9 is returned here; fewer than 8
    // bytes is shortFrame.
    EXPECT_EQ(Heartbeat::echo(Frame{MsgType::ping, 0, {0, 0, 0, 0, 0, 0, 0, 9, 0xAA, 0xBB, 0xCC, 0xDD}}), 9u);
    EXPECT_EQ(protoErrorOf([] { Heartbeat::echo(Frame{MsgType::ping, 0, Bytes(7, 0)}); }),
              ProtoError::Kind::shortFrame);
}

// Only 0 to 255 encode, since 256 cannot fit one byte; decode takes the first byte, ignores the
// rest, and gives nullopt on empty input.
TEST(DisplayChoiceTest, OneByteFirstWins) {
    EXPECT_EQ(DisplayChoice::encoded(DisplayChoice::combinedView), Bytes{255});
    EXPECT_EQ(DisplayChoice::encoded(0), Bytes{0});
    EXPECT_EQ(DisplayChoice::encoded(256), std::nullopt);  // would otherwise pick display 0
    EXPECT_EQ(DisplayChoice::encoded(-1), std::nullopt);
    EXPECT_EQ(DisplayChoice::decode(Bytes{255}), 255);
    EXPECT_EQ(DisplayChoice::decode(Bytes{2, 7, 7}), 2);
    EXPECT_EQ(DisplayChoice::decode(Bytes{}), std::nullopt);
}

TEST(ClipboardTextTest, AcceptsOnlyNonEmptyBoundedUTF8) {
    struct Case {
        Bytes payload;
        bool acceptable;
    };
    // Acceptable means non-empty, at most maxBytes, and well-formed UTF-8 without overlong forms,
    // surrogates or values above U+10FFFF; a NUL byte is allowed.
    const std::vector<Case> cases{
        {bytesOf("bonjour é"), true},
        {{}, false},
        {Bytes(ClipboardText::maxBytes, 'a'), true},
        {Bytes(ClipboardText::maxBytes + 1, 'a'), false},
        {{'a', 0xFF}, false},
        {{0xC0, 0xAF}, false},              // overlong
        {{0xED, 0xA0, 0x80}, false},        // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
        {{0}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ClipboardText::isAcceptable(cases[i].payload), cases[i].acceptable) << i;
}

}  // namespace
}  // namespace aidra
