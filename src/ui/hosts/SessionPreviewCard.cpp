/*
 * Builds one session card as a button whose picture area is a stacked layout of a placeholder and,
 * once given, the live preview. setState and setPreview each store their input and call render().
 * render() recomputes every text and picks the shown page, so the card's look follows only the
 * last state and preview. paintEvent draws nothing but a focus frame; the picture and labels paint
 * themselves.
 */
#include "ui/hosts/SessionPreviewCard.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "console/hosts/SessionCardTexts.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {

namespace {

// The picture's black ground with rounded corners; the preview inside is clipped to it.
class Picture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { fillRounded(*this, 8, Qt::black); }
    // The mask is rebuilt on every resize so the rounded clip follows the widget's size.
    void resizeEvent(QResizeEvent*) override { setMask(QRegion(roundedShape(*this, 8).toFillPolygon().toPolygon())); }
};

}  // namespace

SessionPreviewCard::SessionPreviewCard(std::string sessionID, std::function<void()> open, QWidget* parent)
    : QAbstractButton(parent), id_(std::move(sessionID)), open_(std::move(open)) {
    setObjectName(QStringLiteral("sessionCard"));
    // Strong focus lets Tab reach the card, so it can be pressed with Space and shows the focus
    // frame.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    picture_ = new Picture(this);
    picture_->setFixedSize(width, pictureHeight);
    // The placeholder is added first, so it is the page shown until render chooses the preview.
    pictureStack_ = new QStackedLayout(picture_);
    placeholder_ = new QWidget(picture_);
    auto* centre = new QVBoxLayout(placeholder_);
    centre->setSpacing(4);
    centre->addStretch(1);
    const QColor faded = withOpacity(Qt::white, 0.8);
    auto* symbol = new QLabel(placeholder_);
    symbol->setPixmap(symbolPixmap(Symbol::display, faded, 24, devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    centre->addWidget(symbol);
    placeholderText_ = plainLabel(QString(), placeholder_);
    placeholderText_->setFont(textFont(TextStyle::caption));
    placeholderText_->setAlignment(Qt::AlignCenter);
    setTextColour(placeholderText_, faded);
    centre->addWidget(placeholderText_);
    centre->addStretch(1);
    pictureStack_->addWidget(placeholder_);
    column->addWidget(picture_);

    title_ = plainLabel(QString(), this);
    title_->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    column->addWidget(title_);
    phase_ = plainLabel(QString(), this);
    phase_->setFont(textFont(TextStyle::caption));
    setTextColour(phase_, statusColour(StatusColour::secondary, palette()));
    column->addWidget(phase_);

    // The card is the button: its parts only show.
    for (auto* part : {picture_, static_cast<QWidget*>(title_), static_cast<QWidget*>(phase_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (open_) open_();
    });
    // Renders the default state at once, so the labels are filled before any setState.
    render();
}

void SessionPreviewCard::setState(const SessionCardState& state) {
    state_ = state;
    render();
}

void SessionPreviewCard::setPreview(QWidget* preview) {
    // Setting the current preview again must not delete the very widget being set.
    if (preview_ == preview) return;
    if (preview_) {
        pictureStack_->removeWidget(preview_);
        // The card owns its preview, so a replaced one is destroyed.
        delete preview_;
    }
    preview_ = preview;
    if (preview_) {
        // Reparenting to the picture keeps the preview inside the rounded mask and destroys it
        // with the card.
        preview_->setParent(picture_);
        pictureStack_->addWidget(preview_);
    }
    render();
}

bool SessionPreviewCard::showsPreview() const { return preview_ && pictureStack_->currentWidget() == preview_; }

void SessionPreviewCard::render() {
    const QString title = qs(state_.title);
    // One line: a long title is cut with an ellipsis.
    title_->setText(title_->fontMetrics().elidedText(title, Qt::ElideRight, width));
    title_->setToolTip(plainToolTip(title));
    setPlainText(phase_, qs(SessionCardTexts::phaseLabel(state_.phase)));
    // When a placeholder text exists, the placeholder page shows it. When none exists, the preview
    // shows if there is one. Otherwise the placeholder shows the phase label instead.
    const auto placeholder = SessionCardTexts::placeholder(state_.phase, state_.firstFrameShown);
    setPlainText(placeholderText_, qs(placeholder.value_or(SessionCardTexts::phaseLabel(state_.phase))));
    pictureStack_->setCurrentWidget(!placeholder && preview_ ? preview_ : placeholder_);
    setAccessibleName(qs(SessionCardTexts::accessibleLabel(state_.title)));
}

void SessionPreviewCard::paintEvent(QPaintEvent*) {
    // Unfocused, the card paints nothing of its own.
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace aidra::ui
