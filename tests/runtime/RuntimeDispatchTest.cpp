// The technician's frames: the consent gate, input with its refusals and warnings, clipboard
// receipts, collaboration, quality and capabilities.
#include "core/session/SetQualityPayload.hpp"
#include "runtime/RuntimeHarness.hpp"

namespace aidra::testing {
namespace {

using namespace std::chrono_literals;
using Action = PointerEvent::Action;

// Encodes a pointer frame at x, y with the given button mask and action, and its two remaining
// fields set to zero.
Bytes pointer(Action action, std::uint8_t buttons, std::uint16_t x, std::uint16_t y) {
    return PointerEvent{x, y, PointerEvent::Buttons(buttons), action, 0, 0}.encoded();
}

// Statistics that set only the flags requested, so a test can announce chat support and clipboard
// receipts separately.
Bytes stats(bool collaboration, bool clipboardAck) {
    StatsPayload s;
    if (collaboration) s.collaborationV1 = true;
    if (clipboardAck) s.clipboardAck = true;
    return ProtoJSON::encode(s);
}

TEST_F(RuntimeHarness, BeforeConsentInputIsRefusedButKeyFrameRequestsAndStatisticsAreHandled) {
    build();
    startAndAnnounce();
    announcePeer(0);
    takeEvents();
    // All seven input types carry the same pointer payload, and none of it is decoded before
    // consent: each frame gives one FrameIgnoredBeforeConsent, seven in all.
    for (auto type : {MsgType::pointer, MsgType::key, MsgType::clipboard, MsgType::clipboardAck, MsgType::collaboration,
                      MsgType::setDisplay, MsgType::setQuality})
        sendSealed(type, pointer(Action::down(), 1, 10, 10));
    EXPECT_EQ(eventsOf<events::FrameIgnoredBeforeConsent>().size(), 7u);
    EXPECT_TRUE(poster->events().empty()) << "a pointer frame before consent moves nothing";
    EXPECT_FALSE(board->readText());
    // Key frame requests and statistics pass the consent gate; statistics that announce
    // collaboration make collaborationAvailable the latest event.
    sendSealed(MsgType::reqKeyframe, {});
    sendSealed(MsgType::stats, stats(true, false));
    EXPECT_EQ(eventNames().back(), "collaborationAvailable");
    // hostIdentity is not a type the technician may send sealed, so it is reported as unexpected.
    sendSealed(MsgType::hostIdentity, {});
    EXPECT_EQ(eventsOf<events::UnexpectedEncryptedType>().at(0).type, MsgType::hostIdentity);
}

TEST_F(RuntimeHarness, MalformedInputIsReportedFrameByFrame) {
    build();
    share();
    takeEvents();
    // Nine bytes give a length mismatch and a one-byte key frame a short frame, while a two-byte
    // key frame and the code "keya" decode but name no known key, so they count as unknown keys,
    // not ignored frames; a quality request with max_fps alone fails as JSON.
    sendSealed(MsgType::pointer, Bytes(9, 0));
    sendSealed(MsgType::key, Bytes{1});
    sendSealed(MsgType::key, Bytes{1, 0});
    sendSealed(MsgType::key, KeyEvent{true, {}, "keya"}.encoded());
    sendSealed(MsgType::setQuality, bytesOf("{\"max_fps\":5}"));
    sendSealed(MsgType::clipboardAck, Bytes(32, 0));
    auto ignored = eventsOf<events::FrameIgnored>();
    ASSERT_EQ(ignored.size(), 4u);
    EXPECT_EQ(ignored[0].type, MsgType::pointer);
    EXPECT_EQ(std::get<ProtoError>(ignored[0].error).kind(), ProtoError::Kind::lengthMismatch);
    EXPECT_EQ(std::get<ProtoError>(ignored[1].error).kind(), ProtoError::Kind::shortFrame);
    EXPECT_EQ(ignored[2].type, MsgType::setQuality);
    EXPECT_TRUE(std::holds_alternative<ProtoJSONError>(ignored[2].error));
    EXPECT_EQ(ignored[3].type, MsgType::clipboardAck);
    auto unknown = eventsOf<events::UnknownKeyIgnored>();
    ASSERT_EQ(unknown.size(), 2u);
    EXPECT_EQ(unknown[0].code, "");
    EXPECT_EQ(unknown[1].code, "keya");
    EXPECT_TRUE(poster->events().empty());
}

TEST_F(RuntimeHarness, OnAllScreensAPressBetweenTheDisplaysIsDroppedButItsReleaseIsNot) {
    auto config = configuration();
    // Display 255 asks for every screen at once, which builds one mosaic over all displays.
    config.initialDisplayID = 255;
    build(std::move(config));
    share();
    ASSERT_EQ(mosaics.made->size(), 1u);
    // The first display is shorter: its bottom-left corner lies outside every tile.
    sendSealed(MsgType::pointer, pointer(Action::down(), 1, 1000, 64000));
    EXPECT_TRUE(poster->events().empty());
    sendSealed(MsgType::pointer, pointer(Action::up(), 0, 1000, 64000));
    sendSealed(MsgType::pointer, pointer(Action::move(), 0, 50000, 64000));
    auto posted = poster->events();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, InputEvent::Type::leftMouseUp);
    EXPECT_EQ(posted[1].type, InputEvent::Type::mouseMoved);
    // 1440 is the first display's width in this harness, as the encoder settings below show.
    EXPECT_GT(posted[1].x, 1440) << "the pointer maps over the union of the displays";
}

TEST_F(RuntimeHarness, MissingAccessibilityIsToldAtMostEveryThirtySeconds) {
    build();
    share();
    // Five moves give one warning with 0 suppressed and four held back; the key 29 s later is held
    // back too, making five, and the move at 30 s warns again with suppressed set to 5.
    accessibility = false;
    for (int i = 0; i < 5; ++i) sendSealed(MsgType::pointer, pointer(Action::move(), 0, 10, 10));
    ex->advance(29s);
    sendSealed(MsgType::key, KeyEvent{true, {}, "KeyA"}.encoded());
    ex->advance(1s);
    sendSealed(MsgType::pointer, pointer(Action::move(), 0, 10, 10));
    auto missing = eventsOf<events::AccessibilityMissing>();
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0].suppressed, 0);
    EXPECT_EQ(missing[1].suppressed, 5);
    EXPECT_TRUE(poster->events().empty());
}

TEST_F(RuntimeHarness, ClipboardReceiptsWaitUntilTheConsoleTakesThemAndOnlyTheLatestGoes) {
    build();
    share();
    received();
    // An empty clipboard is refused, reporting 0 bytes against a limit of 262,144.
    sendSealed(MsgType::clipboard, {});
    auto rejected = eventsOf<events::ClipboardRejected>();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].bytes, 0);
    EXPECT_EQ(rejected[0].limit, 262'144);
    sendSealed(MsgType::clipboard, bytesOf("ipconfig /all"));
    EXPECT_EQ(board->readText(), "ipconfig /all");
    // C3 28 is not valid UTF-8, so this text is refused as well.
    sendSealed(MsgType::clipboard, Bytes{0xC3, 0x28});
    EXPECT_EQ(eventsOf<events::ClipboardRejected>().size(), 2u);
    EXPECT_TRUE(received().empty()) << "receipts wait for the console's word";

    // Once the console says it takes receipts, only the latest pending one is sent: the refusal of
    // the invalid text, not the receipt for "ipconfig /all".
    sendSealed(MsgType::stats, stats(false, true));
    auto frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].msgType, MsgType::clipboardAck);
    EXPECT_EQ(ClipboardReceipt::fromWire(frames[0].payload), ClipboardReceipt::forText(Bytes{0xC3, 0x28}, false));
    // From now on each receipt goes at once.
    sendSealed(MsgType::clipboard, bytesOf("x"));
    frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(ClipboardReceipt::fromWire(frames[0].payload), ClipboardReceipt::forText(bytesOf("x"), true));
    // The end puts the user's clipboard back.
    runtime->stop();
    settle();
    EXPECT_FALSE(board->readText());
    EXPECT_TRUE(eventsOf<events::MachineRestored>().at(0).clipboardRestored);
}

TEST_F(RuntimeHarness, CollaborationMessagesAreShownAndAnsweredWithinTheirBudget) {
    build();
    share();
    sendSealed(MsgType::stats, stats(true, false));
    received();
    auto chat = CollaborationMessage::chat("Je regarde votre imprimante");
    sendSealed(MsgType::collaboration, chat.encoded());
    auto shown = eventsOf<events::CollaborationMessageReceived>();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, chat);
    auto frames = received();
    ASSERT_EQ(frames.size(), 1u);
    // A chat that is shown is answered with a receipt that carries its id and true.
    EXPECT_EQ(CollaborationMessage::decode(frames[0].payload), CollaborationMessage::receipt(chat.id, true));

    // Marks go only on the display being shared.
    sendSealed(MsgType::collaboration, CollaborationMessage::marker(1, 100, 100).encoded());
    auto onShared = CollaborationMessage::marker(0, 100, 100);
    sendSealed(MsgType::collaboration, onShared.encoded());
    shown = eventsOf<events::CollaborationMessageReceived>();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].display->name, "Écran externe 1");
    EXPECT_EQ(received().size(), 1u);

    // 27 more fill the window of 30 (the dropped mark counts too); the 31st gets neither
    // event nor receipt.
    for (int i = 0; i < 28; ++i) sendSealed(MsgType::collaboration, CollaborationMessage::chat("encore").encoded());
    EXPECT_EQ(eventsOf<events::CollaborationMessageReceived>().size(), 29u);
    EXPECT_EQ(received().size(), 27u);

    // Switched off by the application: a refusal, and nothing for a receipt.
    ex->advance(10s);
    // With collaboration switched off, a chat is answered with a false receipt and not shown, and
    // a receipt from the console produces nothing.
    runtime->setCollaborationEnabled(false);
    sendSealed(MsgType::collaboration, chat.encoded());
    sendSealed(MsgType::collaboration, CollaborationMessage::receipt(chat.id, true).encoded());
    frames = received();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(CollaborationMessage::decode(frames[0].payload), CollaborationMessage::receipt(chat.id, false));
    EXPECT_EQ(eventsOf<events::CollaborationMessageReceived>().size(), 29u);
}

TEST_F(RuntimeHarness, CollaborationIsAvailableOnlyWhereTheRelayForwardsIt) {
    build();
    startAndAnnounce();
    // Even when the console announces chat in its statistics, a peer announced without
    // collaboration never makes it available.
    announcePeer(0, {.collaboration = false});
    runtime->grantConsent(question());
    settle();
    sendSealed(MsgType::stats, stats(true, false));
    EXPECT_TRUE(eventsOf<events::CollaborationAvailable>().empty());
    EXPECT_FALSE(runtime->peerSupportsCollaboration());
}

TEST_F(RuntimeHarness, QualityChangesReachTheEncoderAndThePacing) {
    build();
    share();
    sendSealed(MsgType::setQuality, ProtoJSON::encode(SetQualityPayload{800'000, 10}));
    auto adjusted = eventsOf<events::QualityAdjusted>();
    ASSERT_EQ(adjusted.size(), 1u);
    EXPECT_EQ(adjusted[0].maxBitrate, 800'000);
    EXPECT_EQ(adjusted[0].maxFPS, 10);
    // The new bitrate and frame rate reach the encoder at once, at the captured size of 1440 by
    // 900.
    EXPECT_EQ(script->configured.back(), (H264EncoderSettings{1440, 900, 800'000, 10}));
    // Paced at ten frames a second now, by the frames' own times.
    for (double t : {10.0, 10.05, 10.1, 10.15}) captures[0].onSample(frameAt(t, 1440, 900));
    EXPECT_EQ(script->keyframeAsked.size(), 2u);
    // A later capture starts with the new values.
    sendSealed(MsgType::setDisplay, Bytes{1});
    EXPECT_EQ(encodersMade.back(), (H264EncoderSettings{1920, 1080, 800'000, 10}));
}

}  // namespace
}  // namespace aidra::testing
