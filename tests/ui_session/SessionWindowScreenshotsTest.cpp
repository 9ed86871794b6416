// The session window in the process language, for people to look at:
// <build>/tests/ui_session/artefacts/<language>/session-*.png — one per phase panel, per
// banner severity, the live image with its status bar, the two sheets and the notice of a
// session that no longer exists.
#include <gtest/gtest.h>

#include "SessionWindowFixture.hpp"  // first: it chooses how QTest sends mouse events

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::testing {
namespace {

class SessionWindowScreenshots : public SessionWindowTest {
protected:
    static constexpr QSize kSize{1000, 680};

    // A window of that kind driven to the phase, shot as session-<name>.png.
    ui::SessionWindow* shootPhase(const QString& name, SessionKind kind, const std::vector<SessionPhase>& phases,
                                  const std::function<void(const std::string&)>& more = {}) {
        const std::string id = open(kind, "Mac de Léa");
        ui::SessionWindow* w = window(id, kSize);
        h(id).fingerprint(kWords);
        for (const auto& p : phases) h(id).phase(p);
        if (more) more(id);
        run();
        // At least that size: tall banners make the window grow, the screen area keeps its minimum.
        const QImage image = shoot(*w, QStringLiteral("session-") + name);
        EXPECT_GE(image.height(), kSize.height()) << name.toStdString();
        EXPECT_GE(w->content()->liveView()->height(), 400) << name.toStdString();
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
    // Warning: the service's notice, the forced session and an identity to check by the words.
    shootPhase(QStringLiteral("banners-warning"), SessionKind::enrolled(kHostID, true),
               upTo(SessionPhase::awaitingConsent()), [&](const std::string& id) { h(id).verdict(HostVerdict::unknown()); });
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
}

TEST_F(SessionWindowScreenshots, SheetsAndTheMissingSession) {
    const std::string id = open(SessionKind::code());
    ui::SessionWindow* w = window(id, kSize);
    goLive(id);
    h(id).log("Demande de la séance au service");
    h(id).log("Liaison ouverte");
    h(id).collaboration(CollaborationMessage::chat("Bonjour, je vois votre écran."), false);
    engine(id).collaborationOutcome = true;
    controller(id).sendChat("Pouvez-vous ouvrir les Réglages ?", {});
    run();
    const std::string sent = engine(id).collaborationSent.at(0).id;
    h(id).collaboration(CollaborationMessage::receipt(sent, true), false);
    controller(id).sendChat("Merci !", {});
    run();

    w->content()->openCollaboration();
    run();
    ASSERT_NE(w->content()->collaborationSheet(), nullptr);
    shoot(*w->content()->collaborationSheet(), QStringLiteral("session-sheet-messages"));
    w->content()->collaborationSheet()->close();
    run();
    w->content()->openJournal();
    run();
    ASSERT_NE(w->content()->journalSheet(), nullptr);
    shoot(*w->content()->journalSheet(), QStringLiteral("session-sheet-journal"));
    w->content()->journalSheet()->close();
    run();

    ui::SessionWindow* missing = window("00000000-0000-4000-8000-000000000000", QSize(480, 300));
    ASSERT_NE(missing->missingView(), nullptr);
    shoot(*missing, QStringLiteral("session-missing"));
}

}  // namespace
}  // namespace aidra::testing
