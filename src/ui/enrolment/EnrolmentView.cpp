#include "ui/enrolment/EnrolmentView.hpp"

#include <QClipboard>
#include <QFontMetrics>
#include <QScrollBar>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/SymbolLabel.hpp"
#include "ui/common/Symbols.hpp"
#include "ui/enrolment/EnrolmentQRCode.hpp"
#include "ui/enrolment/EnrolmentTexts.hpp"

namespace aidra::ui {
namespace {

using Case = EnrolmentStep::Case;
using Severity = ViewerEnding::Severity;

QLabel* wrapped(const QString& text, QWidget* parent, TextStyle style = TextStyle::body) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(textFont(style));
    return label;
}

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
    layout->addWidget(busyIndicator(row), 0, Qt::AlignVCenter);
    auto* label = secondary ? secondaryLabel(text, row, TextStyle::body) : wrapped(text, row);
    label->setObjectName(QStringLiteral("progressText"));
    layout->addWidget(label, 1);
    return row;
}

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

EnrolmentView::EnrolmentView(std::shared_ptr<EnrolmentController> controller, std::shared_ptr<WorkspaceModel> model,
                             QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), model_(std::move(model)), scroll_(new QScrollArea(this)),
      footer_(new QWidget(this)) {
    setObjectName(QStringLiteral("enrolmentView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolLabel(Symbol::plusRectangleOnRectangle, qs(aidra::tr("Rattacher un poste")),
                                      StatusColour::primary, textFont(TextStyle::title3, QFont::DemiBold), this));
    header->addStretch(1);
    header->addWidget(new EnvironmentBadge(model_->endpoint(), this), 0, Qt::AlignVCenter);
    layout->addLayout(header);

    if (const auto& name = controller_->workspaceName()) {
        auto* client = plainLabel(qs(aidra::tr("Client : {0}", {*name})), this);
        client->setObjectName(QStringLiteral("workspaceLine"));
        client->setFont(textFont(TextStyle::headline));
        layout->addWidget(client);
    }

    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll_, 1);

    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(footer_);

    controller_->setObserver([this] { scheduleRender(); });
    observation_ = model_->observe([this] { scheduleRender(); });
    render();
}

EnrolmentView::~EnrolmentView() {
    disappeared();
    controller_->setObserver({});
}

void EnrolmentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (opened_) return;
    opened_ = true;
    controller_->open();
}

void EnrolmentView::disappeared() {
    if (gone_) return;
    gone_ = true;
    if (!controller_->isFinished()) controller_->cancel();
}

void EnrolmentView::escapePressed() {
    switch (controller_->step().kind()) {
        case Case::idle:
        case Case::opening:
        case Case::waitingForClient: cancelAndClose(); return;
        case Case::failed: emit closeRequested(); return;
        default: return;  // no shortcut while joining, comparing, awaiting the key and when finished
    }
}

void EnrolmentView::cancelAndClose() {
    if (closing_) return;
    closing_ = true;
    scheduleRender();
    controller_->cancel([view = QPointer<EnrolmentView>(this)] {
        if (view) emit view->closeRequested();
    });
}

void EnrolmentView::restart() {
    controller_->reset();
    controller_->open();
}

void EnrolmentView::copyLink(const std::string& link) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = qs(link);
    clipboard->clear();
    clipboard->setText(text);
    linkCopied_ = clipboard->text() == text;
    scheduleRender();
}

EnrolmentView::Shown EnrolmentView::current() const {
    Shown shown{controller_->step(), controller_->fingerprint(), controller_->joinError(), controller_->keyAnnounced(),
                linkCopied_, std::nullopt, closing_};
    if (const auto& outcome = shown.step.outcome(); outcome && outcome->hostID) {
        const auto hosts = model_->hosts();
        const auto host = std::find_if(hosts.begin(), hosts.end(),
                                       [&](const HostSummary& h) { return h.id == *outcome->hostID; });
        if (host != hosts.end()) shown.hostName = host->name;
    }
    return shown;
}

void EnrolmentView::scheduleRender() {
    if (renderScheduled_) return;
    renderScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        renderScheduled_ = false;
        render();
    });
}

// Runs from the event loop (or the constructor), never inside a button's own signal: the
// widgets it replaces can be deleted at once.
void EnrolmentView::render() {
    Shown shown = current();
    if (shown_ == shown) return;
    content_ = buildContent(shown);
    scroll_->setWidget(content_);
    fitWidth();
    buildFooter(shown);
    shown_ = std::move(shown);
}

// The four words at their full size can be wider than the sheet's ideal width: the sheet
// then grows, up to its largest width, and beyond it the content scrolls sideways rather
// than being cut.
void EnrolmentView::fitWidth() {
    QWidget* sheet = window();
    if (sheet == this) return;
    const QMargins margins = layout()->contentsMargins();
    const int needed = content_->minimumSizeHint().width() + margins.left() + margins.right() +
                       scroll_->verticalScrollBar()->sizeHint().width() + 2 * scroll_->frameWidth();
    if (sheet->width() < needed) sheet->resize(std::min(needed, sheet->maximumWidth()), sheet->height());
}

QWidget* EnrolmentView::buildContent(const Shown& shown) {
    const EnrolmentStep& step = shown.step;
    switch (step.kind()) {
        case Case::idle:
        case Case::opening: {
            auto* content = new QWidget;
            auto* layout = column(content, 0);
            layout->addWidget(progressRow(qs(aidra::tr("Ouverture d’un rattachement…")), 10, false, content));
            layout->addStretch(1);
            return content;
        }
        case Case::waitingForClient:
        case Case::joining: return codePanel(*step.ticket(), shown);
        case Case::comparing: return comparisonPanel(shown);
        case Case::awaitingKey: return awaitingKeyPanel(shown);
        case Case::finished: return finishedPanel(*step.outcome(), shown.hostName);
        case Case::failed: {
            auto* content = new QWidget;
            auto* layout = column(content, 0);
            auto* banner = new Banner(Severity::warning, qs(step.failure()), std::nullopt, content);
            banner->setObjectName(QStringLiteral("failureBanner"));
            layout->addWidget(banner);
            layout->addStretch(1);
            return content;
        }
    }
    return new QWidget;
}

QWidget* EnrolmentView::codePanel(const EnrolmentTicket& ticket, const Shown& shown) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("codePanel"));
    auto* layout = column(panel, 14);
    layout->addWidget(wrapped(qs(aidra::tr("1. Demandez au client de lancer Ostrel Aidra sur son Mac, puis de choisir « Rattacher "
                                    "ce Mac » et d’y saisir ce code. Il y choisit aussi le nom sous lequel son Mac "
                                    "apparaîtra ici, et s’il autorise un accès sans son accord.")),
                          panel));

    auto* code = plainLabel(qs(codeDisplay(ticket.code)), panel);
    code->setObjectName(QStringLiteral("codeLabel"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSizeF(textFont(TextStyle::body).pointSizeF() * 44.0 / 13.0);
    codeFont.setBold(true);
    code->setFont(codeFont);
    code->setAlignment(Qt::AlignCenter);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setAccessibleName(qs(codeAccessibleName(ticket.code)));
    layout->addWidget(code);

    auto* validity = secondaryLabel(qs(validityText(ticket)), panel, TextStyle::callout);
    validity->setObjectName(QStringLiteral("validityLabel"));
    layout->addWidget(validity);

    if (const auto link = controller_->enrolmentLink(ticket.code)) layout->addWidget(linkBlock(*link, shown.linkCopied));

    layout->addWidget(wrapped(qs(aidra::tr("2. Quand il l’a saisi, rejoignez le rattachement : vous comparerez alors quatre mots "
                                    "à voix haute.")),
                              panel));
    if (shown.joinError) {
        auto* banner = new Banner(Severity::warning, qs(*shown.joinError), std::nullopt, panel);
        banner->setObjectName(QStringLiteral("joinErrorBanner"));
        layout->addWidget(banner);
    }
    layout->addStretch(1);
    return panel;
}

QWidget* EnrolmentView::linkBlock(const std::string& link, bool copied) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("linkBlock"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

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
        const qreal ratio = devicePixelRatioF();
        const int side = static_cast<int>(128 * ratio);
        QPixmap pixmap = QPixmap::fromImage(qr.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        pixmap.setDevicePixelRatio(ratio);
        image->setPixmap(pixmap);
        image->setFixedSize(128, 128);
        frameLayout->addWidget(image);
        frame->setAccessibleName(qs(aidra::tr("QR du lien temporaire de rattachement")));
        frame->setFixedSize(frame->sizeHint());
        row->addWidget(frame, 0, Qt::AlignTop);
    }

    auto* text = new QWidget(block);
    auto* layout = column(text, 8);
    layout->addWidget(wrapped(qs(aidra::tr("Ou transmettez le lien temporaire au client.")), text, TextStyle::headline));
    auto* copy = sheetButton(qs(copied ? aidra::tr("Lien copié") : aidra::tr("Copier le lien")), text);
    copy->setObjectName(QStringLiteral("copyLinkButton"));
    connect(copy, &QPushButton::clicked, this, [this, link] { copyLink(link); });
    layout->addWidget(copy, 0, Qt::AlignLeft);
    layout->addWidget(secondaryLabel(qs(aidra::tr("Même échéance et usage unique que le code. Le lien préremplit le formulaire ; "
                                           "il n’active aucun accès sans accord.")),
                                     text, TextStyle::caption));
    layout->addStretch(1);
    row->addWidget(text, 1);
    return block;
}

QWidget* EnrolmentView::comparisonPanel(const Shown& shown) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("comparisonPanel"));
    auto* layout = column(panel, 14);
    layout->addWidget(wrapped(qs(aidra::tr("Lisez ces quatre mots au client, dans l’ordre, et demandez-lui s’ils sont IDENTIQUES "
                                    "à ceux de sa fenêtre Ostrel Aidra.")),
                              panel));
    layout->addWidget(new FingerprintBlock(shown.words, false, panel));
    if (shown.keyAnnounced) {
        auto* key = new QWidget(panel);
        key->setObjectName(QStringLiteral("keyAnnounced"));
        auto* row = new QHBoxLayout(key);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(5);
        auto* text = secondaryLabel(qs(aidra::tr("Le poste a transmis sa clé d’identité. Elle ne sera épinglée qu’après "
                                                 "votre réponse ci-dessous.")),
                                    key, TextStyle::callout);
        text->setObjectName(QStringLiteral("keyAnnouncedText"));
        auto* icon = new QLabel(key);
        icon->setPixmap(symbolPixmap(Symbol::keyFill, statusColour(StatusColour::secondary, palette()),
                                     QFontMetrics(text->font()).height(), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addWidget(key);
    } else {
        layout->addWidget(progressRow(qs(aidra::tr("Le client compare, puis confirme sur son Mac…")), 8, true, panel));
    }
    layout->addWidget(secondaryLabel(qs(aidra::tr("Si un seul mot diffère, dites-lui de refuser : la liaison est interceptée. "
                                           "Répondez ensuite « Les mots diffèrent » : rien ne sera épinglé.")),
                                     panel, TextStyle::callout));

    auto* differ = sheetButton(qs(aidra::tr("Les mots diffèrent — tout arrêter")), panel);
    differ->setObjectName(QStringLiteral("wordsDifferButton"));
    setTextColour(differ, StatusColour::red);
    differ->setIcon(symbolIcon(Symbol::xmarkOctagon, statusColour(StatusColour::red, differ->palette())));
    connect(differ, &QPushButton::clicked, this, [this] { controller_->reportWordsDiffer(); });
    auto* match = sheetButton(qs(aidra::tr("Le client confirme : mots identiques")), panel);
    match->setObjectName(QStringLiteral("wordsMatchButton"));
    QPalette p = match->palette();
    p.setColor(QPalette::Button, p.color(QPalette::Highlight));
    p.setColor(QPalette::ButtonText, p.color(QPalette::HighlightedText));
    match->setPalette(p);
    match->setIcon(symbolIcon(Symbol::checkmarkShield, p.color(QPalette::HighlightedText)));
    connect(match, &QPushButton::clicked, this, [this] { controller_->confirmWordsMatch(); });
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(differ, 0, Qt::AlignLeft);
    buttons->addWidget(match, 0, Qt::AlignLeft);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return panel;
}

QWidget* EnrolmentView::awaitingKeyPanel(const Shown& shown) {
    auto* panel = new QWidget;
    auto* layout = column(panel, 12);
    layout->addWidget(new FingerprintBlock(shown.words, true, panel), 0, Qt::AlignLeft);
    layout->addWidget(progressRow(qs(aidra::tr("Confirmation notée — en attente de la clé du poste, qui la transmet dès que le "
                                        "client a confirmé de son côté.")),
                                  8, false, panel));
    layout->addStretch(1);
    return panel;
}

QWidget* EnrolmentView::finishedPanel(const EnrolmentOutcome& outcome, const std::optional<std::string>& hostName) {
    auto* panel = new QWidget;
    auto* layout = column(panel, 0);
    std::optional<QString> detail;
    if (hostName) detail = qs(aidra::tr("Poste : « {0} ».", {*hostName}));
    auto* banner = new Banner(outcome.severity, qs(outcome.message), detail, panel);
    banner->setObjectName(QStringLiteral("outcomeBanner"));
    layout->addWidget(banner);
    layout->addStretch(1);
    return panel;
}

QPushButton* EnrolmentView::footerButton(const QString& text) {
    auto* button = sheetButton(text, footer_);
    footer_->layout()->addWidget(button);
    footerButtons_.push_back(button);
    return button;
}

void EnrolmentView::buildFooter(const Shown& shown) {
    footerButtons_.clear();
    auto* layout = footer_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    static_cast<QHBoxLayout*>(layout)->addStretch(1);

    const auto cancel = [this](const QString& text, const char* name) {
        auto* button = footerButton(text);
        button->setObjectName(QLatin1String(name));
        connect(button, &QPushButton::clicked, this, &EnrolmentView::cancelAndClose);
        return button;
    };
    const auto close = [this] {
        auto* button = footerButton(qs(aidra::tr("Fermer")));
        button->setObjectName(QStringLiteral("closeButton"));
        connect(button, &QPushButton::clicked, this, &EnrolmentView::closeRequested);
        return button;
    };
    switch (shown.step.kind()) {
        case Case::idle:
        case Case::opening: cancel(qs(aidra::tr("Annuler")), "cancelButton"); break;
        case Case::waitingForClient: {
            cancel(qs(aidra::tr("Annuler")), "cancelButton");
            auto* join = footerButton(qs(aidra::tr("Le client a saisi le code")));
            join->setObjectName(QStringLiteral("joinButton"));
            join->setDefault(true);
            connect(join, &QPushButton::clicked, this, [this] { controller_->join(); });
            break;
        }
        case Case::joining:
            cancel(qs(aidra::tr("Annuler")), "cancelButton");
            layout->addWidget(busyIndicator(footer_));
            break;
        case Case::comparing:
        case Case::awaitingKey: cancel(qs(aidra::tr("Annuler le rattachement")), "cancelEnrolmentButton"); break;
        case Case::finished: {
            const Severity severity = shown.step.outcome()->severity;
            if (severity == Severity::info || severity == Severity::warning) {
                auto* again = footerButton(qs(aidra::tr("Recommencer")));
                again->setObjectName(QStringLiteral("restartButton"));
                connect(again, &QPushButton::clicked, this, &EnrolmentView::restart);
            }
            close()->setDefault(true);
            break;
        }
        case Case::failed: {
            close();
            auto* retry = footerButton(qs(aidra::tr("Réessayer")));
            retry->setObjectName(QStringLiteral("retryButton"));
            retry->setDefault(true);
            connect(retry, &QPushButton::clicked, this, &EnrolmentView::restart);
            break;
        }
    }
    // While "Annuler" waits for the enrolment to be withdrawn, nothing else can be pressed.
    if (shown.closing)
        for (auto* button : footerButtons_) button->setEnabled(false);
}

}  // namespace aidra::ui
