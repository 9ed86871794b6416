/*
 * Checks the shared widgets of the interface against the French texts the tests expect. It checks
 * that every symbol draws in its given colour at the requested size, and that outside text shows
 * literally in labels, buttons and tooltips. It also checks what banners, fingerprint blocks,
 * presence, pin and environment badges, and the provider badge show for given inputs. inked() is
 * the common pixel check: it counts a drawn image's opaque pixels and says whether they all share
 * one colour. BadgeFixtures.hpp supplies the host and provider records.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "BadgeFixtures.hpp"
#include "support/QtTestApplication.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/PinBadge.hpp"
#include "ui/common/PresenceBadge.hpp"
#include "ui/common/ProviderIdentityBadge.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {
namespace {

// Built during static initialisation, so the application object exists before any test builds a
// widget.
[[maybe_unused]] auto* const qt = testing::QtTestApplication::install("test_ui_common");

using Severity = ViewerEnding::Severity;
// Exactly four words. The FingerprintBlock test shows that three or five words give the pending
// form instead.
const std::vector<std::string> kWords{"abeille", "falaise", "tonnerre", "cerise"};

// The pixels of the image that are not transparent, and whether all of them have `colour`'s hue.
std::pair<int, bool> inked(const QImage& image, const QColor& colour) {
    int n = 0;
    bool same = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 128) continue;
            ++n;
            same = same && std::abs(c.red() - colour.red()) < 3 && std::abs(c.green() - colour.green()) < 3 &&
                   std::abs(c.blue() - colour.blue()) < 3;
        }
    return {n, same};
}

// At 24 pixels, each symbol must ink more than 40 and fewer than 536 of its 576 pixels, so it is
// neither blank nor a filled square. All of that ink must match the requested colour.
TEST(Symbols, EveryBundledSymbolDrawsInItsColour) {
    const QColor orange(0xFF, 0x95, 0x00);
    for (Symbol symbol : allSymbols()) {
        const QImage image = symbolPixmap(symbol, orange, 24).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24));
        const auto [ink, same] = inked(image, orange);
        EXPECT_GT(ink, 40) << symbolName(symbol).toStdString();
        EXPECT_LT(ink, 24 * 24 - 40) << symbolName(symbol).toStdString();
        EXPECT_TRUE(same) << symbolName(symbol).toStdString();
        EXPECT_TRUE(freedesktopName(symbol).endsWith(QStringLiteral("-symbolic")));
    }
    EXPECT_EQ(symbolName(Symbol::exclamationOctagonFill), "exclamationmark.octagon.fill");
    // Twice the pixels on a high-density screen.
    const QPixmap sharp = symbolPixmap(Symbol::infoCircle, orange, 20, 2.0);
    EXPECT_EQ(sharp.size(), QSize(40, 40));
    EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(20, 20));
}

TEST(OutsideText, LabelsShowMarkupLiterallyAndButtonsKeepTheirAmpersands) {
    const QString hostile = QStringLiteral("<img src=file:///etc/passwd><a href=\"https://x.example\">Support</a> & co");
    // The test takes ownership of the returned label through unique_ptr.
    auto* label = plainLabel(hostile);
    std::unique_ptr<QLabel> owner(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), hostile);
    EXPECT_FALSE(label->openExternalLinks());
    // A label that was made for rich text is turned back too.
    QLabel rich(QStringLiteral("<b>x</b>"));
    rich.setTextFormat(Qt::RichText);
    rich.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Besides the text, setPlainText switches the format to plain and removes link interaction
    // from a label that had both.
    setPlainText(&rich, hostile);
    EXPECT_EQ(rich.textFormat(), Qt::PlainText);
    EXPECT_FALSE(rich.textInteractionFlags() & Qt::LinksAccessibleByMouse);

    // "&" would become an accelerator and vanish from the button.
    QPushButton button(mnemonicSafe(QStringLiteral("Rattacher un poste à Dupont & Fils…")));
    EXPECT_EQ(button.text(), "Rattacher un poste à Dupont && Fils…");
    EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
    EXPECT_FALSE(QKeySequence::mnemonic(QStringLiteral("Dupont & Fils")).isEmpty()) << "what the escaping prevents";
    EXPECT_EQ(mnemonicSafe(QStringLiteral("&&&")), "&&&&&&");

    // Tooltips guess at markup: the text is escaped and marked as rich text, so it shows as written.
    const QString tip = plainToolTip(hostile + QStringLiteral("\nligne 2"));
    EXPECT_TRUE(tip.startsWith("<qt>"));
    QTextDocument document;
    document.setHtml(tip);
    EXPECT_EQ(document.toPlainText().toStdString(), (hostile + QStringLiteral("\nligne 2")).toStdString());
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

TEST(Banner, TextsAreWrappedPlainAndTheDetailIsOptional) {
    Banner plain(Severity::info, QStringLiteral("<b>Un seul</b> texte"));
    EXPECT_EQ(plain.detailLabel(), nullptr);
    EXPECT_EQ(plain.textLabel()->text(), "<b>Un seul</b> texte");
    EXPECT_EQ(plain.textLabel()->textFormat(), Qt::PlainText);

    // Only the first 80 characters are used. Together with the 40 x's, they make a text long
    // enough to wrap at 240 pixels.
    const QString longText(600, QLatin1Char('m'));
    Banner withDetail(Severity::alarm, QStringLiteral("Alerte ") + QString(40, QLatin1Char('x')) + QStringLiteral(" ") +
                                           longText.left(80),
                      QStringLiteral("Détail"));
    ASSERT_NE(withDetail.detailLabel(), nullptr);
    EXPECT_EQ(withDetail.detailLabel()->text(), "Détail");
    EXPECT_TRUE(withDetail.textLabel()->wordWrap());
    // Narrow: the text takes more lines instead of being cut.
    withDetail.setFixedWidth(240);
    // heightForWidth growing as the width shrinks shows that the label wraps rather than clips.
    const int narrow = withDetail.heightForWidth(240);
    const int wide = withDetail.heightForWidth(900);
    EXPECT_GT(narrow, wide);
}

TEST(Banner, SeverityDecidesSymbolColourAndBackground) {
    // Each case holds the expected ink colour and the background alpha. Info uses the palette's
    // secondary colour at 0.08 of its own alpha; the others use fixed colours at 0.14 of 255. For
    // example, 255 × 0.14 = 35.7 truncates to 35, and the tolerance of 1 absorbs the rounding
    // withOpacity may do.
    struct Case {
        Severity severity;
        QColor ink;
        int backgroundAlpha;  // of 255, from the opacity of the look
    };
    const QPalette palette = QApplication::palette();
    const QColor secondary = statusColour(StatusColour::secondary, palette);
    const Case cases[] = {
        {Severity::info, secondary, static_cast<int>(secondary.alpha() * 0.08)},
        {Severity::warning, QColor(0xFF, 0x95, 0x00), static_cast<int>(255 * 0.14)},
        {Severity::alarm, QColor(0xFF, 0x3B, 0x30), static_cast<int>(255 * 0.14)},
        {Severity::success, QColor(0x28, 0xA7, 0x45), static_cast<int>(255 * 0.14)},
    };
    for (const auto& c : cases) {
        const auto look = severityLook(c.severity, palette);
        EXPECT_EQ(look.colour.rgb(), c.ink.rgb());
        EXPECT_NEAR(withOpacity(look.colour, look.backgroundOpacity).alpha(), c.backgroundAlpha, 1);
        Banner banner(c.severity, QStringLiteral("Texte"));
        // The banner's symbol pixmap must be drawn in the look's colour, with more than 20 opaque
        // pixels.
        const auto [ink, same] = inked(banner.symbolLabel()->pixmap().toImage(), look.colour);
        EXPECT_GT(ink, 20);
        EXPECT_TRUE(same);
    }
    // An exact double comparison, which holds as long as severityLook uses the same 0.08 literal.
    EXPECT_EQ(severityLook(Severity::info, palette).backgroundOpacity, 0.08);
    EXPECT_EQ(severityLook(Severity::alarm, palette).symbol, Symbol::exclamationOctagonFill);
    EXPECT_EQ(severityLook(Severity::success, palette).symbol, Symbol::checkmarkSealFill);
    EXPECT_EQ(severityLook(Severity::warning, palette).symbol, Symbol::exclamationTriangle);
}

TEST(FingerprintBlock, FourWordsOrPending) {
    // The full form must give four mouse-selectable labels, each with an accessible name of the
    // form "Mot n : word", and an explanation label.
    FingerprintBlock full(kWords, false);
    ASSERT_EQ(full.wordLabels().size(), 4u);
    QStringList shown, spoken;
    for (auto* label : full.wordLabels()) {
        shown << label->text();
        spoken << label->accessibleName();
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    EXPECT_EQ(shown, (QStringList{"abeille", "falaise", "tonnerre", "cerise"}));
    EXPECT_EQ(spoken, (QStringList{"Mot 1 : abeille", "Mot 2 : falaise", "Mot 3 : tonnerre", "Mot 4 : cerise"}));
    EXPECT_EQ(full.pendingLabel(), nullptr);
    ASSERT_NE(full.explanationLabel(), nullptr);
    EXPECT_EQ(full.explanationLabel()->text(), "Calculés sur ce Mac, à partir du secret de la séance. Le service ne "
                                               "les connaît pas et ne peut pas les choisir.");

    FingerprintBlock compact(kWords, true);
    EXPECT_EQ(compact.explanationLabel(), nullptr);
    // The compact form drops the explanation and uses a smaller font for the words.
    EXPECT_LT(compact.wordLabels()[0]->font().pointSizeF(), full.wordLabels()[0]->font().pointSizeF());

    // Lists of 0, 3 and 5 words all give the pending label and no word labels, so only exactly
    // four words are ever shown.
    for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"a", "b", "c"},
                              std::vector<std::string>{"a", "b", "c", "d", "e"}}) {
        FingerprintBlock pending(words, true);
        EXPECT_TRUE(pending.wordLabels().empty());
        ASSERT_NE(pending.pendingLabel(), nullptr);
        EXPECT_EQ(pending.pendingLabel()->text(), "Calcul en cours…");
    }
}

TEST(StatusBadges, PresencePinAndEnvironment) {
    PresenceBadge online(testing::host(true), std::chrono::system_clock::now());
    EXPECT_TRUE(online.online());
    // The glyph, the text and the text colour all differ between online and offline.
    EXPECT_EQ(online.glyphLabel()->text(), "●");
    EXPECT_EQ(online.textLabel()->text(), "En ligne");
    PresenceBadge offline(testing::host(false), std::chrono::system_clock::now());
    EXPECT_FALSE(offline.online());
    EXPECT_EQ(offline.glyphLabel()->text(), "○");
    EXPECT_EQ(offline.textLabel()->text(), "Hors ligne");
    EXPECT_NE(offline.textLabel()->palette().color(QPalette::WindowText),
              online.textLabel()->palette().color(QPalette::WindowText));

    PinBadge pinned(true), unpinned(false);
    EXPECT_EQ(pinned.text(), "Clé épinglée");
    EXPECT_EQ(pinned.symbol(), Symbol::checkmarkShieldFill);
    EXPECT_EQ(pinned.colour(), StatusColour::green);
    EXPECT_TRUE(pinned.toolTip().contains("chaque séance la vérifie automatiquement"));
    EXPECT_EQ(unpinned.text(), "Non vérifiable ici");
    EXPECT_EQ(unpinned.symbol(), Symbol::shieldSlash);
    EXPECT_EQ(unpinned.colour(), StatusColour::secondary);

    // For production, the badge reports itself as not shown and is also hidden as a widget.
    EnvironmentBadge production(ServerEndpoint::production());
    EXPECT_FALSE(production.shown());
    EXPECT_TRUE(production.isHidden());
    EnvironmentBadge uat(ServerEndpoint::uat());
    EXPECT_EQ(uat.text(), "UAT");
    EnvironmentBadge local(ServerEndpoint::localDevelopment());
    EXPECT_EQ(local.text(), "DÉVELOPPEMENT LOCAL");
    // An address typed without a scheme is shown as its upper-cased host, without the port. The
    // tooltip is HTML, so it is read back through QTextDocument; there it names the full https
    // address with the port.
    EnvironmentBadge typed(ServerEndpoint::parse("support.example.org:8443"));
    EXPECT_EQ(typed.text(), "SUPPORT.EXAMPLE.ORG");
    QTextDocument tip;
    tip.setHtml(typed.toolTip());
    EXPECT_EQ(tip.toPlainText(), "Vous êtes connecté à https://support.example.org:8443, pas à la production.");
}

TEST(ProviderIdentityBadge, RelayTextsArePlainAndTheLogoOnlyWhenUsable) {
    ProviderIdentityBadge full(testing::provider(true));
    ASSERT_NE(full.logoLabel(), nullptr);
    // The 64×32 sample logo goes into a 40×40 label as a 40×20 pixmap, keeping its 2:1 aspect
    // ratio.
    EXPECT_EQ(full.logoLabel()->size(), QSize(40, 40));
    EXPECT_EQ(full.logoLabel()->accessibleName(), "Logo déclaré de Atelier <b>Informatique</b> & Fils");
    EXPECT_EQ(full.logoLabel()->pixmap().deviceIndependentSize(), QSizeF(40, 20));  // aspect kept
    // The provider's markup and ampersand appear unchanged, and the label is plain text. The
    // contact line joins email and URL with " · ".
    EXPECT_EQ(full.nameLabel()->text(), "Prestataire déclaré : Atelier <b>Informatique</b> & Fils");
    EXPECT_EQ(full.nameLabel()->textFormat(), Qt::PlainText);
    ASSERT_NE(full.contactLabel(), nullptr);
    EXPECT_EQ(full.contactLabel()->text(), "aide@atelier.example · https://atelier.example/support");
    EXPECT_EQ(full.contactLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(full.publisherLabel()->text(),
              "Éditeur : Ostrel · Cette identité ne remplace pas la vérification de sécurité.");

    // Without a logo or contact fields, those labels are not created at all (nullptr).
    ProviderIdentityBadge bare(testing::provider(false, false));
    EXPECT_EQ(bare.logoLabel(), nullptr);
    EXPECT_EQ(bare.contactLabel(), nullptr);

    // Bytes that pass the relay record's check but are no image.
    auto broken = testing::provider(false);
    Bytes fake{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1,
               8, 2, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 2, 'I', 'D', 'A', 'T', 9, 9, 1, 2, 3, 4, 0, 0, 0, 0, 'I', 'E',
               'N', 'D', 1, 2, 3, 4};
    broken.logoBase64 = Base64::encode(fake);
    // The record's check must accept the bytes first, so the missing logo label below comes from
    // the badge failing to decode them, not from that check.
    ASSERT_TRUE(broken.logoPNG());
    ProviderIdentityBadge noImage(broken);
    EXPECT_EQ(noImage.logoLabel(), nullptr);
}

}  // namespace
}  // namespace aidra::ui
