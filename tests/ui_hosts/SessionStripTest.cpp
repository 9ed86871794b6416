// The strip of running sessions: which sessions have a card, their order, what a card
// says in each phase, its preview slot, and what a click does.
#include <QSignalSpy>

#include "HostsViewFixture.hpp"
#include "ui/hosts/SessionPreviewCard.hpp"

namespace aidra::testing {
namespace {

using ui::SessionCardState;
using ui::SessionPreviewCard;

// Three enrolled hosts whose listed order is neither alphabetical nor the order the strip must
// show: sorted with numbers compared by value, they read "Alpha", "Mac 2", "Mac 10".
class SessionStrip : public HostsViewTest {
protected:
    void SetUp() override {
        signIn(true, true,
               {hostRecord(kHostA, "Mac 10", true), hostRecord(kHostB, "Mac 2", true), hostRecord(kHostC, "Alpha", true)});
    }
    // The cards read the phases and first images this test sets.
    void withHooks() {
        // Each test here calls this before makeView(). The view's hooks then take card phases and
        // first-image flags from the maps below, so a test moves a card through its phases by
        // editing them.
        adjustHooks = [this](ui::HostsViewHooks& hooks) {
            hooks.sessionCardState = [this](const RegisteredSession& session) {
                SessionCardState state;
                // The cast relies on every session here coming from the fake factory.
                state.title = static_cast<const FakeRegisteredSession&>(session).setup.title;
                const auto phase = phases.find(session.id());
                // An ended session always reads as ended. Otherwise the phase set in the map is
                // used, and a session with no entry reads as requesting.
                state.phase = session.isEnded()         ? SessionPhase::ended(ViewerEnding{})
                              : phase != phases.end() ? phase->second
                                                        : SessionPhase::requesting();
                // operator[] stores false for an unknown id, so a session the test never touched
                // reports no first image.
                state.firstFrameShown = firstFrames[session.id()];
                return state;
            };
            // Counts each preview built. The object name "preview-<id>" ties the widget to its
            // session.
            hooks.makeSessionPreview = [this](const RegisteredSession& session, QWidget* parent) -> QWidget* {
                ++previewsMade;
                auto* preview = new QLabel(QStringLiteral("aperçu"), parent);
                preview->setObjectName(QString::fromStdString("preview-" + session.id()));
                return preview;
            };
        };
    }
    // Connects to the listed host with that id and runs the loop. It then returns the id of the
    // last window opened, which is the window this connection just opened.
    std::string connect(const char* hostID) {
        for (const auto& host : model->hosts())
            if (host.id == hostID) view->connectTo(host);
        run();
        return windows.back();
    }
    // Titles in strip order, left to right, so order checks compare whole vectors.
    std::vector<std::string> cardTitles() const {
        std::vector<std::string> out;
        for (auto* card : view->runningSessions()->cards()) out.push_back(card->titleLabel()->text().toStdString());
        return out;
    }
    // Returns nullptr once no card has that id, for example after its session ended.
    SessionPreviewCard* card(const std::string& id) const {
        for (auto* c : view->runningSessions()->cards())
            if (c->sessionID() == id) return c;
        return nullptr;
    }

    // The phase each session id should report. A missing id means requesting.
    std::map<std::string, SessionPhase> phases;
    std::map<std::string, bool> firstFrames;
    // Grows by one for each preview built, so a test can check that a card is not rebuilt while it
    // stays.
    int previewsMade = 0;
};

TEST_F(SessionStrip, WithoutHooksACardNamesItsHostUntilItEnds) {
    makeView();
    // With no session yet, the strip is hidden.
    EXPECT_TRUE(view->runningSessions()->isHidden());
    const auto id = connect(kHostA);
    ASSERT_FALSE(view->runningSessions()->isHidden());
    EXPECT_EQ(cardTitles(), std::vector<std::string>{"Mac 10"});
    // The default card state shows the host's name and reads as connecting.
    EXPECT_EQ(card(id)->phaseLabel()->text(), "Connexion en cours");
    EXPECT_EQ(card(id)->accessibleName(), "Ouvrir la séance de Mac 10");

    // The first session made is the Mac 10 session connected above.
    sessionFactory.made.at(0)->end();
    run();
    EXPECT_TRUE(view->runningSessions()->isHidden()) << "an ended session has no card, even while its window is open";
    // The model still holds the ended session, whose window stays open, yet it no longer has a
    // card.
    EXPECT_EQ(model->sessions().size(), 1u);
}

TEST_F(SessionStrip, CardsInTitleOrderWithNumbersByValue) {
    withHooks();
    makeView();
    const auto mac10 = connect(kHostA);
    const auto mac2 = connect(kHostB);
    const auto alpha = connect(kHostC);
    // A fourth session, joined by code rather than from a host row. It is expected to sort after
    // "Mac 10".
    view->joinByCode("123456");
    run();
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Alpha", "Mac 2", "Mac 10", "Séance par code"}));
    EXPECT_EQ(view->runningSessions()->countLabel()->text(), "4");

    // Ends only the Mac 2 session, found by the id that connect() returned.
    for (const auto& s : sessionFactory.made)
        if (s->id() == mac2) s->end();
    run();
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Alpha", "Mac 10", "Séance par code"}));
    EXPECT_EQ(previewsMade, 4) << "a card keeps its preview while it stays";

    // A click opens the session's window once and changes nothing in the session.
    const auto starts = sessionFactory.made.at(0)->starts;
    // made.at(0) is the Mac 10 session, since it was connected first.
    QTest::mouseClick(card(mac10), Qt::LeftButton);
    run();
    EXPECT_EQ(windows.back(), mac10);
    // Two entries: one from connect() and one from this click. The click raises the existing
    // session rather than starting another.
    EXPECT_EQ(std::count(windows.begin(), windows.end(), mac10), 2);
    EXPECT_EQ(sessionFactory.made.at(0)->starts, starts);
    EXPECT_EQ(sessionFactory.made.at(0)->stops, 0);
    (void)alpha;
}

TEST_F(SessionStrip, EachPhaseReadsAsTheCardSaysAndThePreviewShowsOnceLive) {
    withHooks();
    makeView();
    const auto id = connect(kHostA);
    struct Case {
        SessionPhase phase;
        bool firstFrame;
        const char* picture;  // the placeholder's line; none: the preview
        const char* line;
    };
    // The last case steps back from live with an image to awaiting consent, so the preview must
    // hide again and the placeholder must return.
    const Case cases[] = {
        {SessionPhase::idle(), false, "Connexion en cours", "Connexion en cours"},
        {SessionPhase::requesting(), false, "Connexion en cours", "Connexion en cours"},
        {SessionPhase::connecting(), false, "Connexion en cours", "Connexion en cours"},
        {SessionPhase::awaitingConsent(), false, "En attente du client", "En attente du client"},
        {SessionPhase::live(), false, "Première image en route…", "Partage actif"},
        {SessionPhase::live(), true, nullptr, "Partage actif"},
        {SessionPhase::awaitingConsent(), true, "En attente du client", "En attente du client"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase.name()) + (c.firstFrame ? " with image" : ""));
        // insert_or_assign replaces the previous case's phase for the same session.
        phases.insert_or_assign(id, c.phase);
        firstFrames[id] = c.firstFrame;
        // Makes the view read the hooks again without any change in the model.
        view->sessionsChanged();
        run();
        auto* shown = card(id);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->phaseLabel()->text(), c.line);
        // The preview shows exactly in the case whose picture is nullptr: live with its first
        // image.
        EXPECT_EQ(shown->showsPreview(), c.picture == nullptr);
        if (c.picture) {
            EXPECT_EQ(shown->placeholderLabel()->text(), c.picture);
        }
    }
    // The card built its preview once and kept it, even while it hid and showed it again across
    // the cases.
    EXPECT_EQ(previewsMade, 1);
}

TEST_F(SessionStrip, WithoutAPreviewTheLiveCardKeepsItsPlaceholder) {
    withHooks();
    // Keeps the hooks from withHooks() and wraps them, so only the preview factory is removed.
    auto withPreview = adjustHooks;
    adjustHooks = [withPreview](ui::HostsViewHooks& hooks) {
        withPreview(hooks);
        // With no factory, the card has no preview to show, even when live with a first image.
        hooks.makeSessionPreview = nullptr;
    };
    makeView();
    const auto id = connect(kHostA);
    phases.insert_or_assign(id, SessionPhase::live());
    firstFrames[id] = true;
    view->sessionsChanged();
    run();
    EXPECT_FALSE(card(id)->showsPreview());
    // The placeholder then shows the live line in place of the first-image line.
    EXPECT_EQ(card(id)->placeholderLabel()->text(), "Partage actif");
}

}  // namespace
}  // namespace aidra::testing
