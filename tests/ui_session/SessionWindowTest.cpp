// The session window on the offscreen platform, over the real model and a recording
// engine: the control bar per phase, the end button, the display picker, the phase
// panels and banners, the missing-session notice, and one window per session.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include "ui/common/Banner.hpp"
#include "ui/common/FingerprintBlock.hpp"

// Sizes and rectangles in failure messages.
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }
// Google Test finds these overloads when it prints a failed comparison, so a QRect(10, 20, 300,
// 200) reads "300x200 at 10,20" instead of raw bytes.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
}

namespace aidra::testing {
namespace {

using Lines = std::vector<std::string>;

// The calls without the window's foreground reports, which follow activation.
Lines commands(Lines calls) {
    // The two reports are dropped because their number and place depend on when the platform
    // activates windows. For example, {"quality auto", "foreground", "start"} becomes {"quality
    // auto", "start"}. The vector is taken by value, so the caller's recorded calls stay as they
    // were.
    std::erase_if(calls, [](const std::string& c) { return c == "background" || c == "foreground"; });
    return calls;
}

// Helpers that reach into one window's content and turn a missing widget into a test failure. Each
// interaction ends with run(), so the model's executors and Qt's events have settled before the
// next check.
class SessionWindowBehaviour : public SessionWindowTest {
protected:
    // Records a failure when the window has no session content, which is the case once it shows
    // the missing-session notice. Otherwise it returns that content.
    ui::SessionContent& content(ui::SessionWindow* w) {
        EXPECT_NE(w->content(), nullptr);
        return *w->content();
    }
    // qobject_cast yields null when the bar's widget for the action is not a tool button; click()
    // then fails its assertion instead of crashing.
    QToolButton* button(ui::SessionWindow* w, QAction* action) {
        return qobject_cast<QToolButton*>(content(w).controlBar()->widgetForAction(action));
    }
    // The ASSERT returns only from this helper, so the calling test goes on but is already marked
    // failed.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        run();
    }
    // A null phase panel means the content shows the live image. That case gets its own name so
    // that tables can compare strings.
    std::string panelName(ui::SessionWindow* w) {
        QWidget* panel = content(w).phasePanel();
        return panel ? panel->objectName().toStdString() : "live image";
    }
};

// Goes through every phase in order. The live-only controls follow the phase, while the journal
// and end actions stay enabled throughout. The end action reads "Terminer" until the phase is
// ended and "Fermer" after.
TEST_F(SessionWindowBehaviour, TheControlBarFollowsThePhaseAndTerminerBecomesFermer) {
    const std::string id = open(SessionKind::enrolled(kHostID, false));
    ui::SessionWindow* w = window(id);
    auto* bar = content(w).controlBar();
    struct Row {
        SessionPhase phase;
        bool live;
        const char* end;
    };
    // Idle is included so that the bar's state before any request is checked as well.
    const std::vector<Row> rows{{SessionPhase::idle(), false, "Terminer"},
                                {SessionPhase::requesting(), false, "Terminer"},
                                {SessionPhase::connecting(), false, "Terminer"},
                                {SessionPhase::awaitingConsent(), false, "Terminer"},
                                {SessionPhase::live(), true, "Terminer"},
                                {SessionPhase::ended(ViewerEnding::operatorClosed(false)), false, "Fermer"}};
    // Each phase arrives through the viewer handlers, as the engine would report it, and the
    // checks run after everything has settled.
    for (const auto& row : rows) {
        h(id).phase(row.phase);
        run();
        // Adds the phase's name to any failure inside this iteration.
        SCOPED_TRACE(std::string(row.phase.name()));
        EXPECT_EQ(bar->qualityPicker()->isEnabled(), row.live);
        EXPECT_EQ(bar->displayPicker()->isEnabled(), row.live);
        EXPECT_EQ(bar->sendClipboardAction()->isEnabled(), row.live);
        EXPECT_EQ(bar->refreshAction()->isEnabled(), row.live);
        EXPECT_EQ(content(w).messagesButton()->isEnabled(), row.live);
        EXPECT_TRUE(bar->journalAction()->isEnabled());
        EXPECT_TRUE(bar->endAction()->isEnabled());
        EXPECT_EQ(bar->endAction()->text().toStdString(), row.end);
    }
    // The journal opens in every phase, the ended one too.
    bar->journalAction()->trigger();
    // The journal is opened after the ended row, which shows that it still opens once the session
    // is over.
    run();
    ASSERT_NE(content(w).journalSheet(), nullptr);
    EXPECT_TRUE(content(w).journalSheet()->isVisible());
}

// The refresh and clipboard buttons do nothing while disabled. Once live, each control sends
// exactly one engine call per use.
TEST_F(SessionWindowBehaviour, LiveControlsReachTheSessionAndDisabledOnesDoNothing) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id);
    auto* bar = content(w).controlBar();
    // Discards the calls recorded so far, so the emptiness check below sees only what the two
    // clicks caused.
    engine(id).take();
    click(button(w, bar->refreshAction()));
    click(button(w, bar->sendClipboardAction()));
    EXPECT_TRUE(engine(id).take().empty()) << "disabled before the session is live";

    goLive(id);
    // "bonjour" has 7 characters, which is the count the clipboard notice must report.
    pasteboard->userCopiesText("bonjour");
    click(button(w, bar->refreshAction()));
    click(button(w, bar->sendClipboardAction()));
    // QComboBox emits activated only on user interaction, so the test sets the index and emits the
    // signal itself. Emitting it twice for the same index shows that each activation sends its own
    // request, even when the choice has not changed.
    bar->qualityPicker()->setCurrentIndex(3);
    emit bar->qualityPicker()->activated(3);
    emit bar->qualityPicker()->activated(3);
    run();
    // The calls come in the order of the actions: refresh gives "keyframe", then "clipboard", then
    // one "quality detail" for each activation of index 3.
    EXPECT_EQ(engine(id).take(), (Lines{"keyframe", "clipboard", "quality detail", "quality detail"}));
    EXPECT_EQ(controller(id).clipboardNotice(), "Transmission demandée au poste du client : 7 caractères.");
    ASSERT_NE(w->findChild<QWidget*>(QStringLiteral("clipboardNotice")), nullptr);
    // Dismissing clears the notice in the controller and removes its widget from the window.
    click(w->findChild<QWidget*>(QStringLiteral("dismissClipboardNotice")));
    EXPECT_FALSE(controller(id).clipboardNotice());
    EXPECT_EQ(w->findChild<QWidget*>(QStringLiteral("clipboardNotice")), nullptr);

    // Terminer stops the session; the window stays with the end panel.
    click(button(w, bar->endAction()));
    // The end action asks the engine to stop; the window stays open until the engine reports the
    // ended phase.
    EXPECT_EQ(engine(id).take(), (Lines{"stop"}));
    h(id).phase(SessionPhase::ended(ViewerEnding::operatorClosed(false)));
    run();
    // While the window stays visible, the end panel replaces the phase panels.
    EXPECT_EQ(panelName(w), "endPanel");
    EXPECT_EQ(content(w).statusBar()->phaseLabel()->text().toStdString(), "Terminée");
    EXPECT_TRUE(w->isVisible());
}

// Fermer must act on the window whose bar holds it, even while another window is active.
TEST_F(SessionWindowBehaviour, FermerClosesTheWindowThatHoldsItNotTheActiveOne) {
    const std::string first = open(SessionKind::enrolled(kHostID, false));
    const std::string second = open(SessionKind::code(), "Séance par code");
    ui::SessionWindow* a = window(first);
    // Once the first session has ended, its end action reads "Fermer".
    h(first).phase(SessionPhase::ended(ViewerEnding::operatorClosed(true)));
    run();
    // The window is deleted on close, so this guard becomes null once it has really gone.
    QPointer<ui::SessionWindow> held = a;
    ui::SessionWindow* b = window(second);
    // Making b the active window means that closing "whatever is active" would close b and fail
    // the checks below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    ASSERT_EQ(QApplication::activeWindow(), b);

    ASSERT_EQ(content(a).controlBar()->endAction()->text().toStdString(), "Fermer");
    content(a).controlBar()->endAction()->trigger();
    run();
    EXPECT_TRUE(held.isNull()) << "the window that holds the button closed (and went)";
    EXPECT_TRUE(b->isVisible()) << "the active window stays";
    EXPECT_FALSE(consoleModel->sessionController(first)) << "closing the window closed its session";
    EXPECT_TRUE(consoleModel->sessionController(second));
    // The second engine saw only its own opening calls; nothing from the first window's close
    // reached it.
    EXPECT_EQ(commands(engine(second).calls), (Lines{"quality auto", "start"}));
}

// Closing the window of a live session stops it once, releases what the live image held, and
// unregisters the session.
TEST_F(SessionWindowBehaviour, ClosingTheWindowStopsARunningSession) {
    const std::string id = open(SessionKind::enrolled(kHostID, false));
    ui::SessionWindow* w = window(id);
    goLive(id);
    // Clears the calls recorded while going live, so only those caused by the close remain.
    engine(id).take();
    w->close();
    run();
    const Lines calls = commands(engine(id).take());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "stop");
    // Exactly one stop: the window's close and the session's unregistering must not each send one.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 1);
    EXPECT_EQ(calls.back(), "focus lost") << "the live image let go of what it held";
    EXPECT_FALSE(consoleModel->sessionController(id));
}

// The display picker appears only when the host reports two displays or more. Choosing one sends
// the host's display id, and the selection follows the media configuration rather than the click.
TEST_F(SessionWindowBehaviour, TheDisplayPickerShowsOnlyWithTwoDisplaysOrMore) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id);
    auto* bar = content(w).controlBar();
    goLive(id);
    EXPECT_FALSE(bar->showsDisplayPicker()) << "no display";
    h(id).displays({{0, 1920, 1080, 2, "Écran intégré"}});
    run();
    EXPECT_FALSE(bar->showsDisplayPicker()) << "one display";
    // The first name is made only of invisible and control characters. The second holds markup,
    // which must be shown as literal text.
    h(id).displays({{0, 1920, 1080, 2, "\u200b\u0007"}, {3, 2560, 1440, 1, "Moniteur <b>Dell</b> & Cie"}});
    run();
    ASSERT_TRUE(bar->showsDisplayPicker());
    QComboBox* picker = bar->displayPicker();
    ASSERT_EQ(picker->count(), 2);
    // A name left empty after cleaning falls back to a generic label.
    EXPECT_EQ(picker->itemText(0).toStdString(), "Écran 1") << "a name that cleans to nothing";
    EXPECT_EQ(picker->itemText(1).toStdString(), "Moniteur <b>Dell</b> & Cie");
    EXPECT_EQ(picker->currentIndex(), 0);

    engine(id).take();
    // Simulates the user's choice: setting the index alone would not emit activated.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    run();
    // The request carries the display's id, 3, not its position in the picker, 1.
    EXPECT_EQ(engine(id).take(), (Lines{"display 3"}));
    // The picker shows what the host streams, not what was asked for.
    EXPECT_EQ(picker->currentIndex(), 0) << "the host's display until its next media configuration";
    onQueue([&] {
        // This configuration's fifth value is 3, the display chosen above, so the picker moves to
        // the entry holding id 3.
        engine(id).sinks.configure({"avc1.4D0028", 64, 16, 1, 3, "AU0AKP_hAAZnTQAoqrsBAARo7jyA"});
    });
    run();
    EXPECT_EQ(picker->currentIndex(), 1);
}

// Each kind and phase pair maps to one panel, one status badge and one title suffix. The live
// image replaces the first-image panel only once a frame has been decoded.
TEST_F(SessionWindowBehaviour, EachPhaseHasItsPanelAndTheLiveImageShowsOnceItsFirstImageCame) {
    struct Row {
        SessionKind kind;
        SessionPhase phase;
        const char* panel;
        const char* badge;
    };
    const std::vector<Row> rows{
        {SessionKind::code(), SessionPhase::requesting(), "requestingPanel", "Demande…"},
        {SessionKind::code(), SessionPhase::connecting(), "connectingPanel", "Connexion…"},
        {SessionKind::code(), SessionPhase::awaitingConsent(), "wordComparisonPanel", "En attente de l’empreinte"},
        {SessionKind::enrolled(kHostID, false), SessionPhase::awaitingConsent(), "consentPanel", "En attente du client"},
        {SessionKind::enrolled(kHostID, true), SessionPhase::awaitingConsent(), "forcedStartPanel", "En attente du client"},
        {SessionKind::ceremony(), SessionPhase::awaitingConsent(), "ceremonyPanel", "En attente du client"},
        {SessionKind::code(), SessionPhase::live(), "firstImagePanel", "Séance active"},
        {SessionKind::code(), SessionPhase::ended(ViewerEnding::pairingTimeout()), "endPanel", "Terminée"},
    };
    // Each row gets a fresh session and window, and the window is closed at the end, so the rows
    // do not affect one another.
    for (const auto& row : rows) {
        const std::string id = open(row.kind);
        ui::SessionWindow* w = window(id);
        h(id).fingerprint(kWords);
        h(id).phase(row.phase);
        run();
        SCOPED_TRACE(row.panel);
        EXPECT_EQ(panelName(w), row.panel);
        EXPECT_EQ(content(w).statusBar()->phaseLabel()->text().toStdString(), row.badge);
        // The title is the session's title, an em dash, then a label picked by kind, with the
        // forced flag deciding between the two enrolled labels.
        EXPECT_EQ(w->windowTitle().toStdString(),
                  "Mac de Léa — " + std::string(row.kind.kind() == SessionKind::Case::code       ? "Poste non rattaché"
                                                : row.kind.kind() == SessionKind::Case::ceremony ? "Rattachement"
                                                : row.kind.isForced()                          ? "Séance FORCÉE"
                                                                                                 : "Poste rattaché"));
        w->close();
        run();
    }

    // The first image replaces the panel; the end shows the end panel again over it.
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id);
    // Going live alone still shows the first-image panel: no frame has arrived yet.
    goLive(id);
    EXPECT_EQ(panelName(w), "firstImagePanel");
    // The configuration sink runs on the main executor, so it is called through onQueue. The frame
    // then goes to the fake decoder backend, since realDecoder is left false.
    onQueue([&] { engine(id).sinks.configure({"avc1.4D0028", 64, 16, 1, 0, "AU0AKP_hAAZnTQAoqrsBAARo7jyA"}); });
    engine(id).sinks.video(VideoSample{0, true, Bytes{0, 0, 0, 2, 0x65, 0x88}});
    run();
    EXPECT_TRUE(content(w).showsLiveImage());
    EXPECT_EQ(panelName(w), "live image");
    // The end panel goes back over the live image, which is then no longer shown.
    h(id).phase(SessionPhase::ended(ViewerEnding::operatorClosed(false)));
    run();
    EXPECT_EQ(panelName(w), "endPanel");
    EXPECT_FALSE(content(w).showsLiveImage());
}

// Banners appear and go with the session's state. Text that comes from outside (the title, the
// provider's name) is shown as plain text, so its markup appears literally.
TEST_F(SessionWindowBehaviour, BannersFollowTheSessionAndOutsideTextsStayPlain) {
    const std::string id = open(SessionKind::enrolled(kHostID, true), "<i>Mac</i> & Cie");
    ui::SessionWindow* w = window(id);
    auto kinds = [&] {
        std::vector<SessionBanners::Entry::Kind> out;
        for (const auto& e : content(w).banners()->entries()) out.push_back(e.kind);
        return out;
    };
    using Kind = SessionBanners::Entry::Kind;
    // The forced banner is present from the start, before any phase.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::forced}));
    h(id).verdict(HostVerdict::unknown());
    h(id).fingerprint(kWords);
    h(id).phase(SessionPhase::awaitingConsent());
    run();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::forced, Kind::verdict}));
    auto* verdict = w->findChild<QWidget*>(QStringLiteral("verdictBanner"));
    ASSERT_NE(verdict, nullptr);
    // The verdict banner carries the compact fingerprint block, for comparing the words.
    EXPECT_NE(verdict->findChild<ui::FingerprintBlock*>(), nullptr) << "the compact four words under it";

    goLive(id);
    ProviderBrand brand;
    brand.name = "<b>Atelier</b> Nord";
    h(id).provider(brand);
    // "douze lettre" has 12 characters, which the offer's text must report.
    h(id).remoteClipboard("douze lettre");
    run();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::forced, Kind::verdict, Kind::clipboardOffer}));
    auto* offer = w->findChild<QWidget*>(QStringLiteral("clipboardOffer"));
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->findChild<ui::Banner*>()->textLabel()->text().toStdString(),
              "Le poste a transmis son presse-papiers (12 caractères).");
    ASSERT_NE(content(w).providerBadge(), nullptr);
    // Every label that shows the provider's name must be plain text, so "<b>Atelier</b>" appears
    // with its tags rather than in bold.
    for (auto* label : content(w).providerBadge()->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("Atelier"))) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->text().contains(QStringLiteral("<b>Atelier</b>")));
        }
    }
    // The local clipboard holds "ici" before the offer is ignored. Ignoring must not replace it
    // with the host's text.
    pasteboard->userCopiesText("ici");
    click(offer->findChild<QWidget*>(QStringLiteral("ignoreRemoteClipboard")));
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::forced, Kind::verdict}));
    EXPECT_EQ(pasteboard->readText(), "ici");

    h(id).phase(SessionPhase::ended(ViewerEnding::operatorClosed(false)));
    run();
    // Ending removes the verdict banner but keeps the forced one.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::forced})) << "the verdict goes with the end; the forced banner stays";
    EXPECT_EQ(content(w).providerBadge(), nullptr);
    // The title keeps the markup of the session's title as literal characters.
    EXPECT_EQ(w->windowTitle().toStdString(), "<i>Mac</i> & Cie — Séance FORCÉE");
}

// The organisation and client labels depend on being signed in and on the host being in the list.
// The keyboard chips and statistics show only while live.
TEST_F(SessionWindowBehaviour, TheStatusBarShowsIdentityKeyboardAndStatisticsWhileLive) {
    const std::string id = open(SessionKind::enrolled(kHostID, false));
    ui::SessionWindow* w = window(id);
    auto* status = content(w).statusBar();
    EXPECT_EQ(status->organizationLabel(), nullptr) << "not signed in: no company";
    EXPECT_EQ(status->clientLabel(), nullptr) << "a host that is not in the list";
    h(id).verdict(HostVerdict::verified());
    goLive(id);
    EXPECT_TRUE(status->verifiedLabel()->isVisible());
    EXPECT_TRUE(status->freeChip()->isVisible());
    EXPECT_FALSE(status->capturedChip()->isVisible());
    // Statistics stay hidden until the first report arrives.
    EXPECT_FALSE(status->statsLabel()->isVisible());
    h(id).stats(ViewerStats{850'000, 30, 42, 0});
    controller(id).setKeyboardCaptured(true);
    run();
    // 850'000 bits per second are shown as 850 kb/s, followed by the frame rate, the delay and the
    // loss count.
    EXPECT_EQ(status->statsLabel()->text().toStdString(), "850 kb/s · 30 i/s · 42 ms · pertes : 0");
    ASSERT_TRUE(status->capturedChip()->isVisible());
    // Each click on the captured chip raises the controller's release-request counter by exactly
    // one.
    const auto before = controller(id).keyboardReleaseRequest();
    click(status->capturedChip());
    EXPECT_EQ(controller(id).keyboardReleaseRequest(), before + 1);
    h(id).phase(SessionPhase::ended(ViewerEnding::operatorClosed(false)));
    run();
    EXPECT_FALSE(status->statsLabel()->isVisible());
    EXPECT_FALSE(status->freeChip()->isVisible() || status->capturedChip()->isVisible());
}

// A host screen that fits the area exactly is drawn pixel for pixel; what the status bar
// shows while live (the keyboard taken by a click in the image, the statistics, the keyboard
// given back), the annotation hint and a clipboard notice that changes its text never resize
// the area, so the picture is never rescaled nor moved under the technician's pointer.
TEST_F(SessionWindowBehaviour, WhatTheBarsSayWhileLiveNeverResizesTheScreenArea) {
    // The window starts larger than needed so that it can be shrunk until the area matches a
    // 1280x800 host screen exactly.
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id, QSize(1280, 1000));
    goLive(id);
    onQueue([&] { engine(id).sinks.configure({"avc1.4D0028", 1280, 800, 1, 0, "AU0AKP_hAAZnTQAoqrsBAARo7jyA"}); });
    engine(id).sinks.video(VideoSample{0, true, Bytes{0, 0, 0, 2, 0x65, 0x88}});
    run();
    ASSERT_TRUE(content(w).showsLiveImage());
    auto* area = w->findChild<QWidget*>(QStringLiteral("screenArea"));
    ASSERT_NE(area, nullptr);
    // The window sized so that the area is exactly the host's screen.
    w->resize(w->size() + QSize(1280, 800) - area->size());
    run();
    ASSERT_EQ(area->size(), QSize(1280, 800));
    ui::RemoteDisplayView* live = content(w).liveView();
    // Holds the one-to-one image rectangle that every later step must leave unchanged.
    const QRect oneToOne = live->imageRect();
    ASSERT_EQ(oneToOne.size(), QSize(1280, 800));
    ASSERT_TRUE(content(w).statusBar()->freeChip()->isVisible());
    shoot(*w, QStringLiteral("session-live-keyboard-free"));

    // Checks both the area's size and the image's place, naming the step that just happened.
    const auto unchanged = [&](const char* after) {
        SCOPED_TRACE(after);
        EXPECT_EQ(area->size(), QSize(1280, 800));
        EXPECT_EQ(live->imageRect(), oneToOne);
    };
    // A click at the centre of the image takes the keyboard, which swaps the free chip for the
    // captured one.
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(640, 400));
    run();
    ASSERT_TRUE(controller(id).keyboardCaptured());
    ASSERT_TRUE(content(w).statusBar()->capturedChip()->isVisible());
    unchanged("the click that takes the keyboard");
    shoot(*w, QStringLiteral("session-live-keyboard-captured"));

    h(id).stats(ViewerStats{2'500'000, 30, 42, 0});
    run();
    ASSERT_TRUE(content(w).statusBar()->statsLabel()->isVisible());
    unchanged("the statistics line");

    click(content(w).annotationButton());
    ASSERT_TRUE(controller(id).annotationMode());
    unchanged("the annotation bar's hint");
    // Leaves annotation mode; the next click in the image then takes the keyboard again.
    click(content(w).annotationButton());
    QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(640, 400));
    run();
    ASSERT_TRUE(controller(id).keyboardCaptured());

    pasteboard->userCopiesText("douze lettre");
    controller(id).sendClipboard(false);
    run();
    // The notice's first appearance may change the area. Only the later change of its text is
    // checked, against the size it gave.
    const QSize withNotice = area->size();
    h(id).clipboardReceipt(true);
    run();
    ASSERT_EQ(controller(id).clipboardNotice(), "Le poste du client a confirmé la réception du texte.");
    EXPECT_EQ(area->size(), withNotice) << "the clipboard notice changing its text";

    // Once the notice is dismissed, the area is back to the host screen's exact size.
    click(w->findChild<QWidget*>(QStringLiteral("dismissClipboardNotice")));
    ASSERT_EQ(area->size(), QSize(1280, 800));
    click(content(w).statusBar()->capturedChip());
    ASSERT_FALSE(controller(id).keyboardCaptured());
    unchanged("the keyboard given back");
}

// The messages button depends only on the phase. Annotation also needs collaboration and a display
// that the configuration names.
TEST_F(SessionWindowBehaviour, TheAnnotationButtonNeedsCollaborationAndAShownDisplay) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id);
    h(id).phase(SessionPhase::live());
    run();
    EXPECT_TRUE(content(w).messagesButton()->isEnabled()) << "messages depend only on the phase";
    EXPECT_FALSE(content(w).annotationButton()->isEnabled()) << "no collaboration yet";
    h(id).collaborationAvailable(true);
    run();
    ASSERT_TRUE(content(w).annotationButton()->isEnabled());
    click(content(w).annotationButton());
    EXPECT_TRUE(controller(id).annotationMode());
    EXPECT_EQ(content(w).annotationButton()->text().toStdString(), "Annuler le repère");
    EXPECT_TRUE(content(w).annotationHint()->isVisible());
    // The configuration names display 255, after which annotation is disabled.
    onQueue([&] { engine(id).sinks.configure({"avc1.4D0028", 64, 16, 1, 255, "AU0AKP_hAAZnTQAoqrsBAARo7jyA"}); });
    run();
    EXPECT_FALSE(content(w).annotationButton()->isEnabled()) << "display 255";
}

// Signing out removes the session. The window swaps its content for the missing-session notice and
// stops the engine once.
TEST_F(SessionWindowBehaviour, SigningOutTurnsTheWindowIntoTheMissingSessionNotice) {
    signIn();
    const std::string id = open(SessionKind::enrolled(kHostID, false));
    ui::SessionWindow* w = window(id);
    ASSERT_NE(w->content(), nullptr);
    // The organisation's name comes from the model fixture's sign-in.
    EXPECT_EQ(content(w).statusBar()->organizationLabel()->text().toStdString(), "Ostrel Démo SA");
    consoleModel->signOut();
    run();
    EXPECT_EQ(w->content(), nullptr);
    ASSERT_NE(w->missingView(), nullptr);
    EXPECT_TRUE(w->missingView()->isVisible());
    EXPECT_EQ(w->missingView()->titleLabel()->text().toStdString(), "Cette séance n’existe plus.");
    // The control bar is gone, and exactly one missing-session view exists, not one added per
    // update.
    EXPECT_EQ(w->findChild<ui::SessionControlBar*>(), nullptr) << "the control bar went with the content";
    EXPECT_EQ(w->findChildren<ui::MissingSessionView*>().size(), 1);
    const Lines calls = commands(engine(id).calls);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop"), 1) << "signing out stopped the session";
    QPointer<ui::SessionWindow> held = w;
    w->close();
    run();
    EXPECT_TRUE(held.isNull());

    // A window for a session that is not registered.
    ui::SessionWindow* none = window("00000000-0000-4000-8000-000000000000", QSize(200, 100));
    // The window was asked for 200x100 but grows to its minimum of 480x300. Its title is the
    // launcher's.
    ASSERT_NE(none->missingView(), nullptr);
    EXPECT_GE(none->width(), 480);
    EXPECT_GE(none->height(), 300);
    EXPECT_EQ(none->windowTitle().toStdString(), "Séance");
}

// Asking again for a session that already has a window returns that window, restored and
// activated, without opening another.
TEST_F(SessionWindowBehaviour, OpeningASessionThatHasAWindowRaisesThatWindow) {
    const std::string first = open(SessionKind::enrolled(kHostID, false));
    const std::string second = open(SessionKind::code());
    ui::SessionWindow* a = window(first);
    ui::SessionWindow* b = window(second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(b));
    // Minimising checks that present() also restores the window, not only raises it.
    a->showMinimized();
    run();
    ui::SessionWindow* again = window(first);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(QTest::qWaitForWindowActive(a));
    EXPECT_FALSE(a->isMinimized());
    EXPECT_EQ(a->sessionID(), first);
    int sessionWindows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<ui::SessionWindow*>(top) && top->isVisible()) ++sessionWindows;
    // Two visible session windows means the second request for the first session made no new
    // window.
    EXPECT_EQ(sessionWindows, 2);
}

// The application's activation state reaches the engine as a background report, and the
// controller's presentation reflects it.
TEST_F(SessionWindowBehaviour, TheApplicationGoingToTheBackgroundLowersTheQuality) {
    const std::string id = open(SessionKind::code());
    window(id);
    goLive(id);
    ASSERT_TRUE(engine(id).lastBackground.has_value());
    EXPECT_FALSE(*engine(id).lastBackground) << "the window in front";
    // What the platform reports when another application comes to the front, and back.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(*engine(id).lastBackground);
    EXPECT_FALSE(controller(id).presentation().applicationActive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(*engine(id).lastBackground);
}

}  // namespace
}  // namespace aidra::testing
