/*
 * Drives the enrolment sheet's contents from the controller's current step. Notifications from the
 * controller and from the workspace model only schedule a render; the render compares a Shown
 * snapshot with the last one and rebuilds the content and footer buttons only on a change. Footer
 * buttons call back into the controller, and closing is asked of the host dialog through
 * closeRequested. The controller is opened on the first show and cancelled at most once, from
 * disappeared or the destructor, unless it finished.
 */
#include "ui/enrolment/EnrolmentView.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/EnvironmentBadge.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/SymbolLabel.hpp"
#include "ui/enrolment/EnrolmentContent.hpp"
#include "ui/enrolment/EnrolmentSheet.hpp"

namespace aidra::ui {
namespace {

using Case = EnrolmentStep::Case;
using Severity = ViewerEnding::Severity;

}  // namespace

// Builds the fixed frame once: the header, an optional client line, the scroll area and an empty
// footer. The first render runs synchronously, so the view has content before it is first shown.
EnrolmentView::EnrolmentView(std::shared_ptr<EnrolmentController> controller, std::shared_ptr<WorkspaceModel> model,
                             QWidget* parent)
    : QWidget(parent),
      controller_(std::move(controller)),
      model_(std::move(model)),
      scroll_(new QScrollArea(this)),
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

    // The client line is added only when the controller has a workspace name, and later renders
    // never rebuild it.
    if (const auto& name = controller_->workspaceName()) {
        auto* client = plainLabel(qs(aidra::tr("Client : {0}", {*name})), this);
        client->setObjectName(QStringLiteral("workspaceLine"));
        client->setFont(textFont(TextStyle::headline));
        layout->addWidget(client);
    }

    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar is always on, so the width fitWidth reserves for it is always taken.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll_, 1);

    auto* footerLayout = new QHBoxLayout(footer_);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(footer_);

    // Both sources can fire several times in a row; scheduleRender folds them into a single
    // render.
    controller_->setObserver([this] { scheduleRender(); });
    observation_ = model_->observe([this] { scheduleRender(); });
    render();
}

// Cancels an unfinished enrolment even if the sheet never hid, then detaches the observer so the
// controller, shared through its shared_ptr, no longer calls into this view.
EnrolmentView::~EnrolmentView() {
    disappeared();
    controller_->setObserver({});
}

void EnrolmentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent runs on every show; open is called only on the first.
    if (opened_) return;
    opened_ = true;
    controller_->open();
}

void EnrolmentView::disappeared() {
    // gone_ makes this act once, although both the sheet's hide and the destructor call it.
    if (gone_) return;
    gone_ = true;
    if (!controller_->isFinished()) controller_->cancel();
}

void EnrolmentView::escapePressed() {
    switch (controller_->step().kind()) {
        case Case::idle:
        case Case::opening:
        case Case::waitingForClient: cancelAndClose(); return;
        // After a failure Escape closes straight away, without calling cancel first.
        case Case::failed: emit closeRequested(); return;
        default: return;  // no shortcut while joining, comparing, awaiting the key and when finished
    }
}

void EnrolmentView::cancelAndClose() {
    // A second press while the cancel is still running is ignored.
    if (closing_) return;
    closing_ = true;
    // closing_ is part of the snapshot, so the next render disables every footer button.
    scheduleRender();
    // The QPointer lets the completion check that the view still exists; if the view was destroyed
    // first, nothing is emitted.
    controller_->cancel([view = QPointer<EnrolmentView>(this)] {
        if (view) emit view->closeRequested();
    });
}

void EnrolmentView::restart() {
    // Used by both "Réessayer" and "Recommencer": the controller is reset before it is opened
    // again.
    controller_->reset();
    controller_->open();
}

void EnrolmentView::copyLink(const std::string& link) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = qs(link);
    // Clearing first means that text already on the clipboard cannot pass for a copy that failed.
    clipboard->clear();
    clipboard->setText(text);
    // The copy counts only if reading the clipboard back gives the same text.
    linkCopied_ = clipboard->text() == text;
    scheduleRender();
}

EnrolmentView::Shown EnrolmentView::current() const {
    Shown shown{controller_->step(),
                controller_->fingerprint(),
                controller_->joinError(),
                controller_->keyAnnounced(),
                linkCopied_,
                std::nullopt,
                closing_};
    // Only a finished outcome that carries a host id looks up the host's name in the model's
    // current host list. If the host is not listed yet, the name stays empty, and the model's next
    // change renders again with the name.
    if (const auto& outcome = shown.step.outcome(); outcome && outcome->hostID) {
        const auto hosts = model_->hosts();
        const auto host =
            std::find_if(hosts.begin(), hosts.end(), [&](const HostSummary& h) { return h.id == *outcome->hostID; });
        if (host != hosts.end()) shown.hostName = host->name;
    }
    return shown;
}

void EnrolmentView::scheduleRender() {
    // Any number of notifications before the event loop runs again give a single render.
    if (renderScheduled_) return;
    renderScheduled_ = true;
    // The timer's context object is this view, so the callback is dropped if the view is deleted
    // first.
    QTimer::singleShot(0, this, [this] {
        renderScheduled_ = false;
        render();
    });
}

// Runs from the event loop (or the constructor), never inside a button's own signal: the
// widgets it replaces can be deleted at once.
void EnrolmentView::render() {
    Shown shown = current();
    // With an unchanged snapshot no widget is rebuilt, so focus and scroll position are kept.
    if (shown_ == shown) return;
    content_ = buildContent(shown);
    // QScrollArea::setWidget deletes the previous content widget.
    scroll_->setWidget(content_);
    fitWidth();
    buildFooter(shown);
    shown_ = std::move(shown);
}

// The four words at their full size can be wider than the sheet's ideal width, even than
// its largest: the sheet is never narrower than its content while it shows it, so that the
// words are read whole and never scrolled sideways.
void EnrolmentView::fitWidth() {
    QWidget* sheet = window();
    // A view with no parent window has no sheet to size.
    if (sheet == this) return;
    const QMargins margins = layout()->contentsMargins();
    // The content's minimum width plus the 24 + 24 side margins, the vertical bar's width and the
    // frame on both sides, which is 0 with NoFrame. For example, 600 of content and a 15-pixel bar
    // give 663.
    const int needed = content_->minimumSizeHint().width() + margins.left() + margins.right() +
                       scroll_->verticalScrollBar()->sizeHint().width() + 2 * scroll_->frameWidth();
    const int least = std::max(EnrolmentSheet::leastWidth, needed);
    // The maximum stays at 680 unless the content needs more, in which case it equals the minimum:
    // a need of 700 fixes the sheet at 700 wide.
    sheet->setMaximumWidth(std::max(EnrolmentSheet::largestWidth, least));
    sheet->setMinimumWidth(least);
}

QWidget* EnrolmentView::buildContent(const Shown& shown) {
    const EnrolmentStep& step = shown.step;
    switch (step.kind()) {
        case Case::idle:
        case Case::opening: return enrolmentContent::opening();
        case Case::waitingForClient:
        case Case::joining: {
            // Both of these steps are read as carrying a ticket.
            const EnrolmentTicket& ticket = *step.ticket();
            const auto link = controller_->enrolmentLink(ticket.code);
            return enrolmentContent::codePanel(ticket, link, shown.linkCopied, shown.joinError,
                                               [this, link] { copyLink(link.value_or("")); });
        }
        case Case::comparing:
            return enrolmentContent::comparisonPanel(
                shown.words, shown.keyAnnounced, [this] { controller_->reportWordsDiffer(); },
                [this] { controller_->confirmWordsMatch(); });
        case Case::awaitingKey: return enrolmentContent::awaitingKeyPanel(shown.words);
        case Case::finished: return enrolmentContent::outcomePanel(*step.outcome(), shown.hostName);
        case Case::failed: return enrolmentContent::failurePanel(step.failure());
    }
    // Reached only if kind() returns a value outside the listed cases.
    return new QWidget;
}

QPushButton* EnrolmentView::footerButton(const QString& text) {
    auto* button = sheetButton(text, footer_);
    footer_->layout()->addWidget(button);
    footerButtons_.push_back(button);
    return button;
}

void EnrolmentView::buildFooter(const Shown& shown) {
    // The list is emptied before the widgets are deleted, so it never holds a deleted button.
    footerButtons_.clear();
    auto* layout = footer_->layout();
    // takeAt removes every item, the stretch and busy indicator included; for the stretch,
    // widget() is null and deleting null does nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The stretch is added first, so the buttons sit on the right, in the order they are added.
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
        // "Fermer" emits closeRequested directly, without calling cancel.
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
            // "Recommencer" is offered only for info and warning outcomes; any other severity gets
            // "Fermer" alone.
            if (severity == Severity::info || severity == Severity::warning) {
                auto* again = footerButton(qs(aidra::tr("Recommencer")));
                again->setObjectName(QStringLiteral("restartButton"));
                connect(again, &QPushButton::clicked, this, &EnrolmentView::restart);
            }
            close()->setDefault(true);
            break;
        }
        case Case::failed: {
            // "Fermer" sits to the left of "Réessayer", which is the default button.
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
