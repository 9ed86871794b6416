/*
 * Builds the chat dialog once and redraws its changing parts in render(). The controller's
 * observer reaches render() through a RenderScheduler; field edits and send results call it
 * directly. The list column holds one row per chat line, followed by a final stretch. Rows are
 * rebuilt only when the controller's lines differ from the copy last shown. send() hands the
 * field's text to the controller and blocks further sends until its callback arrives, which may
 * come after the sheet is gone.
 */
#include "ui/session/CollaborationSheet.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "core/text/RelayText.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/WindowMinimum.hpp"
#include "ui/session/SessionTexts.hpp"

namespace aidra::ui {

namespace {

// A chat line on a faint rounded background.
class ChatRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // A 6-point rounded fill of the secondary colour at 8% opacity, under the row's labels.
        fillRounded(*this, 6, withOpacity(statusColour(StatusColour::secondary, palette()), 0.08));
    }
};

QLabel* calloutSecondary(const std::string& text, QWidget* parent) {
    return wrappedText(text, parent, TextStyle::callout, StatusColour::secondary);
}

// A whitespace-only draft counts as blank and keeps the button disabled, though Return still
// submits it.
bool blank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

CollaborationSheet::CollaborationSheet(std::shared_ptr<SessionController> controller, QWidget* parent)
    : QDialog(parent), controller_(std::move(controller)) {
    setObjectName(QStringLiteral("collaborationSheet"));
    setWindowTitle(qs(aidra::tr("Messages de séance")));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    QLabel* title = plainLabel(qs(aidra::tr("Messages de séance")), this);
    title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    stack->addWidget(title);
    stack->addWidget(calloutSecondary(
        aidra::tr("Chiffrés entre les deux appareils, sans sauvegarde automatique. L’historique disparaît à la fin du "
                  "partage. « Reçu » indique l’appareil, pas la lecture humaine."),
        this));

    auto* scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setObjectName(QStringLiteral("chatList"));
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumHeight(180);
    scroll->setMaximumHeight(350);
    list_ = new QWidget(scroll);
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(10);
    // The trailing stretch keeps a few rows at the top of the viewport; render inserts rows before
    // it.
    listColumn_->addStretch(1);
    scroll->setWidget(list_);
    stack->addWidget(scroll);
    // The list follows the conversation: a new line that makes it longer scrolls it to the
    // newest, unless the technician has scrolled away from the bottom to read.
    QScrollBar* bar = scroll->verticalScrollBar();
    // At the bottom the value equals the maximum; scrolling up even one step stops the following.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { followsNewest_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        // New rows grow the range; while following, the view jumps to the new end, e.g. maximum
        // 400 becoming 520 sets the value to 520.
        if (followsNewest_) bar->setValue(maximum);
    });

    auto* entry = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("chatField"));
    field_->setPlaceholderText(qs(aidra::tr("Message (4 Kio UTF-8 au plus)")));
    connect(field_, &QLineEdit::returnPressed, this, &CollaborationSheet::send);
    // Each edit re-renders, so the send button's enabled state tracks whether the draft is blank.
    connect(field_, &QLineEdit::textChanged, this, &CollaborationSheet::render);
    entry->addWidget(field_, 1);
    send_ = sheetButton(qs(aidra::tr("Envoyer")), this);
    send_->setObjectName(QStringLiteral("chatSend"));
    connect(send_, &QPushButton::clicked, this, &CollaborationSheet::send);
    entry->addWidget(send_);
    stack->addLayout(entry);

    notice_ = calloutSecondary({}, this);
    notice_->setObjectName(QStringLiteral("collaborationNotice"));
    stack->addWidget(notice_);
    unavailable_ = plainLabel(
        qs(aidra::tr("Fonction indisponible : deux versions compatibles et un partage actif sont nécessaires.")), this);
    unavailable_->setObjectName(QStringLiteral("collaborationUnavailable"));
    unavailable_->setWordWrap(true);
    unavailable_->setFont(textFont(TextStyle::callout));
    stack->addWidget(unavailable_);

    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    close_ = sheetButton(qs(aidra::tr("Fermer")), this);
    close_->setObjectName(QStringLiteral("chatClose"));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);  // Escape does the same
    closing->addWidget(close_);
    stack->addLayout(closing);

    // The observer schedules rather than renders, so several controller changes in one event-loop
    // turn cost one render; the direct render fills the sheet now.
    observer_ = controller_->observe([this] { renderSoon_->schedule(); });
    render();
    // At least 480 wide, and as tall as its wrapped texts are at its width; 560 wide at first.
    new WindowMinimum(*this, QSize(480, 0));
    // The first height is what the wrapped texts need at 560 wide, or the size hint when the
    // layout has no height-for-width.
    resize(560, hasHeightForWidth() ? heightForWidth(560) : sizeHint().height());
}

// Removed in the destructor body, before Qt deletes the child scheduler the observer calls.
CollaborationSheet::~CollaborationSheet() { controller_->unobserve(observer_); }

void CollaborationSheet::send() {
    if (sending_) return;
    const QString text = field_->text();
    // Set before rendering, so the button is disabled while the send is under way.
    sending_ = true;
    render();
    // The sent text is captured so the callback can tell whether the draft changed; the QPointer
    // turns a callback after the sheet's deletion into nothing.
    controller_->sendChat(text.toStdString(), [sheet = QPointer<CollaborationSheet>(this), text](bool sent) {
        if (!sheet) return;
        // A draft edited meanwhile stays as it is.
        if (sent && sheet->field_->text() == text) sheet->field_->clear();
        sheet->sending_ = false;
        sheet->render();
    });
}

std::vector<QWidget*> CollaborationSheet::rows() const {
    std::vector<QWidget*> out;
    // Only widget items count, so the trailing stretch is skipped.
    for (int i = 0; i < listColumn_->count(); ++i)
        if (QWidget* w = listColumn_->itemAt(i)->widget()) out.push_back(w);
    return out;
}

QWidget* CollaborationSheet::makeRow(const ChatLine& line) {
    auto* row = new ChatRow(list_);
    row->setObjectName(QStringLiteral("chatRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    QLabel* author = plainLabel(qs(line.outgoing ? aidra::tr("Vous") : aidra::tr("Personne assistée")), row);
    author->setObjectName(QStringLiteral("chatAuthor"));
    author->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    column->addWidget(author);
    // Both ways: the host's lines are outside text, and the technician's own line comes
    // back as the session sent it.
    QLabel* text = plainLabel(qs(RelayText::withoutBidiControls(line.text)), row);
    text->setObjectName(QStringLiteral("chatText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    if (line.outgoing) {
        // The optional acceptance gives three states: empty is unconfirmed, true is received by
        // the device, and false is refused or not sent.
        const std::string state = !line.accepted ? aidra::tr("Réception non confirmée")
                                  : *line.accepted ? aidra::tr("Reçu par l’appareil")
                                                   : aidra::tr("Refusé ou non transmis");
        QLabel* delivery = plainLabel(qs(state), row);
        delivery->setObjectName(QStringLiteral("chatDelivery"));
        delivery->setFont(textFont(TextStyle::caption));
        setTextColour(delivery, StatusColour::secondary);
        column->addWidget(delivery);
    }
    return row;
}

void CollaborationSheet::render() {
    const SessionController& c = *controller_;
    // Comparing the whole line list lets renders from keystrokes or send state leave the rows
    // untouched.
    if (c.chatLines() != shownLines_) {
        shownLines_ = c.chatLines();
        while (listColumn_->count() > 1) {  // the stretch stays last
            QLayoutItem* item = listColumn_->takeAt(0);
            if (QWidget* w = item->widget()) {
                // Hidden at once because deleteLater waits for the event loop, and the old row
                // would otherwise still show.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        for (std::size_t i = 0; i < shownLines_.size(); ++i)
            listColumn_->insertWidget(static_cast<int>(i), makeRow(shownLines_[i]));
    }
    // Sending needs a live session, the collaboration feature and a non-blank draft, and no send
    // may be under way.
    send_->setEnabled(!sending_ && c.isLive() && c.collaborationAvailable() && !blank(field_->text()));
    setPlainText(notice_, c.collaborationNotice() ? qs(*c.collaborationNotice()) : QString());
    notice_->setVisible(c.collaborationNotice().has_value());
    unavailable_->setVisible(!c.collaborationAvailable());
}

}  // namespace aidra::ui
