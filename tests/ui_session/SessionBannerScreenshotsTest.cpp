// The session window's banners in the process language, for people to look at:
// <build>/tests/ui_session/artefacts/<language>/.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "console/session/SessionBanners.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {
namespace {

// Fixed words, so the screenshots that ask for them look the same on every run.
const std::vector<std::string> kWords{"abeille", "falaise", "tonnerre", "cerise"};

// A banner as the session window lays it out, with the compact words under it when it asks for them.
void shoot(const SessionBanners::BannerText& text, bool withWords, const QString& name) {
    // The column lives on the stack; the layout and the widgets added to it are its children and
    // go with it when shoot returns.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    // The banner's detail is optional, so it is converted only when present.
    layout->addWidget(new Banner(text.severity, qs(text.text),
                                 text.detail ? std::optional<QString>(qs(*text.detail)) : std::nullopt));
    // Left alignment keeps the block at its natural width instead of stretching across the column.
    if (withWords) layout->addWidget(new FingerprintBlock(kWords, true), 0, Qt::AlignLeft);
    // The stretch pushes the banner and words to the top of the column.
    layout->addStretch(1);
    const QImage image = testing::saveScreenshot(column, name, 760);
    // A height over 40 pixels shows that something was laid out; the name tells which screenshot
    // failed.
    EXPECT_GT(image.height(), 40) << name.toStdString();
}

TEST(SessionBannerScreenshots, ForcedAndIdentityBanners) {
    shoot(SessionBanners::forcedBanner(), false, QStringLiteral("session-banner-forced"));
    // The unknown verdict is shot both while waiting and while live, giving two separate images.
    for (bool live : {false, true}) {
        const auto unknown = SessionBanners::verdictBanner(HostVerdict::unknown(), live);
        ASSERT_TRUE(unknown);
        shoot(unknown->banner, unknown->withWords,
              live ? QStringLiteral("session-banner-unknown-live") : QStringLiteral("session-banner-unknown-waiting"));
    }
    const auto absent = SessionBanners::verdictBanner(HostVerdict::absent(), true);
    shoot(absent->banner, absent->withWords, QStringLiteral("session-banner-absent"));
    const auto divergent = SessionBanners::verdictBanner(HostVerdict::divergent(), false);
    shoot(divergent->banner, divergent->withWords, QStringLiteral("session-banner-divergent"));
    const auto invalid = SessionBanners::verdictBanner(
        HostVerdict::invalid("la signature de l’attestation ne vérifie pas pour cette séance"), false);
    shoot(invalid->banner, invalid->withWords, QStringLiteral("session-banner-invalid"));
}

TEST(SessionBannerScreenshots, ServiceAndClipboardBanners) {
    SessionBanners::State state;
    state.serviceNotice = "Maintenance du service ce soir à 22 h.";
    state.remoteClipboard = "Bonjour, voici le texte";
    state.kind = SessionKind::code();
    state.phase = SessionPhase::live();
    // list() may give entries without a banner; those are skipped, and every other entry that is
    // not the service notice is saved as the clipboard image.
    for (const auto& entry : SessionBanners::list(state)) {
        if (!entry.banner) continue;
        shoot(*entry.banner, entry.withWords,
              entry.kind == SessionBanners::Entry::Kind::serviceNotice ? QStringLiteral("session-banner-service")
                                                                      : QStringLiteral("session-banner-clipboard"));
    }
}

}  // namespace
}  // namespace aidra::ui
