/*
 * Builds each enrolment step's widget tree from plain values. Small helpers make wrapped and
 * secondary labels, zero-margin columns and progress rows. The exported functions stack these with
 * banners, the fingerprint block and buttons whose clicks call the given callbacks. Object names
 * mark the parts that can be found by name. Every top-level panel ends in a stretch, so its
 * content sits at the top of whatever height it is given.
 */
#include "ui/enrolment/EnrolmentContent.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/Symbols.hpp"
#include "ui/enrolment/EnrolmentQRCode.hpp"
#include "ui/enrolment/EnrolmentTexts.hpp"

namespace aidra::ui::enrolmentContent {
namespace {

using Severity = ViewerEnding::Severity;

// Plain text that wraps to the width it is given, in a named text style, body unless another is
// passed.
QLabel* wrapped(const QString& text, QWidget* parent, TextStyle style = TextStyle::body) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(textFont(style));
    return label;
}

// The same as wrapped, then coloured with the secondary status colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent, TextStyle style) {
    auto* label = wrapped(text, parent, style);
    setTextColour(label, StatusColour::secondary);
    return label;
}

// A small progress indicator beside a text.
QWidget* progressRow(const QString& text, int spacing, bool secondary, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The indicator is centred vertically against the label. The label takes stretch 1, so extra
    // width goes to the text rather than into the gap between them.
    layout->addWidget(busyIndicator(row), 0, Qt::AlignVCenter);
    auto* label = secondary ? secondaryLabel(text, row, TextStyle::body) : wrapped(text, row);
    label->setObjectName(QStringLiteral("progressText"));
    layout->addWidget(label, 1);
    return row;
}

// Zero margins, so nested columns add only the given spacing and never an extra frame of padding.
QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A single widget above the stretch that takes the rest of the height.
QWidget* alone(QWidget* widget) {
    auto* content = new QWidget;
    auto* layout = column(content, 0);
    // The widget may arrive without a parent, like failurePanel's banner or opening's row; either
    // way it is reparented to the new container.
    widget->setParent(content);
    layout->addWidget(widget);
    layout->addStretch(1);
    return content;
}

QWidget* linkBlock(const std::string& link, bool copied, std::function<void()> copyLink) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("linkBlock"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    // A null image leaves out the whole QR frame; the text column then fills the row.
    const QImage qr = enrolmentQRCode(link);
    if (!qr.isNull()) {
        // Sharp modules: stretched without interpolation, on a white border.
        auto* frame = new QFrame(block);
        frame->setObjectName(QStringLiteral("qrCode"));
        frame->setAutoFillBackground(true);
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, Qt::white);
        frame->setPalette(p);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(16, 16, 16, 16);
        auto* image = new QLabel(frame);
        // Device pixels come from the application's ratio, since the block is not yet on screen.
        // At a ratio of 2.0 the code is scaled to 256 pixels with FastTransformation, so each
        // module stays a hard-edged block, and the pixmap is then marked back to 128 logical
        // pixels.
        const qreal ratio = qApp->devicePixelRatio();
        const int side = static_cast<int>(128 * ratio);
        QPixmap pixmap = QPixmap::fromImage(qr.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        pixmap.setDevicePixelRatio(ratio);
        image->setPixmap(pixmap);
        image->setFixedSize(128, 128);
        frameLayout->addWidget(image);
        frame->setAccessibleName(qs(aidra::tr("QR du lien temporaire de rattachement")));
        // Fixed at its hint, 128 plus the 16-pixel margins on each side, so the row neither
        // squeezes nor stretches it.
        frame->setFixedSize(frame->sizeHint());
        row->addWidget(frame, 0, Qt::AlignTop);
    }

    auto* text = new QWidget(block);
    auto* layout = column(text, 8);
    layout->addWidget(
        wrapped(qs(aidra::tr("Ou transmettez le lien temporaire au client.")), text, TextStyle::headline));
    // The text is chosen once from the copied flag. Nothing here changes it on a click, so a new
    // flag needs a new block.
    auto* copy = sheetButton(qs(copied ? aidra::tr("Lien copié") : aidra::tr("Copier le lien")), text);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    // The button is the connection's context, so the callback is dropped together with the button.
    QObject::connect(copy, &QPushButton::clicked, copy, std::move(copyLink));
    layout->addWidget(copy, 0, Qt::AlignLeft);
    layout->addWidget(
        secondaryLabel(qs(aidra::tr("Même échéance et usage unique que le code. Le lien préremplit le formulaire ; "
                                    "il n’active aucun accès sans accord.")),
                       text, TextStyle::caption));
    layout->addStretch(1);
    row->addWidget(text, 1);
    return block;
}

}  // namespace

QWidget* opening() { return alone(progressRow(qs(aidra::tr("Ouverture d’un rattachement…")), 10, false, nullptr)); }

QWidget* codePanel(const EnrolmentTicket& ticket, const std::optional<std::string>& link, bool linkCopied,
                   const std::optional<std::string>& joinError, std::function<void()> copyLink) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("codePanel"));
    auto* layout = column(panel, 14);
    layout->addWidget(
        wrapped(qs(aidra::tr("1. Demandez au client de lancer Ostrel Aidra sur son Mac, puis de choisir « Rattacher "
                             "ce Mac » et d’y saisir ce code. Il y choisit aussi le nom sous lequel son Mac "
                             "apparaîtra ici, et s’il autorise un accès sans son accord.")),
                panel));

    // The shown text comes from codeDisplay and the accessible name from codeAccessibleName, so
    // what is shown and what assistive tools read can differ.
    auto* code = plainLabel(qs(codeDisplay(ticket.code)), panel);
    code->setObjectName(QStringLiteral("codeLabel"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Uses the fixed-width system font, scaled from the body size by 44/13: a 13-point body gives
    // 44 points, and a 10-point body about 33.8.
    codeFont.setPointSizeF(textFont(TextStyle::body).pointSizeF() * 44.0 / 13.0);
    codeFont.setBold(true);
    code->setFont(codeFont);
    code->setAlignment(Qt::AlignCenter);
    // Selectable by mouse and keyboard, so the code can be copied, but it is not editable.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setAccessibleName(qs(codeAccessibleName(ticket.code)));
    layout->addWidget(code);

    auto* validity = secondaryLabel(qs(validityText(ticket)), panel, TextStyle::callout);
    validity->setObjectName(QStringLiteral("validityLabel"));
    layout->addWidget(validity);

    // Without a link, copyLink is never moved anywhere and is dropped with the parameter.
    if (link) layout->addWidget(linkBlock(*link, linkCopied, std::move(copyLink)));

    layout->addWidget(
        wrapped(qs(aidra::tr("2. Quand il l’a saisi, rejoignez le rattachement : vous comparerez alors quatre mots "
                             "à voix haute.")),
                panel));
    // A join error shows as a warning banner below the second instruction, while the code stays
    // shown above it.
    if (joinError) {
        auto* banner = new Banner(Severity::warning, qs(*joinError), std::nullopt, panel);
        banner->setObjectName(QStringLiteral("joinErrorBanner"));
        layout->addWidget(banner);
    }
    layout->addStretch(1);
    return panel;
}

QWidget* comparisonPanel(const std::vector<std::string>& words, bool keyAnnounced, std::function<void()> wordsDiffer,
                         std::function<void()> wordsMatch) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("comparisonPanel"));
    auto* layout = column(panel, 14);
    layout->addWidget(
        wrapped(qs(aidra::tr("Lisez ces quatre mots au client, dans l’ordre, et demandez-lui s’ils sont IDENTIQUES "
                             "à ceux de sa fenêtre Ostrel Aidra.")),
                panel));
    layout->addWidget(new FingerprintBlock(words, false, panel));
    // Once the host's key is announced, a key icon and a note take the place of the waiting row;
    // before that, a secondary progress row stands there.
    if (keyAnnounced) {
        auto* key = new QWidget(panel);
        key->setObjectName(QStringLiteral("keyAnnounced"));
        auto* row = new QHBoxLayout(key);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* text =
            secondaryLabel(qs(aidra::tr("Le poste a transmis sa clé d’identité. Elle ne sera épinglée qu’après "
                                        "votre réponse ci-dessous.")),
                           key, TextStyle::callout);
        text->setObjectName(QStringLiteral("keyAnnouncedText"));
        auto* icon = new QLabel(key);
        // The icon's colour is read from the text label's palette after secondaryLabel has run.
        // Its side is one line of the label's font, drawn at the application's device pixel ratio.
        icon->setPixmap(symbolPixmap(Symbol::keyFill, text->palette().color(QPalette::WindowText),
                                     QFontMetrics(text->font()).height(), qApp->devicePixelRatio()));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addWidget(key);
    } else {
        layout->addWidget(progressRow(qs(aidra::tr("Le client compare, puis confirme sur son Mac…")), 8, true, panel));
    }
    layout->addWidget(
        secondaryLabel(qs(aidra::tr("Si un seul mot diffère, dites-lui de refuser : la liaison est interceptée. "
                                    "Répondez ensuite « Les mots diffèrent » : rien ne sera épinglé.")),
                       panel, TextStyle::callout));

    auto* differ = sheetButton(qs(aidra::tr("Les mots diffèrent — tout arrêter")), panel);
    differ->setObjectName(QStringLiteral("wordsDifferButton"));
    // The refusal button's text takes the red status colour through its own palette copy, and its
    // icon is drawn in the same red.
    QPalette red = differ->palette();
    red.setColor(QPalette::ButtonText, statusColour(StatusColour::red, red));
    differ->setPalette(red);
    differ->setIcon(symbolIcon(Symbol::xmarkOctagon, statusColour(StatusColour::red, differ->palette())));
    QObject::connect(differ, &QPushButton::clicked, differ, std::move(wordsDiffer));
    auto* match = sheetButton(qs(aidra::tr("Le client confirme : mots identiques")), panel);
    match->setObjectName(QStringLiteral("wordsMatchButton"));
    QPalette p = match->palette();
    // The confirming button takes the palette's highlight pair: Highlight as its background, and
    // HighlightedText for its text and icon.
    p.setColor(QPalette::Button, p.color(QPalette::Highlight));
    p.setColor(QPalette::ButtonText, p.color(QPalette::HighlightedText));
    match->setPalette(p);
    match->setIcon(symbolIcon(Symbol::checkmarkShield, p.color(QPalette::HighlightedText)));
    QObject::connect(match, &QPushButton::clicked, match, std::move(wordsMatch));
    // The two answers stack in their own column, refusal first, each left-aligned at its natural
    // width rather than stretched.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(differ, 0, Qt::AlignLeft);
    buttons->addWidget(match, 0, Qt::AlignLeft);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return panel;
}

QWidget* awaitingKeyPanel(const std::vector<std::string>& words) {
    auto* panel = new QWidget;
    auto* layout = column(panel, 12);
    // The true flag asks FingerprintBlock for its compact form, and left alignment keeps it at its
    // own width.
    layout->addWidget(new FingerprintBlock(words, true, panel), 0, Qt::AlignLeft);
    layout->addWidget(
        progressRow(qs(aidra::tr("Confirmation notée — en attente de la clé du poste, qui la transmet dès que le "
                                 "client a confirmé de son côté.")),
                    8, false, panel));
    layout->addStretch(1);
    return panel;
}

QWidget* outcomePanel(const EnrolmentOutcome& outcome, const std::optional<std::string>& hostName) {
    auto* panel = new QWidget;
    auto* layout = column(panel, 0);
    std::optional<QString> detail;
    // The detail line appears only once the host name is known; without it, the banner shows the
    // outcome's message alone.
    if (hostName) detail = qs(aidra::tr("Poste : « {0} ».", {*hostName}));
    auto* banner = new Banner(outcome.severity, qs(outcome.message), detail, panel);
    banner->setObjectName(QStringLiteral("outcomeBanner"));
    layout->addWidget(banner);
    layout->addStretch(1);
    return panel;
}

QWidget* failurePanel(const std::string& message) {
    // The banner is made without a parent; alone reparents it and adds the stretch below.
    auto* banner = new Banner(Severity::warning, qs(message), std::nullopt);
    banner->setObjectName(QStringLiteral("failureBanner"));
    return alone(banner);
}

}  // namespace aidra::ui::enrolmentContent
