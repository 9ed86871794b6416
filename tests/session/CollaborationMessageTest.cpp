/*
 * Checks collaboration messages: JSON objects of kind chat, marker or receipt. Each kind has its
 * own fields, checked by isValid, and encoded refuses to emit an invalid message. Decoding is
 * strict about types, keys and total size. The file also covers CollaborationBudget's fixed-window
 * rate limit, ChatLine receipt marking, and ClipboardReceipt's digest and 33-byte wire form.
 * decodes reduces a decode attempt to a boolean.
 */
#include <gtest/gtest.h>

#include <regex>

#include "core/proto/ProtoError.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "core/session/CollaborationMessage.hpp"

namespace aidra {
namespace {

// Lowercase, hyphenated version-4 UUID shape, the only id form the validation cases accept.
const std::string someID = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";

CollaborationMessage chatWith(std::string text) {
    CollaborationMessage m = CollaborationMessage::chat(std::move(text));
    return m;
}

// Returns false only for CollaborationError; a different error kind records a failure as well, and
// other exception types propagate.
bool decodes(std::string_view json) {
    try {
        CollaborationMessage::decode(bytesOf(json));
        return true;
    } catch (const CollaborationError& e) {
        EXPECT_EQ(e.kind(), CollaborationError::Kind::invalid);
        return false;
    }
}

TEST(CollaborationMessageTest, ConstructorsMakeValidMessagesWithFreshLowercaseIDs) {
    const auto a = CollaborationMessage::chat("Bonjour");
    const auto b = CollaborationMessage::marker(0, 100, 200);
    // Version nibble 4 and variant nibble 8, 9, a or b, in lowercase hex only.
    const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(a.id, uuid)) << a.id;
    EXPECT_TRUE(std::regex_match(b.id, uuid)) << b.id;
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(b.isValid());
    const auto r = CollaborationMessage::receipt(a.id, true);
    EXPECT_TRUE(r.isValid());
    EXPECT_EQ(r.id, a.id);
}

TEST(CollaborationMessageTest, ValidationTable) {
    auto marker = [](std::int64_t d, std::int64_t x, std::int64_t y) { return CollaborationMessage::marker(d, x, y); };
    // Copies a valid message and applies one change, so each invalid case differs from a valid one
    // in exactly one way.
    auto with = [](CollaborationMessage m, auto change) {
        change(m);
        return m;
    };
    struct Case {
        const char* name;
        CollaborationMessage message;
        bool valid;
    };
    // Chat text is capped at 4096 bytes before trimming (the 4097-byte case fails although it
    // trims to 4095) and needs a non-blank character; among controls only tab, CR and LF pass,
    // while DEL and C1 are allowed. Marker display runs from 0 to 254 and x, y from 0 to 65535.
    // Fields of another kind, v other than 1, or any other id spelling invalidate the message.
    const std::vector<Case> cases{
        {"chat 4096 bytes", chatWith(std::string(4096, 'a')), true},
        {"chat 4097 bytes with spaces", chatWith(" " + std::string(4095, 'a') + " "), false},
        {"chat only blanks", chatWith(" \n\t\u00A0\u2028"), false},
        {"chat empty", chatWith(""), false},
        {"chat tab and newline inside", chatWith("a\tb\r\nc"), true},
        {"chat bell", chatWith("a\u0007b"), false},
        {"chat NUL", chatWith(std::string("a\0b", 3)), false},
        {"chat DEL and C1 allowed", chatWith("a\u007F\u0085b"), true},
        {"chat with accepted", with(chatWith("a"), [](auto& m) { m.accepted = true; }), false},
        {"chat with display", with(chatWith("a"), [](auto& m) { m.display = 0; }), false},
        {"chat without text", with(chatWith("a"), [](auto& m) { m.text.reset(); }), false},
        {"marker corner", marker(254, 65535, 0), true},
        {"marker display 255", marker(255, 0, 0), false},
        {"marker display -1", marker(-1, 0, 0), false},
        {"marker x 65536", marker(0, 65536, 0), false},
        {"marker y -1", marker(0, 0, -1), false},
        {"marker with text", with(marker(0, 1, 1), [](auto& m) { m.text = "x"; }), false},
        {"marker without y", with(marker(0, 1, 1), [](auto& m) { m.y.reset(); }), false},
        {"receipt", CollaborationMessage::receipt(someID, false), true},
        {"receipt without accepted", with(CollaborationMessage::receipt(someID, true), [](auto& m) { m.accepted.reset(); }), false},
        {"receipt with x", with(CollaborationMessage::receipt(someID, true), [](auto& m) { m.x = 1; }), false},
        {"version 2", with(chatWith("a"), [](auto& m) { m.v = 2; }), false},
        {"unknown kind", with(chatWith("a"), [](auto& m) { m.kind = "poke"; }), false},
        {"uppercase id", CollaborationMessage::receipt("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B", true), false},
        {"id without hyphens", CollaborationMessage::receipt("6f1c2a3b4d5e4f608a7b9c0d1e2f3a4b", true), false},
        {"id with braces", CollaborationMessage::receipt("{" + someID + "}", true), false},
    };
    // Valid messages must survive encode then decode unchanged; invalid ones throw when encoded.
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.isValid(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(CollaborationMessage::decode(c.message.encoded()), c.message) << c.name;
        } else {
            EXPECT_THROW(c.message.encoded(), CollaborationError) << c.name;
        }
    }
}

TEST(CollaborationMessageTest, EncodingLeavesAbsentFieldsOut) {
    const auto r = CollaborationMessage::receipt(someID, true);
    // Absent optional fields are left out rather than written as null, and keys come out in the
    // order v, kind, id, accepted.
    EXPECT_EQ(stringOf(r.encoded()), R"({"v":1,"kind":"receipt","id":")" + someID + R"(","accepted":true})");
}

TEST(CollaborationMessageTest, StrictDecodingTable) {
    const std::string id = "\"id\":\"" + someID + "\"";
    struct Case {
        std::string json;
        bool ok;
    };
    // Unknown keys are rejected, as is null on a required field, but null on a field the kind does
    // not use is read as absent. Numbers must be integral and in range (1.0 passes, 1.5 and 1e30
    // fail), v must be the number 1, and the root must be one complete object with nothing after
    // it.
    const std::vector<Case> cases{
        {R"({"v":1,"kind":"receipt",)" + id + R"(,"accepted":false})", true},
        {R"({"v":1,"kind":"receipt",)" + id + R"(,"accepted":false,"extra":1})", false},
        {R"({"v":1,"kind":"receipt",)" + id + R"(,"accepted":null})", false},
        {R"({"v":1,"kind":"chat",)" + id + R"(,"text":"salut","display":null})", true},
        {R"({"v":1,"kind":"chat",)" + id + R"(,"text":"salut","x":"3"})", false},
        {R"({"v":"1","kind":"chat",)" + id + R"(,"text":"salut"})", false},
        {R"({"v":true,"kind":"chat",)" + id + R"(,"text":"salut"})", false},
        {R"({"kind":"chat",)" + id + R"(,"text":"salut"})", false},
        {R"({"v":1,"kind":"marker",)" + id + R"(,"display":1,"x":1e30,"y":0})", false},
        {R"({"v":1,"kind":"marker",)" + id + R"(,"display":1.0,"x":2,"y":3})", true},
        {R"({"v":1,"kind":"marker",)" + id + R"(,"display":1.5,"x":2,"y":3})", false},
        {R"([1,2])", false},
        {R"("chat")", false},
        {R"({"v":1,"kind":"chat",)" + id + R"(,"text":"salut"} trailing)", false},
        {"", false},
        {"{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodes(c.json), c.ok) << c.json;
}

TEST(CollaborationMessageTest, SizeLimitComesBeforeParsing) {
    const std::string valid = R"({"v":1,"kind":"receipt","id":")" + someID + R"(","accepted":true})";
    std::string padded = valid;
    // Whitespace pads the valid text up to exactly maxBytes, which still decodes; one more byte is
    // refused, so the cap counts raw bytes, whitespace included.
    padded.insert(padded.size() - 1, std::string(CollaborationMessage::maxBytes - valid.size(), ' '));
    ASSERT_EQ(padded.size(), CollaborationMessage::maxBytes);
    EXPECT_TRUE(decodes(padded));
    padded.insert(padded.size() - 1, " ");
    EXPECT_FALSE(decodes(padded));
}

// A window lasts 10 seconds from the call that opened it and allows 30 calls; refused calls are
// not counted (count stays 30), and a call exactly 10 seconds after started opens the next window
// with count 1. The second window starts at 10 s, its calls 2 to 30 land at 19.9 s, the 31st at
// 19.99 s is refused, and 20 s reopens.
TEST(CollaborationBudgetTest, ThirtyPerWindowThenReopens) {
    using namespace std::chrono;
    CollaborationBudget budget;
    const CollaborationBudget::Clock::time_point now{seconds(1000)};
    EXPECT_TRUE(budget.allow(now));  // first call always opens a window
    for (int i = 2; i <= 30; ++i) EXPECT_TRUE(budget.allow(now + milliseconds(100 * i))) << i;
    EXPECT_FALSE(budget.allow(now + seconds(5)));  // 31st inside the window
    EXPECT_FALSE(budget.allow(now + milliseconds(9999)));
    EXPECT_EQ(budget.count, 30);
    EXPECT_TRUE(budget.allow(now + seconds(10)));  // window ran out: a new one opens here
    EXPECT_EQ(budget.started, now + seconds(10));
    EXPECT_EQ(budget.count, 1);
    for (int i = 2; i <= 30; ++i) EXPECT_TRUE(budget.allow(now + milliseconds(19900)));
    EXPECT_FALSE(budget.allow(now + milliseconds(19990)));
    EXPECT_TRUE(budget.allow(now + seconds(20)));
}

TEST(CollaborationBudgetTest, FirstCallOpensWindowAtAnyTime) {
    using namespace std::chrono;
    // The first call is accepted and its time becomes started whatever the value, including zero
    // and negative times.
    for (const seconds t : {seconds(0), seconds(-1'000'000'000), seconds(1'000'000'000)}) {
        CollaborationBudget budget;
        const CollaborationBudget::Clock::time_point at{t};
        EXPECT_TRUE(budget.allow(at)) << t.count();
        EXPECT_EQ(budget.started, at);
    }
}

TEST(ChatLineTest, ReceiptMarksLine) {
    ChatLine line{someID, "salut", true, std::nullopt};
    // Setting the receipt fills only the accepted slot and leaves id, text and the other flag
    // unchanged.
    line.setAccepted(false);
    EXPECT_EQ(line, (ChatLine{someID, "salut", true, false}));
}

TEST(ClipboardReceiptTest, DigestCoversExactBytes) {
    const auto composed = ClipboardReceipt::forText(bytesOf("caf\xC3\xA9"), true);
    const auto decomposed = ClipboardReceipt::forText(bytesOf("cafe\xCC\x81"), true);
    // The digest covers the exact bytes with no Unicode normalization, so composed and decomposed
    // é give different digests.
    EXPECT_NE(composed.digest, decomposed.digest);
    // SHA-256("abc")
    const auto abc = ClipboardReceipt::forText(bytesOf("abc"), false);
    // Only the first and last digest bytes are compared with the known SHA-256 value of "abc".
    EXPECT_EQ(abc.digest[0], 0xBA);
    EXPECT_EQ(abc.digest[31], 0xAD);
}

TEST(ClipboardReceiptTest, WireFormTable) {
    const auto receipt = ClipboardReceipt::forText(bytesOf("texte"), true);
    const Bytes wire = receipt.wireBytes();
    // Wire form: one accepted byte followed by the 32 digest bytes.
    ASSERT_EQ(wire.size(), 33u);
    EXPECT_EQ(wire[0], 1);
    EXPECT_EQ(ClipboardReceipt::fromWire(wire), receipt);
    EXPECT_EQ(ClipboardReceipt::fromWire(wire).wireBytes(), wire);

    Bytes refused = wire;
    refused[0] = 0;
    EXPECT_FALSE(ClipboardReceipt::fromWire(refused).accepted);

    // A length other than 33 and a flag byte other than 0 or 1 are both reported as
    // lengthMismatch.
    std::vector<Bytes> bad{Bytes(32, 0), Bytes(34, 0), Bytes{}, wire};
    bad.back()[0] = 2;
    for (const auto& b : bad) {
        try {
            ClipboardReceipt::fromWire(b);
            ADD_FAILURE() << b.size();
        } catch (const ProtoError& e) {
            EXPECT_EQ(e.kind(), ProtoError::Kind::lengthMismatch);
        }
    }
}

}  // namespace
}  // namespace aidra
