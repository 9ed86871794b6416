// The session controller over a recording engine: what the session's reports make of its
// published state, its operations, its journal and chat bounds, and the road of the
// host's video through a decoder (a fake library) to the display layers.
#include <gtest/gtest.h>

#include <regex>

#include "console/session/NewestFrameLayer.hpp"
#include "console/session/SessionController.hpp"
#include "console/session/SessionControllerFactory.hpp"
#include "core/dispatch/ManualExecutor.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "core/proto/Base64URL.hpp"
#include "support/FakeClipboard.hpp"
#include "support/FakeVideoDecoderBackend.hpp"
#include "support/RecordingViewerEngine.hpp"
#include "support/RunOnExecutor.hpp"

namespace aidra {
namespace {

using namespace std::chrono_literals;
using testing::RecordingViewerEngine;

// The host id given to enrolled session kinds; hostID() must return it.
constexpr const char* kHost = "6f1c2a3e-0d4b-4c8a-9e21-5b7f3c9d1a20";

// A small valid avcC record (one SPS, one PPS) and one IDR unit.
const Bytes kRecord{0x01, 0x4D, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x06, 0x67, 0x4D, 0x00,
                    0x28, 0xAA, 0xBB, 0x01, 0x00, 0x04, 0x68, 0xEE, 0x3C, 0x80};
const Bytes kUnit{0, 0, 0, 2, 0x65, 0x88};

// forced is taken from the kind, so the setup and kind always agree on it.
SessionSetup setupOf(SessionKind kind) {
    const bool forced = kind.isForced();
    return SessionSetup{.id = "0e8f4c2a-1b3d-4e5f-8a9b-0c1d2e3f4a5b",
                        .kind = std::move(kind),
                        .title = "Mac de Léa",
                        .organizationName = "Ostrel Démo SA",
                        .clientName = "Parc commun",
                        .forced = forced,
                        .endpoint = ServerEndpoint::parse("http://127.0.0.1:8787"),
                        .pins = nullptr,
                        .obtainGrant = {}};
}

// Gives a chat message a fixed id, so tests can send duplicates and address receipts.
CollaborationMessage chatFrom(std::string id, std::string text) {
    CollaborationMessage m = CollaborationMessage::chat(std::move(text));
    m.id = std::move(id);
    return m;
}

// Every collaborator posts to one ManualExecutor, so queued work happens only when run() drains
// it. wall is a fixed clock, so journal stamps can be predicted.
struct ControllerTest : ::testing::Test {
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<RecordingViewerEngine> engine = std::make_shared<RecordingViewerEngine>(main);
    std::shared_ptr<testing::FakeDecoderScript> script = std::make_shared<testing::FakeDecoderScript>();
    std::shared_ptr<VideoDecoder> decoder =
        VideoDecoder::make(main, std::make_shared<testing::FakeVideoDecoderBackend>(script));
    std::shared_ptr<FrameSink> sink = std::make_shared<FrameSink>(main);
    std::shared_ptr<testing::FakeClipboard> pasteboard = std::make_shared<testing::FakeClipboard>();
    std::chrono::system_clock::time_point wall = std::chrono::system_clock::from_time_t(1'700'000'000);
    std::shared_ptr<SessionController> c;
    // Counts observer callbacks, one for each published change.
    int changes = 0;

    // Replaces c with a new controller over the current engine. Tests that make several
    // controllers first replace engine, so each one has fresh recorded calls and handlers.
    void make(SessionKind kind = SessionKind::code()) {
        c = SessionController::make(setupOf(std::move(kind)), {.session = engine,
                                                               .decoder = decoder,
                                                               .frameSink = sink,
                                                               .pasteboard = pasteboard,
                                                               .main = main,
                                                               .wallClock = [this] { return wall; }});
        c->observe([this] { ++changes; });
    }
    void run() { main->runUntilIdle(); }
    // The callbacks the controller gave the engine. Calling them plays the session's reports
    // straight into the controller.
    ViewerHandlers& h() { return engine->handlers; }
    // Live, with collaboration offered by the host.
    void goLive(SessionKind kind = SessionKind::code()) {
        // Live with collaboration available, and queued work drained, so chat and markers are
        // accepted.
        make(std::move(kind));
        h().phase(SessionPhase::live());
        h().collaborationAvailable(true);
        run();
    }
    // Reports the session's end through the phase handler.
    void end(ViewerEnding ending = ViewerEnding::operatorClosed(false)) { h().phase(SessionPhase::ended(ending)); }
    // A media sink runs on the engine's queue, here the main executor.
    void onQueue(const std::function<void()>& work) { testing::runOn(*main, work); }
};

TEST_F(ControllerTest, ANewControllerStartsEmptyAndForcedAsItsKindSays) {
    make(SessionKind::enrolled(kHost, true));
    EXPECT_EQ(c->phase(), SessionPhase::idle());
    EXPECT_TRUE(c->fingerprint().empty());
    EXPECT_FALSE(c->verdict() || c->provider() || c->stats() || c->remoteClipboard() || c->clipboardNotice() ||
                 c->collaborationNotice() || c->videoSize());
    EXPECT_TRUE(c->chatLines().empty() && c->displays().empty() && c->journal().empty());
    EXPECT_FALSE(c->collaborationAvailable() || c->annotationMode() || c->firstFrameShown() || c->keyboardCaptured());
    EXPECT_EQ(c->selectedDisplay(), 0);
    EXPECT_EQ(c->qualityMode(), QualityMode::automatic);
    EXPECT_EQ(c->keyboardReleaseRequest(), 0);
    EXPECT_TRUE(c->forced());
    EXPECT_EQ(c->hostID(), kHost);
    EXPECT_EQ(c->presentation(), (PresentationActivity{true, false}));
    // Building a controller alone makes no calls on the engine.
    EXPECT_TRUE(engine->calls.empty()) << "nothing starts";
    // Only an enrolled kind created with forced true starts forced.
    for (auto kind : {SessionKind::enrolled(kHost, false), SessionKind::code(), SessionKind::ceremony()}) {
        engine = std::make_shared<RecordingViewerEngine>(main);
        make(kind);
        EXPECT_FALSE(c->forced());
    }
}

TEST_F(ControllerTest, TheSessionsReportsBecomePublishedState) {
    make(SessionKind::enrolled(kHost, false));
    const std::vector<std::string> words{"abeille", "falaise", "tonnerre", "cerise"};
    h().phase(SessionPhase::connecting());
    h().fingerprint(words);
    h().peer("Claire", false);
    EXPECT_FALSE(c->forced());
    h().peer("Claire", true);
    h().peer("Claire", false);
    // Once a peer report has set forced, a later report of false does not clear it.
    EXPECT_TRUE(c->forced()) << "only ever set";
    ProviderBrand brand;
    brand.name = "Atelier Nord";
    h().provider(brand);
    h().displays({{0, 1920, 1080, 2, "Écran intégré"}, {1, 2560, 1440, 1, "Moniteur"}});
    h().verdict(HostVerdict::unknown());
    h().remoteClipboard("Bonjour");
    h().stats(ViewerStats{850'000, 30, 42, 0});
    h().clipboardReceipt(true);
    // A positive receipt sets a confirmation notice; a negative one replaces it with the
    // cancellation notice checked below.
    EXPECT_EQ(c->clipboardNotice(), "Le poste du client a confirmé la réception du texte.");
    h().clipboardReceipt(false);
    h().log("Relais joint");
    EXPECT_EQ(c->phase(), SessionPhase::connecting());
    EXPECT_EQ(c->fingerprint(), words);
    EXPECT_EQ(c->provider(), brand);
    EXPECT_EQ(c->displays().size(), 2u);
    EXPECT_EQ(c->verdict(), HostVerdict::unknown());
    EXPECT_EQ(c->remoteClipboard(), "Bonjour");
    EXPECT_EQ(c->stats(), (ViewerStats{850'000, 30, 42, 0}));
    EXPECT_EQ(c->clipboardNotice(), "Le transfert n’a pas été confirmé. Le collage a été annulé.");
    ASSERT_EQ(c->journal().size(), 1u);
    // A journal line is a time stamp, two spaces, and the text (see the stamp test below).
    EXPECT_TRUE(c->journal()[0].ends_with("  Relais joint"));
    // Only a lower bound: each report notifies at least once.
    EXPECT_GE(changes, 10);

    struct Case {
        SessionKind kind;
        std::optional<HostVerdict> verdict;
        bool manual;
    };
    // A manual word check is always needed for code and ceremony sessions. An enrolled session
    // needs it only when the verdict is unknown or absent; no verdict yet, or verified, needs
    // none.
    for (const auto& k : std::vector<Case>{{SessionKind::code(), std::nullopt, true},
                                           {SessionKind::ceremony(), std::nullopt, true},
                                           {SessionKind::enrolled(kHost, false), std::nullopt, false},
                                           {SessionKind::enrolled(kHost, false), HostVerdict::verified(), false},
                                           {SessionKind::enrolled(kHost, false), HostVerdict::unknown(), true},
                                           {SessionKind::enrolled(kHost, false), HostVerdict::absent(), true}}) {
        engine = std::make_shared<RecordingViewerEngine>(main);
        make(k.kind);
        if (k.verdict) h().verdict(*k.verdict);
        EXPECT_EQ(c->needsManualWordCheck(), k.manual);
    }
}

TEST_F(ControllerTest, ChatLinesAreBoundedUniqueAndFollowTheHostsReceipts) {
    goLive();
    h().collaboration(chatFrom("id-0", "premier"), false);
    h().collaboration(chatFrom("id-0", "doublon"), true);
    h().collaboration(chatFrom("id-1", "de moi"), true);
    // A second message with an id already seen is dropped, whichever direction it comes from; the
    // first text stays.
    h().collaboration(chatFrom("id-1", "doublon"), false);
    ASSERT_EQ(c->chatLines().size(), 2u);
    // The fields are id, text, outgoing (false here), and accepted, still unset.
    EXPECT_EQ(c->chatLines()[0], (ChatLine{"id-0", "premier", false, std::nullopt}));

    h().collaboration(CollaborationMessage::receipt("id-0", true), false);  // an incoming line's id
    h().collaboration(CollaborationMessage::receipt("id-9", true), false);  // unknown
    // A receipt for an incoming line's id, or for an unknown id, changes nothing.
    EXPECT_FALSE(c->chatLines()[0].accepted);
    h().collaboration(CollaborationMessage::receipt("id-1", false), false);
    // A negative receipt for an outgoing line records accepted as false.
    EXPECT_EQ(c->chatLines()[1].accepted, false);
    h().collaboration(CollaborationMessage::marker(0, 10, 10), false);
    EXPECT_EQ(c->chatLines().size(), 2u) << "a marker is no line";

    // 99 more lines make 101; the cap of 100 drops the oldest, id-0.
    for (int i = 2; i <= 100; ++i) h().collaboration(chatFrom("id-" + std::to_string(i), "ligne"), false);
    ASSERT_EQ(c->chatLines().size(), 100u);
    EXPECT_EQ(c->chatLines().front().id, "id-1") << "the 101st line drops the oldest";

    h().phase(SessionPhase::awaitingConsent());
    // Leaving live clears the lines, and messages arriving afterwards are ignored.
    EXPECT_TRUE(c->chatLines().empty());
    h().collaboration(chatFrom("id-x", "trop tard"), false);
    EXPECT_TRUE(c->chatLines().empty()) << "only while live";
}

TEST_F(ControllerTest, TheEndClearsWhatBelongsToTheLivePhaseAndRunsTheHookOnce) {
    goLive();
    int ended = 0;
    c->setOnEnded([&] { ++ended; });
    ProviderBrand brand;
    brand.name = "Atelier Nord";
    h().provider(brand);
    h().collaboration(chatFrom("id-0", "bonjour"), false);
    c->toggleAnnotation();
    c->placeMarker(1, 2);
    // Placing the marker left annotation mode, so a second toggle turns it back on for the end to
    // clear.
    c->toggleAnnotation();
    c->setKeyboardCaptured(true);
    // Width 64, height 16 and display 0 in the configuration; the codec record is passed as
    // base64url.
    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 64, 16, 1, 0, Base64URL::encode(kRecord)}); });
    engine->sinks.video(VideoSample{0, true, kUnit});
    run();
    ASSERT_TRUE(c->firstFrameShown());
    ASSERT_TRUE(c->annotationMode() && c->collaborationNotice());

    end(ViewerEnding::operatorClosed(false));
    // The second end report does not run the hook again.
    end(ViewerEnding::operatorClosed(false));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(c->isEnded());
    EXPECT_EQ(c->ending(), ViewerEnding::operatorClosed(false));
    EXPECT_TRUE(c->chatLines().empty());
    EXPECT_FALSE(c->collaborationAvailable() || c->collaborationNotice() || c->annotationMode() || c->provider() ||
                 c->keyboardCaptured());
    EXPECT_TRUE(c->firstFrameShown());
    // The first-frame flag and the video size outlive the end.
    EXPECT_EQ(c->videoSize(), (ViewSize{64, 16}));
}

TEST_F(ControllerTest, JournalLinesAreStampedCleanedAndBounded) {
    make();
    std::tm local{};
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    localtime_r(&t, &local);
    char stamp[16];
    // The expected stamp is the wall clock in local time, formatted as hours, minutes and seconds.
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    c->appendJournal(std::string(500, 'a'));
    // Text is cut to 300 characters.
    EXPECT_EQ(c->journal().back(), std::string(stamp) + "  " + std::string(300, 'a'));
    c->appendJournal("\x01\x02\x1b\x7f");
    // Control characters, escape and delete are all removed, leaving only the stamp and its two
    // spaces.
    EXPECT_EQ(c->journal().back(), std::string(stamp) + "  ");
    EXPECT_TRUE(std::regex_match(c->journal().back(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]  ")));
    for (int i = 0; i < 300; ++i) c->appendJournal("ligne " + std::to_string(i));
    // The two earlier lines plus 300 new ones make 302. The cap of 300 drops the two oldest, so
    // "ligne 0" is first.
    ASSERT_EQ(c->journal().size(), 300u);
    EXPECT_TRUE(c->journal().front().ends_with("  ligne 0"));
    EXPECT_TRUE(c->journal().back().ends_with("  ligne 299"));
}

TEST_F(ControllerTest, ChatIsRefusedUnlessLiveAvailableAndValid) {
    make();
    std::vector<bool> answers;
    const auto answer = [&](bool sent) { answers.push_back(sent); };
    c->sendChat("bonjour", answer);
    const std::string impossible = "Envoi impossible : partage actif, version compatible et 4 Kio UTF-8 au plus requis.";
    EXPECT_EQ(c->collaborationNotice(), impossible) << "not live";

    h().phase(SessionPhase::live());
    h().collaborationAvailable(true);
    c->sendChat("   ", answer);
    c->sendChat(std::string(4097, 'x'), answer);
    // Not live, blank, and 4097 bytes (over the 4 KiB limit) are all refused at once with false,
    // before any queued work runs.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    // Refused messages never reach the engine.
    EXPECT_TRUE(engine->collaborationSent.empty());

    c->sendChat("bonjour", answer);
    run();
    // A send that goes is answered only once the queued work runs.
    EXPECT_EQ(answers.back(), true);
    ASSERT_EQ(c->chatLines().size(), 1u);
    EXPECT_EQ(c->chatLines()[0].text, "bonjour");
    EXPECT_TRUE(c->chatLines()[0].outgoing);
    EXPECT_EQ(c->collaborationNotice(), std::nullopt) << "a message that went takes the failed send's notice away";

    // Makes the engine report the next send as failed.
    engine->collaborationOutcome = false;
    c->sendChat("encore", answer);
    run();
    EXPECT_EQ(answers.back(), false);
    EXPECT_EQ(c->collaborationNotice(), "Message non transmis : patientez, puis réessayez. Votre saisie reste disponible.");
    engine->collaborationOutcome = true;
    c->sendChat("encore", answer);
    run();
    EXPECT_EQ(answers.back(), true);
    EXPECT_EQ(c->collaborationNotice(), std::nullopt);
}

TEST_F(ControllerTest, AChatMessageThatGoesLeavesANoticeThatIsNotAboutSending) {
    goLive();
    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 64, 16, 1, 0, Base64URL::encode(kRecord)}); });
    c->sendChat("   ", [](bool) {});
    c->placeMarker(100, 200);
    const std::string marker = "Repère demandé sur l’écran du client (huit secondes au plus).";
    ASSERT_EQ(c->collaborationNotice(), marker);
    c->sendChat("bonjour", [](bool) {});
    run();
    EXPECT_EQ(c->chatLines().size(), 1u);
    // The marker notice replaced the refusal notice from the blank send. A chat that goes clears
    // only a failed send's notice, so the marker notice stays.
    EXPECT_EQ(c->collaborationNotice(), marker);
}

TEST_F(ControllerTest, PointerMarksOnlyOnAShownDisplayWhileLiveWithCollaboration) {
    goLive();
    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 64, 16, 1, 255, Base64URL::encode(kRecord)}); });
    // The fifth configuration field is the shown display.
    ASSERT_EQ(c->selectedDisplay(), 255);
    c->toggleAnnotation();
    // Drops the calls recorded by the toggle.
    engine->take();
    c->placeMarker(100, 200);
    // With display 255 shown, placing a marker sends nothing and changes no state.
    EXPECT_TRUE(engine->take().empty());
    EXPECT_TRUE(c->annotationMode()) << "nothing at all, not even leaving annotation mode";
    EXPECT_FALSE(c->collaborationNotice());

    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 64, 16, 1, 2, Base64URL::encode(kRecord)}); });
    c->placeMarker(100, 200);
    // A marker that was sent ends annotation mode.
    EXPECT_FALSE(c->annotationMode());
    ASSERT_EQ(engine->collaborationSent.size(), 1u);
    const auto& mark = engine->collaborationSent[0];
    EXPECT_EQ(mark.kind, "marker");
    EXPECT_EQ(mark.display, 2);
    EXPECT_EQ(mark.x, 100);
    EXPECT_EQ(mark.y, 200);
    EXPECT_EQ(c->collaborationNotice(), "Repère demandé sur l’écran du client (huit secondes au plus).");
}

TEST_F(ControllerTest, ClipboardGoesBothWaysOnlyWhenAsked) {
    make();
    c->sendClipboard(false);
    // Before live, sending the clipboard sets a refusal notice and sends nothing.
    EXPECT_EQ(c->clipboardNotice(), "Rien ne peut être déposé sur le poste tant que le client n’a pas accepté.");
    EXPECT_TRUE(engine->clipboardTexts.empty());

    h().phase(SessionPhase::live());
    engine->refuseClipboard = "Le presse-papiers est vide.";
    c->sendClipboard(false);
    // The engine's refusal text becomes the notice as it stands.
    EXPECT_EQ(c->clipboardNotice(), "Le presse-papiers est vide.");
    engine->refuseClipboard.reset();

    pasteboard->userCopiesText("e\u0301t\u00e9 👍🏽");  // 5 characters a person sees
    c->pasteLocalClipboard();
    ASSERT_EQ(engine->clipboardTexts.size(), 1u);
    // The local text is sent unchanged, with the flag true.
    EXPECT_EQ(engine->clipboardTexts[0], (std::pair<std::string, bool>{"e\u0301t\u00e9 👍🏽", true}));
    // The notice counts the 5 characters seen, not bytes or scalars.
    EXPECT_EQ(c->clipboardNotice(), "Transmission demandée au poste du client : 5 caractères.");

    h().remoteClipboard("du poste");
    c->ignoreRemoteClipboard();
    // Ignoring drops the offer without touching this computer's clipboard.
    EXPECT_FALSE(c->remoteClipboard());
    EXPECT_EQ(pasteboard->readText(), "e\u0301t\u00e9 👍🏽") << "ignoring leaves this computer's clipboard alone";
    c->copyRemoteClipboard();
    EXPECT_EQ(pasteboard->readText(), "e\u0301t\u00e9 👍🏽") << "nothing to copy";
    h().remoteClipboard("du poste");
    c->copyRemoteClipboard();
    // Copying writes the offer to the local clipboard, clears the offer, and sets a notice.
    EXPECT_EQ(pasteboard->readText(), "du poste");
    EXPECT_FALSE(c->remoteClipboard());
    EXPECT_EQ(c->clipboardNotice(), "Copié dans le presse-papiers de ce Mac.");
    c->dismissClipboardNotice();
    EXPECT_FALSE(c->clipboardNotice());
}

TEST_F(ControllerTest, DisplaysQualityAndBackgroundReachTheSessionAsTheWindowAsks) {
    make();
    h().displays({{0, 1920, 1080, 2, "A"}, {3, 1280, 800, 1, "B"}});
    c->selectDisplay(3);
    // Before live, selecting a display sends nothing.
    EXPECT_TRUE(engine->take().empty()) << "not live";
    h().phase(SessionPhase::live());
    c->selectDisplay(7);
    c->selectDisplay(3);
    // Display 7 is not among the reported displays and is dropped; 3 is sent.
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"display 3"}));
    EXPECT_EQ(c->selectedDisplay(), 0) << "changes with the host's next media configuration";

    c->setQualityMode(QualityMode::detail);
    c->setQualityMode(QualityMode::detail);
    c->setQuality(QualityMode::economy);
    // The same mode twice is sent twice, and setQuality sends the same way.
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"quality detail", "quality detail", "quality economy"}));
    EXPECT_EQ(c->qualityMode(), QualityMode::economy);

    c->setWindowActive(true);
    c->setApplicationInactive(true);
    c->setApplicationInactive(false);
    c->setWindowActive(false);
    // Window and application activity each map to a foreground or background call, with no
    // merging.
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"foreground", "background", "foreground", "background"}));

    c->releaseKeyboard();
    c->toggleAnnotation();
    // Both releaseKeyboard and toggleAnnotation raise the release request, giving 2.
    EXPECT_EQ(c->keyboardReleaseRequest(), 2);
    c->requestKeyframe();
    c->sendPointer(PointerEvent{});
    c->sendKey(KeyEvent{true, {}, "KeyA"});
    c->focusLost();
    c->start();
    c->stop();
    // Each of these calls is passed to the engine as exactly one recorded call.
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"keyframe", "pointer", "key KeyA", "focus lost", "start", "stop"}));
}

TEST_F(ControllerTest, TheHostsVideoGoesThroughTheDecoderToTheLayersAndEndsCleared) {
    make();
    int wakes = 0;
    auto layer = std::make_shared<NewestFrameLayer>([&] { ++wakes; });
    // The layer's wake callback counts how often it is asked to redraw.
    sink->attach(layer, false);
    h().phase(SessionPhase::live());

    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 20'000, 16, 1, 0, Base64URL::encode(kRecord)}); });
    run();
    ASSERT_FALSE(c->journal().empty());
    // A configuration 20,000 wide is refused, and the refusal is journaled.
    EXPECT_NE(c->journal().back().find("Flux vidéo refusé : "), std::string::npos) << c->journal().back();

    onQueue([&] { engine->sinks.configure({"avc1.4D0028", 64, 16, 1, 1, Base64URL::encode(kRecord)}); });
    // An accepted configuration requests a key frame and sets the shown display.
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"keyframe"})) << "a new stream asks for a key frame";
    EXPECT_EQ(c->selectedDisplay(), 1);
    engine->sinks.video(VideoSample{40'000, true, kUnit});
    // The decoded image reaches the layer first; the controller learns its size only when run()
    // drains the queue.
    EXPECT_FALSE(c->firstFrameShown()) << "the size reaches the main thread after the image";
    run();
    EXPECT_EQ(layer->received(), 1u);
    EXPECT_EQ(layer->take().frame.width(), 64);
    EXPECT_TRUE(c->firstFrameShown());
    EXPECT_EQ(c->videoSize(), (ViewSize{64, 16}));
    EXPECT_EQ(engine->sinks.counters().decoded, 1);

    engine->sinks.video(VideoSample{80'000, false, Bytes{0, 0, 0, 9}});  // a unit longer than its bytes
    run();
    // A decoder error is journaled and another key frame is requested.
    EXPECT_NE(c->journal().back().find("Décodeur : "), std::string::npos) << c->journal().back();
    EXPECT_EQ(engine->take(), (std::vector<std::string>{"keyframe"}));

    onQueue([&] { engine->sinks.finished(); });
    run();
    EXPECT_FALSE(sink->hasLatest());
    EXPECT_TRUE(layer->take().frame.empty()) << "the picture is removed";
    // The end of the stream clears the sink's latest frame, blanks the layer, and invalidates the
    // decoder once.
    EXPECT_EQ(script->invalidations, 1) << "the stream ended";
}

TEST(SessionControllerFactory, BuildsAControllerOverARealViewerSessionWithoutStartingIt) {
    auto main = std::make_shared<ManualExecutor>();
    // A factory built from empty dependencies throws.
    EXPECT_THROW(sessionControllerFactory({}), std::invalid_argument);
    int grants = 0;
    int transports = 0;
    const SessionFactory factory = sessionControllerFactory(
        {.main = main,
         .pasteboard = std::make_shared<testing::FakeClipboard>(),
         .makeTransport = [&](const std::string&) -> std::shared_ptr<TunnelTransport> {
             ++transports;
             // Counts transport requests; none is expected because the grant fails first.
             return nullptr;
         },
         .makeQueue = [main](const std::string&) -> ExecutorRef { return main; },
         .makeDecoderBackend = [] { return std::make_shared<testing::FakeVideoDecoderBackend>(
                                        std::make_shared<testing::FakeDecoderScript>()); },
         .makeClock = {},
         .limits = {}});
    SessionSetup setup = setupOf(SessionKind::enrolled(kHost, false));
    setup.obtainGrant = [&](std::string, GrantAnswer answer) {
        ++grants;
        // Every grant request is answered with a failure.
        answer(ServiceResult<SessionGrant>(ServiceFailure::from(std::make_exception_ptr(std::runtime_error("refusé")))));
    };
    auto session = factory(setup);
    // The factory returns a general session; the cast checks that it is a SessionController.
    auto controller = std::dynamic_pointer_cast<SessionController>(session);
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->id(), setup.id);
    EXPECT_EQ(controller->title(), "Mac de Léa");
    EXPECT_EQ(controller->clientName(), "Parc commun");
    main->runUntilIdle();
    // Building and draining the queue asks for no grant: nothing starts before start().
    EXPECT_EQ(grants, 0);
    controller->start();
    main->runUntilIdle();
    EXPECT_EQ(grants, 1);
    // start() asks for the grant once; the failure ends the session and is journaled, without
    // making a transport.
    EXPECT_TRUE(controller->isEnded()) << "a failed grant ends the session";
    EXPECT_EQ(transports, 0);
    EXPECT_FALSE(controller->journal().empty());
}

}  // namespace
}  // namespace aidra
