// The session window in the process language, for people to look at:
// <build>/tests/ui_session/artefacts/<language>/session-*.png — one per phase panel, per
// banner severity and per ending, the live image with its status bar and with the four
// words' reminder, the two sheets and the notice of a session that no longer exists; each
// window at its default size and at the smallest it allows (-smallest), every picture
// checked for text that does not show whole.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include "core/l10n/AidraLocalization.hpp"
#include "support/ScreenPicture.hpp"

namespace aidra::testing {
namespace {

// Short words: the block's explanation wraps beside them, which once cut the words in half.
const std::vector<std::string> kShortWords{"fiasco", "frere", "double", "cirer"};
// Wide words: the block is at its widest.
const std::vector<std::string> kWideWords{"mammouth", "monotone", "monument", "immobile"};

class SessionWindowScreenshots : public SessionWindowTest {
protected:
    static constexpr QSize kSize{ui::SessionWindow::defaultWidth, ui::SessionWindow::defaultHeight};

    // Both sizes of the window, as session-<name>.png and session-<name>-smallest.png.
    void shootWindow(ui::SessionWindow& w, const QString& name) {
        saveCheckedAtBothSizes(w, kSize, QStringLiteral("session-") + name);
        // Tall banners make the window grow; the screen area keeps its minimum.
        EXPECT_GE(w.height(), kSize.height()) << name.toStdString();
        if (w.content()) {
            EXPECT_GE(w.content()->liveView()->height(), 400) << name.toStdString();
        }
    }
    // A window of that kind driven to the phase, shot at both sizes.
    ui::SessionWindow* shootPhase(const QString& name, SessionKind kind, const std::vector<SessionPhase>& phases,
                                  const std::function<void(const std::string&)>& more = {},
                                  const std::vector<std::string>& words = kShortWords) {
        const std::string id = open(kind, "Mac de Léa");
        ui::SessionWindow* w = window(id, kSize);
        h(id).fingerprint(words);
        for (const auto& p : phases) h(id).phase(p);
        if (more) more(id);
        run();
        shootWindow(*w, name);
        return w;
    }
    static std::vector<SessionPhase> upTo(SessionPhase last) {
        return {SessionPhase::requesting(), SessionPhase::connecting(), last};
    }
};

TEST_F(SessionWindowScreenshots, PhasePanels) {
    shootPhase(QStringLiteral("panel-requesting"), SessionKind::code(), {SessionPhase::requesting()});
    shootPhase(QStringLiteral("panel-connecting"), SessionKind::code(), upTo(SessionPhase::connecting()));
    shootPhase(QStringLiteral("panel-code-words"), SessionKind::code(), upTo(SessionPhase::awaitingConsent()));
    shootPhase(QStringLiteral("panel-code-wide-words"), SessionKind::code(), upTo(SessionPhase::awaitingConsent()), {},
               kWideWords);
    shootPhase(QStringLiteral("panel-consent"), SessionKind::enrolled(kHostID, false),
               upTo(SessionPhase::awaitingConsent()));
    shootPhase(QStringLiteral("panel-forced-start"), SessionKind::enrolled(kHostID, true),
               upTo(SessionPhase::awaitingConsent()));
    shootPhase(QStringLiteral("panel-ceremony"), SessionKind::ceremony(), upTo(SessionPhase::awaitingConsent()));
    shootPhase(QStringLiteral("panel-first-image"), SessionKind::code(), upTo(SessionPhase::live()));
}

TEST_F(SessionWindowScreenshots, EndPanelsPerSeverity) {
    const SessionKind code = SessionKind::code();
    ViewerEnding success = ViewerEnding::fromClose(4002, std::nullopt, code, false, false);
    success.severity = ViewerEnding::Severity::success;
    const std::vector<std::pair<QString, ViewerEnding>> endings{
        {QStringLiteral("info"), ViewerEnding::operatorClosed(false)},
        {QStringLiteral("warning"), ViewerEnding::fromClose(std::nullopt, std::nullopt, code, false, false)},
        {QStringLiteral("alarm"), ViewerEnding::hostIdentity(HostVerdict::divergent())},
        {QStringLiteral("success"), success},
    };
    for (const auto& [name, ending] : endings) {
        ui::SessionWindow* w = shootPhase(QStringLiteral("panel-end-") + name, code,
                                          {SessionPhase::requesting(), SessionPhase::ended(ending)});
        EXPECT_EQ(w->content()->phasePanel()->objectName().toStdString(), "endPanel");
    }
}

TEST_F(SessionWindowScreenshots, BannersPerSeverity) {
    // Warning: the forced session and an identity to check by the words.
    shootPhase(QStringLiteral("banners-warning"), SessionKind::enrolled(kHostID, true),
               upTo(SessionPhase::awaitingConsent()), [&](const std::string& id) { h(id).verdict(HostVerdict::unknown()); });
    // Waiting for an enrolled host that this console cannot verify: the words to compare.
    shootPhase(QStringLiteral("waiting-unverified"), SessionKind::enrolled(kHostID, false),
               upTo(SessionPhase::awaitingConsent()), [&](const std::string& id) { h(id).verdict(HostVerdict::absent()); });
    // Alarm: a key that changed since enrolment.
    shootPhase(QStringLiteral("banners-alarm"), SessionKind::enrolled(kHostID, false),
               upTo(SessionPhase::awaitingConsent()), [&](const std::string& id) { h(id).verdict(HostVerdict::divergent()); });
    // Info: the host's clipboard offer, the four-words reminder and a clipboard notice.
    shootPhase(QStringLiteral("banners-info"), SessionKind::code(), upTo(SessionPhase::live()),
               [&](const std::string& id) {
                   h(id).remoteClipboard("Bonjour, voici le numéro de dossier 4512.");
                   h(id).clipboardReceipt(true);
               });
}

TEST_F(SessionWindowScreenshots, LiveImageWithItsBars) {
    realDecoder = true;
    signIn();
    shootPhase(QStringLiteral("live"), SessionKind::enrolled(kHostID, false), upTo(SessionPhase::live()),
               [&](const std::string& id) {
                   h(id).verdict(HostVerdict::verified());
                   h(id).collaborationAvailable(true);
                   ProviderBrand brand;
                   brand.name = "Atelier Nord Informatique";
                   brand.supportEmail = "aide@atelier-nord.example";
                   h(id).provider(brand);
                   h(id).displays({{0, 1920, 1080, 2, "Écran intégré"}, {1, 2560, 1440, 1, "Moniteur"}});
                   h(id).stats(ViewerStats{2'500'000, 30, 42, 1});
                   showPattern(id);
                   controller(id).setKeyboardCaptured(true);
               });
    // A code session, live: the four words stay in the reminder row above the image.
    shootPhase(QStringLiteral("live-reminder"), SessionKind::code(), upTo(SessionPhase::live()),
               [&](const std::string& id) {
                   h(id).collaborationAvailable(true);
                   h(id).stats(ViewerStats{850'000, 24, std::nullopt, 0});
                   showPattern(id);
               });
}

TEST_F(SessionWindowScreenshots, SheetsAndTheMissingSession) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id, kSize);
    goLive(id);
    for (int i = 1; i <= 30; ++i) h(id).log("Événement " + std::to_string(i) + " de la séance");
    // A long conversation: both authors, every delivery state, a message of many lines.
    engine(id).collaborationOutcome = true;
    const std::vector<std::pair<std::string, bool>> conversation{
        {"Bonjour, je vois votre écran.", false},
        {"Pouvez-vous ouvrir les Réglages ?", true},
        {"C’est fait. Je clique où ensuite ?", false},
        {"Dans la barre de gauche, choisissez « Réseau », puis le Wi-Fi, puis « Détails… » à droite du réseau "
         "auquel vous êtes connecté. Vérifiez ensuite que l’adresse commence bien par 192.168 et dites-moi le "
         "dernier nombre que vous voyez.",
         true},
        {"192.168.1.34", false},
        {"Merci !", true},
        {"De rien, à bientôt.", false},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& [text, outgoing] : conversation) {
            if (!outgoing) {
                h(id).collaboration(CollaborationMessage::chat(text), false);
                continue;
            }
            controller(id).sendChat(text, {});
            run();
            const std::string sent = engine(id).collaborationSent.back().id;
            if (text.size() % 3 == 0) h(id).collaboration(CollaborationMessage::receipt(sent, true), false);
            if (text.size() % 3 == 1) h(id).collaboration(CollaborationMessage::receipt(sent, false), false);
        }
    }
    run();

    w->content()->openCollaboration();
    run();
    ASSERT_NE(w->content()->collaborationSheet(), nullptr);
    auto* messages = w->content()->collaborationSheet();
    saveCheckedAtBothSizes(*messages, messages->size(), QStringLiteral("session-sheet-messages"));
    messages->close();
    run();
    w->content()->openJournal();
    run();
    ASSERT_NE(w->content()->journalSheet(), nullptr);
    auto* journal = w->content()->journalSheet();
    saveCheckedAtBothSizes(*journal, journal->size(), QStringLiteral("session-sheet-journal"));
    journal->close();
    run();

    ui::SessionWindow* missing = window("00000000-0000-4000-8000-000000000000", QSize(480, 300));
    ASSERT_NE(missing->missingView(), nullptr);
    saveCheckedAtBothSizes(*missing, kSize, QStringLiteral("session-missing"));
}

}  // namespace
}  // namespace aidra::testing
