// Screenshots of every badge and banner severity, in the process language, for people to
// look at: <build>/tests/ui_common/artefacts/<language>/.
#include <gtest/gtest.h>

#include <QFile>

#include "BadgeFixtures.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/PinBadge.hpp"
#include "ui/common/PresenceBadge.hpp"
#include "ui/common/ProviderIdentityBadge.hpp"

namespace aidra::ui {
namespace {

using Severity = ViewerEnding::Severity;

// Saves the shot and checks that something was drawn at a sensible size.
void shoot(QWidget& widget, const QString& name, int width = 0) {
    // Width 0 is what callers who pass no width give. A failed ASSERT here only returns from this
    // helper, so the calling test goes on with its other shots.
    const QImage image = testing::saveScreenshot(widget, name, width);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(image.width(), 10) << name.toStdString();
    EXPECT_GT(image.height(), 10) << name.toStdString();
    // The file must exist as artefactDirectory()/name.png.
    EXPECT_TRUE(QFile::exists(testing::artefactDirectory() + "/" + name + ".png")) << name.toStdString();
}

TEST(BadgeScreenshots, BannerOfEachSeverity) {
    // Each severity gets two shots at 560 pixels wide: one banner with a detail line and one with
    // its text alone. They are named banner-info, banner-info-single, and so on.
    const std::pair<Severity, const char*> severities[] = {
        {Severity::info, "info"}, {Severity::warning, "warning"}, {Severity::alarm, "alarm"}, {Severity::success, "success"}};
    for (const auto& [severity, name] : severities) {
        Banner banner(severity, qs(tr("Le poste a transmis son presse-papiers ({0} caractères).", {"12"})),
                      qs(tr("Il n’entre dans le vôtre que si vous le demandez.")));
        shoot(banner, QStringLiteral("banner-%1").arg(name), 560);
        Banner single(severity, qs(tr("Séance terminée")));
        shoot(single, QStringLiteral("banner-%1-single").arg(name), 560);
    }
}

TEST(BadgeScreenshots, FourWords) {
    const std::vector<std::string> words{"abeille", "falaise", "tonnerre", "cerise"};
    // The second argument asks for the compact form. The pending shot passes no words at all.
    FingerprintBlock full(words, false);
    shoot(full, QStringLiteral("fingerprint-full"), 620);
    FingerprintBlock compact(words, true);
    shoot(compact, QStringLiteral("fingerprint-compact"));
    FingerprintBlock pending({}, true);
    shoot(pending, QStringLiteral("fingerprint-pending"));
}

TEST(BadgeScreenshots, PresencePinEnvironmentProvider) {
    PresenceBadge online(testing::host(true), std::chrono::system_clock::now());
    shoot(online, QStringLiteral("presence-online"));
    PresenceBadge offline(testing::host(false), std::chrono::system_clock::now());
    shoot(offline, QStringLiteral("presence-offline"));
    PinBadge pinned(true);
    shoot(pinned, QStringLiteral("pin-pinned"));
    PinBadge unpinned(false);
    shoot(unpinned, QStringLiteral("pin-unpinned"));
    // Production has no shot here; BadgesTest shows that its badge is hidden.
    EnvironmentBadge uat(ServerEndpoint::uat());
    shoot(uat, QStringLiteral("environment-uat"));
    EnvironmentBadge local(ServerEndpoint::localDevelopment());
    shoot(local, QStringLiteral("environment-local"));
    // provider(true) carries the logo and contact fields; provider(false, false) carries neither,
    // for the bare shot.
    ProviderIdentityBadge provider(testing::provider(true));
    shoot(provider, QStringLiteral("provider-identity"), 560);
    ProviderIdentityBadge bare(testing::provider(false, false));
    shoot(bare, QStringLiteral("provider-identity-bare"), 560);
}

}  // namespace
}  // namespace aidra::ui
