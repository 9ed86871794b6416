// What the host list's running-session cards get from the session window: each card's
// state, the live preview (a picture that lets clicks through, throttled by the frame
// sink), and one call per turn of the event loop when a session or the registry changed.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include <QVBoxLayout>

#include "ui/session/SessionCards.hpp"
#include "ui/session/SessionPreviewView.hpp"

namespace aidra::testing {
namespace {

// The card state is read from the registered controller: title as given, idle phase, and no first
// frame until a decoded sample has been shown.
TEST_F(SessionWindowTest, CardStatesFollowTheControllers) {
    const std::string id = open(SessionKind::enrolled(kHostID, false), "Mac de Léa");
    const RegisteredSession& session = *consoleModel->sessionController(id);
    auto state = ui::sessionCardState(session);
    EXPECT_EQ(state.title, "Mac de Léa");
    EXPECT_EQ(state.phase, SessionPhase::idle());
    EXPECT_FALSE(state.firstFrameShown);
    goLive(id);
    // The configuration is posted on the queue, and the following run() lets both it and the video
    // sample reach the window before the state is read again.
    onQueue([&] { engine(id).sinks.configure({"avc1.4D0028", 64, 16, 1, 0, "AU0AKP_hAAZnTQAoqrsBAARo7jyA"}); });
    engine(id).sinks.video(VideoSample{0, true, Bytes{0, 0, 0, 2, 0x65, 0x88}});
    run();
    state = ui::sessionCardState(session);
    EXPECT_EQ(state.phase, SessionPhase::live());
    EXPECT_TRUE(state.firstFrameShown);

    // A registered session that is not a real controller still gives a card state, in the
    // requesting phase, but no preview: makeSessionPreview returns null.
    FakeRegisteredSession other(SessionSetup{.id = "x",
                                             .kind = SessionKind::code(),
                                             .title = "t",
                                             .organizationName = {},
                                             .clientName = {},
                                             .forced = false,
                                             .endpoint = ServerEndpoint::production(),
                                             .pins = nullptr,
                                             .obtainGrant = {}});
    EXPECT_EQ(ui::sessionCardState(other).phase, SessionPhase::requesting());
    EXPECT_EQ(ui::makeSessionPreview(other, nullptr), nullptr);
}

TEST_F(SessionWindowTest, APreviewShowsTheLatestPictureLetsClicksThroughAndOutlivesItsSession) {
    // With the real decoder, showPattern produces actual images for the preview to count.
    realDecoder = true;
    const std::string id = open(SessionKind::code());
    goLive(id);
    QWidget card;
    card.resize(260, 146);
    auto* layout = new QVBoxLayout(&card);
    layout->setContentsMargins(0, 0, 0, 0);
    // A QPointer, since the card owns the preview and the test reads it after layout and runs.
    QPointer<QWidget> preview = ui::makeSessionPreview(*consoleModel->sessionController(id), &card);
    ASSERT_NE(preview, nullptr);
    layout->addWidget(preview);
    card.show();
    run();
    auto* view = qobject_cast<ui::SessionPreviewView*>(preview.data());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->layer()->take().frame.empty()) << "black until the first image";
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Because the preview is transparent for mouse events, childAt finds nothing there and a click
    // lands on the card itself.
    EXPECT_EQ(card.childAt(130, 70), nullptr) << "a click in the picture reaches the card";
    EXPECT_EQ(view->accessibleName().toStdString(), "Aperçu du poste distant");

    showPattern(id);  // three images at once: the preview takes at most one per 0.2 s
    // The preview waits 0.2 s after attaching, so the first burst of three images gives it none.
    EXPECT_EQ(view->layer()->received(), 0u) << "attached just now: it waits 0.2 s for its first image";
    // After 200 ms of virtual time, the next burst of three yields exactly one image, the first of
    // the burst.
    main->advance(std::chrono::milliseconds(200));
    showPattern(id);
    EXPECT_EQ(view->layer()->received(), 1u) << "the first of three images pushed at once";
    QWidget late;
    // Built after images were shown, it takes the latest image at once instead of waiting for the
    // next.
    ui::SessionPreviewView latecomer(controller(id), &late);
    EXPECT_EQ(latecomer.layer()->received(), 1u) << "a preview made after images shows the latest at once";

    // The session goes; the preview stays harmless and black.
    consoleModel->closeSession(id);
    made.clear();
    run();
    // Detached after its session closed, the preview still answers and shows no frame.
    latecomer.detach();
    EXPECT_TRUE(latecomer.layer()->take().frame.empty());
}

TEST_F(SessionWindowTest, TheWatcherTellsOncePerTurnWhenASessionOrTheRegistryChanged) {
    int calls = 0;
    // The callback only counts calls; several changes within one turn of the loop must coalesce
    // into one.
    ui::SessionCardsWatcher watcher(consoleModel, [&] { ++calls; });
    const std::string id = open(SessionKind::code());
    run();
    EXPECT_EQ(calls, 1) << "the registry changed";
    h(id).phase(SessionPhase::requesting());
    h(id).phase(SessionPhase::connecting());
    h(id).fingerprint(kWords);
    run();
    // Two phase changes and a fingerprint between runs give a single call.
    EXPECT_EQ(calls, 2) << "three changes, one call";
    consoleModel->closeSession(id);
    run();
    EXPECT_EQ(calls, 3);
    // A change on a closed session's handle must not call back, since the watcher stopped
    // following it when it left the registry.
    h(id).fingerprint({"un", "deux", "trois", "quatre"});
    run();
    EXPECT_EQ(calls, 3) << "a session that left the registry is no longer watched";
}

}  // namespace
}  // namespace aidra::testing
