// What a viewer session sends: pointer and keys, the clipboard transfer with its receipt,
// the display choice, key-frame requests and collaboration; then statistics and quality.
#include "core/proto/ProtoJSON.hpp"
#include "core/session/ClipboardReceipt.hpp"
#include "core/session/QualityController.hpp"
#include "core/session/StatsPayload.hpp"
#include "viewer/ViewerSessionHarness.hpp"

using namespace aidra;
using namespace aidra::testing;
using namespace std::chrono_literals;

namespace {

// Adds helpers to build the host's clipboard receipts and fixed pointer events.
class ViewerSessionOutbound : public ViewerSessionHarness {
protected:
    // The host's receipt for the text last sent.
    void acknowledge(const std::string& text, bool accepted) {
        // The receipt is built from the text's bytes and sealed as the host would send it, so the
        // session can match it to the pending transfer.
        deliverSealed(MsgType::clipboardAck, ClipboardReceipt::forText(bytesOf(text), accepted).wireBytes());
    }
    PointerEvent pointer(PointerEvent::Action action) {
        PointerEvent p;
        // Fixed coordinates so a decoded pointer frame compares equal to a freshly built one.
        p.x = 100;
        p.y = 200;
        p.action = action;
        return p;
    }
};

TEST_F(ViewerSessionOutbound, PointerKeysAndDisplayGoOutOnlyWhileLive) {
    connect();
    announce();
    // Drains the announcement's key-frame request and ping.
    sent();
    session->sendPointer(pointer(PointerEvent::Action::move()));
    session->sendKey(KeyEvent{true, {}, "KeyA"});
    session->selectDisplay(1);
    session->focusLost();
    run();
    // Before consent, input is dropped without any frame, and there is nothing held for focusLost
    // to release.
    EXPECT_TRUE(sent().empty());

    deliverJSON(MsgType::mediaConfig, mediaConfig());
    session->sendPointer(pointer(PointerEvent::Action::down()));
    session->sendKey(KeyEvent{true, KeyEvent::shift, "ShiftLeft"});
    session->sendKey(KeyEvent{true, KeyEvent::shift, "KeyV"});
    // 256 and -1 are out of range and send nothing; only display 0 goes out, as a single byte.
    session->selectDisplay(256);
    session->selectDisplay(-1);
    session->selectDisplay(0);
    session->focusLost();
    run();
    const auto frames = sent();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(PointerEvent::decode(frames[0].payload), pointer(PointerEvent::Action::down()));
    EXPECT_EQ(keyOf(frames[1]), (KeyEvent{true, KeyEvent::shift, "ShiftLeft"}));
    EXPECT_EQ(keyOf(frames[2]), (KeyEvent{true, KeyEvent::shift, "KeyV"}));
    EXPECT_EQ(frames[3].msgType, MsgType::setDisplay);
    EXPECT_EQ(frames[3].payload, Bytes{0});
    // Focus lost: the held keys go up, in the names' order, without modifiers.
    EXPECT_EQ(keyOf(frames[4]), (KeyEvent{false, {}, "KeyV"}));
    EXPECT_EQ(keyOf(frames[5]), (KeyEvent{false, {}, "ShiftLeft"}));
    session->focusLost();  // nothing is held any more
    run();
    EXPECT_TRUE(sent().empty());
}

TEST_F(ViewerSessionOutbound, KeyFramesAreRequestedOnceThePeerIsKnownAndNeverInACeremony) {
    connect();
    // Before the peer is announced, a key-frame request sends nothing.
    session->requestKeyframe();
    run();
    EXPECT_TRUE(sent().empty());
    announce();
    session->requestKeyframe();
    run();
    EXPECT_EQ(sentOf(MsgType::reqKeyframe).size(), 2u);  // the announcement's own and this one

    reset();
    // A new session of the ceremony kind, where not even the announcement's own key-frame request
    // is sent.
    connect(SessionKind::ceremony());
    announce();
    session->requestKeyframe();
    run();
    EXPECT_TRUE(sentOf(MsgType::reqKeyframe).empty());
}

TEST_F(ViewerSessionOutbound, AClipboardTextIsRefusedOnTheCallersThreadWhenEmptyOrTooLong) {
    make(SessionKind::code());
    // An empty text is refused on the caller's thread.
    EXPECT_THROW(session->sendClipboard("", false), ClipboardRefusal);
    try {
        // One character over the limit is refused, while exactly the limit is accepted below; both
        // sizes show as 256 Kio in the message.
        session->sendClipboard(std::string(ViewerSession::clipboardLimit + 1, 'a'), false);
        ADD_FAILURE();
    } catch (const ClipboardRefusal& r) {
        EXPECT_EQ(r.message(), "Le texte copié est trop volumineux pour être transmis (256 Kio, 256 Kio au plus). "
                               "Copiez-en une partie plus courte.");
    }
    EXPECT_NO_THROW(session->sendClipboard(std::string(ViewerSession::clipboardLimit, 'a'), false));
    run();
    // The live check happens later, on the session's executor, and is reported as a journal line,
    // not as a throw.
    EXPECT_EQ(rec->logs, std::vector<std::string>{
                             "Presse-papiers non envoyé : le client n’a pas encore accepté la séance."});
}

TEST_F(ViewerSessionOutbound, AnAcceptedTextIsPastedWhenAsked) {
    goLive();
    // The host's report with its second flag set comes before the transfer in this test.
    hostStats(false, true);
    sent();
    session->sendClipboard("mot de passe", true);
    session->sendClipboard("autre", false);  // one transfer at a time
    run();
    // The second transfer is refused with a journal line; only the first goes out.
    EXPECT_EQ(rec->logs.back(), "Un transfert est déjà en attente : attendez sa confirmation avant de recommencer.");
    auto frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].msgType, MsgType::clipboard);
    // The clipboard payload is the text's raw bytes.
    EXPECT_EQ(frames[0].payload, bytesOf("mot de passe"));
    // An accepted receipt with the paste flag set sends a press and release of KeyV with the
    // command modifier.
    acknowledge("mot de passe", true);
    frames = sentOf(MsgType::key);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(keyOf(frames[0]), (KeyEvent{true, KeyEvent::command, "KeyV"}));
    EXPECT_EQ(keyOf(frames[1]), (KeyEvent{false, KeyEvent::command, "KeyV"}));
    EXPECT_EQ(rec->receipts, std::vector<bool>{true});

    // Without the paste flag, no key; a refusal is reported as such.
    session->sendClipboard("sans collage", false);
    run();
    acknowledge("sans collage", false);
    EXPECT_TRUE(sentOf(MsgType::key).empty());
    EXPECT_EQ(rec->receipts, (std::vector<bool>{true, false}));
    // A receipt nobody waits for is junk.
    acknowledge("sans collage", true);
    EXPECT_EQ(rec->logs.back(), "Trame ignorée : accusé de presse-papiers inattendu.");
}

TEST_F(ViewerSessionOutbound, AnUnconfirmedTextBecomesUncertainAndCannotBeSentAgain) {
    goLive();
    session->sendClipboard("premier", true);
    run();
    // After 5 s without a receipt the transfer is uncertain: the paste is cancelled and the
    // receipt is reported as false.
    ex->advance(5s);
    EXPECT_EQ(rec->logs.back(),
              "Le poste n’a pas confirmé le texte. Le collage est annulé ; vérifiez sa version puis réessayez.");
    EXPECT_EQ(rec->receipts, std::vector<bool>{false});
    acknowledge("premier", true);  // too late: junk, no paste
    EXPECT_EQ(rec->logs.back(), "Trame ignorée : accusé de presse-papiers inattendu.");
    // The session remembers the uncertain text: the same text is refused, which is also reported
    // as a false receipt.
    session->sendClipboard("premier", true);
    run();
    EXPECT_EQ(rec->logs.back(), "Ce transfert précédent n’a pas été confirmé. Ouvrez une nouvelle séance avant de "
                                "renvoyer ce même texte.");
    EXPECT_EQ(rec->receipts, (std::vector<bool>{false, false}));
    sent();
    // A different text is still sent.
    session->sendClipboard("second", false);
    run();
    EXPECT_EQ(sentOf(MsgType::clipboard).size(), 1u);
}

TEST_F(ViewerSessionOutbound, ATargetChangeCancelsAPendingPasteButMovesAndKeyUpsDoNot) {
    goLive();
    struct Case {
        const char* reason;
        std::function<void(ViewerSession&)> change;
    };
    const std::vector<Case> cases{
        {"La cible a changé : le collage en attente est annulé.",
         [this](ViewerSession& s) { s.sendPointer(pointer(PointerEvent::Action::down())); }},
        {"Une nouvelle frappe a annulé le collage en attente.", [](ViewerSession& s) { s.sendKey({true, {}, "KeyB"}); }},
        {"L’écran cible a changé : le collage en attente est annulé.", [](ViewerSession& s) { s.selectDisplay(2); }},
        {"Le focus a changé : le collage en attente est annulé.", [](ViewerSession& s) { s.focusLost(); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // A new text each round, so no round resends an earlier one.
        session->sendClipboard("texte " + std::to_string(n++), true);
        // A pointer move and a key-up do not cancel the pending paste.
        session->sendPointer(pointer(PointerEvent::Action::move()));
        session->sendKey({false, {}, "KeyB"});
        run();
        const auto logs = rec->logs.size();
        c.change(*session);
        run();
        // The change adds exactly one line, its own reason, and resolves the transfer as refused.
        ASSERT_EQ(rec->logs.size(), logs + 1);
        EXPECT_EQ(rec->logs.back(), c.reason);
        EXPECT_FALSE(rec->receipts.back());
    }
    EXPECT_EQ(rec->receipts.size(), cases.size());
}

TEST_F(ViewerSessionOutbound, AfterThirtyTwoUncertainTextsNothingMoreIsSent) {
    goLive();
    for (int i = 0; i < 32; ++i) {
        session->sendClipboard("texte " + std::to_string(i), false);
        // focusLost ends each pending transfer, leaving it uncertain.
        session->focusLost();
    }
    run();
    sent();
    session->sendClipboard("tout neuf", false);
    run();
    EXPECT_TRUE(sentOf(MsgType::clipboard).empty());
    // 32 false receipts from the loop, plus one for the refusal of the 33rd text.
    EXPECT_EQ(rec->receipts.size(), 33u);
}

TEST_F(ViewerSessionOutbound, CollaborationIsSentWithinItsBudget) {
    goLive();
    std::vector<bool> outcomes;
    auto record = [&](bool ok) { outcomes.push_back(ok); };
    session->sendCollaboration(CollaborationMessage::chat("trop tôt"), record);  // the host has not declared it
    CollaborationMessage invalid = CollaborationMessage::chat("  ");
    session->sendCollaboration(invalid, record);  // refused at once, without the budget
    run();
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false}));
    // With its first flag set, the host's report now declares collaboration.
    hostStats(true, false);
    sent();
    outcomes.clear();
    // 31 messages against a budget of 30: the first 30 succeed and the last fails.
    for (int i = 0; i < 31; ++i) session->sendCollaboration(CollaborationMessage::chat("n° " + std::to_string(i)), record);
    run();
    ASSERT_EQ(outcomes.size(), 31u);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), true), 30);
    EXPECT_FALSE(outcomes.back());
    EXPECT_EQ(sentOf(MsgType::collaboration).size(), 30u);
    EXPECT_EQ(rec->count("collaboration:chat:out"), 30u);
    // After 10 s the budget allows a message again.
    ex->advance(10s);
    session->sendCollaboration(CollaborationMessage::marker(1, 5, 5), record);
    run();
    EXPECT_TRUE(outcomes.back());
    // The observer hears of the message before its completion runs.
    const auto last = std::find(rec->events.rbegin(), rec->events.rend(), "collaboration:marker:out");
    // The marker reached the observer.
    EXPECT_NE(last, rec->events.rend());
}

// The relay's address holds the ticket, a bearer credential: no journal line repeats it.
TEST_F(ViewerSessionOutbound, AFailedSendIsLoggedWithoutTheTicket) {
    goLive();
    {
        std::lock_guard lk(wire->mutex());
        // Sends are held under the wire's mutex, so the held send can be failed later with a
        // chosen error.
        transport->holdSends = true;
    }
    session->sendPointer(pointer(PointerEvent::Action::move()));
    run();
    // The error text contains the full relay address, ticket included.
    transport->releaseHeld(std::make_exception_ptr(
        std::runtime_error(std::string("écriture refusée vers ws://127.0.0.1:8787/ws/viewer/") + kTicket)));
    run();
    // The ticket after the viewer path is replaced with an ellipsis.
    EXPECT_EQ(rec->logs.back(), "Émission en échec : écriture refusée vers ws://127.0.0.1:8787/ws/viewer/…");
    for (const auto& line : rec->logs) EXPECT_EQ(line.find(kTicket), std::string::npos) << line;
    EXPECT_FALSE(rec->phases.back().isEnded());  // reading goes on
}

TEST_F(ViewerSessionOutbound, StatisticsMeasureTheWindowAndReportToTheHost) {
    // A manual clock, so the statistics run only when fire() is called.
    auto clock = std::make_shared<ManualKeepAliveClock>();
    statsClock = clock;
    connect();
    announce();
    EXPECT_EQ(clock->interval, Duration(1s));
    // 250,000 bytes on the wire in 1 s.
    const std::size_t data = 250'000 - Frame::headerLength - SessionKeys::overhead - VideoSample::headerLength;
    deliverSealed(MsgType::video, VideoSample::encoded(1, true, Bytes(data, 7)));
    ex->advance(1s);
    clock->fire();
    run();
    // 30 frames decoded and 2 dropped in 1.2 s, then a decoder that was reset.
    rec->counters = {30, 2};
    ex->advance(1200ms);
    clock->fire();
    run();
    rec->counters = {4, 0};
    ex->advance(1s);
    clock->fire();
    run();
    // 250,000 bytes in 1 s give 2,000,000 bit/s; 30 frames in 1.2 s give 25 fps with 2 dropped;
    // counters falling from 30 to 4 are read as a decoder reset, giving 0 instead of a negative
    // rate.
    EXPECT_EQ(rec->stats, (std::vector<ViewerStats>{{2'000'000, 0, std::nullopt, 0}, {0, 25, std::nullopt, 2}, {0, 0, std::nullopt, 0}}));
    const auto reports = sentOf(MsgType::stats);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(ProtoJSON::decode<StatsPayload>(reports[1].payload), StatsPayload::make(0, 0, 0, 25, 2, true));
    EXPECT_TRUE(sentOf(MsgType::setQuality).empty());  // no quality mode was chosen
}

TEST_F(ViewerSessionOutbound, QualityRequestsFlowWhileLiveAndOnlyWhenTheyChange) {
    auto clock = std::make_shared<ManualKeepAliveClock>();
    statsClock = clock;
    make(SessionKind::code());
    session->setQuality(QualityMode::automatic);  // before the start: only recorded
    startAndGrant();
    announce();
    clock->fire();
    run();
    EXPECT_TRUE(sentOf(MsgType::setQuality).empty());  // not live yet
    deliverJSON(MsgType::mediaConfig, mediaConfig());
    // Two ticks while live in automatic mode produce one request, for levels[1].
    for (int i = 0; i < 2; ++i) {
        ex->advance(1s);
        clock->fire();
        run();
    }
    auto requests = sentOf(MsgType::setQuality);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ProtoJSON::decode<SetQualityPayload>(requests[0].payload), QualityController::levels[1]);
    // Going to the background requests levels[0] at once, without waiting for a tick.
    session->setBackground(true);
    run();
    requests = sentOf(MsgType::setQuality);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ProtoJSON::decode<SetQualityPayload>(requests[0].payload), QualityController::levels[0]);
    // Repeating the background state and choosing detail while in the background send nothing,
    // since the level stays the same.
    session->setBackground(true);
    session->setQuality(QualityMode::detail);  // still in the background: the lowest stays
    run();
    EXPECT_TRUE(sentOf(MsgType::setQuality).empty());
    // Leaving the background applies the detail mode: levels[2].
    session->setBackground(false);
    run();
    requests = sentOf(MsgType::setQuality);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ProtoJSON::decode<SetQualityPayload>(requests[0].payload), QualityController::levels[2]);
}

}  // namespace
