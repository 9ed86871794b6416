/*
 * Builds a coloured message box: a symbol at the top left, then a column with a wrapped text and
 * an optional wrapped detail. The severity picks the symbol, colour and background opacity through
 * severityLook. render() redraws the symbol pixmap and the detail's colour; it runs at
 * construction and again on each palette change, so both follow a theme switch. paintEvent fills
 * the rounded background before the frame draws.
 */
#include "ui/common/Banner.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

Banner::Banner(ViewerEnding::Severity severity, const QString& text, const std::optional<QString>& detail,
               QWidget* parent)
    : QFrame(parent), severity_(severity), symbol_(new QLabel(this)), text_(plainLabel(text, this)) {
    setObjectName(QStringLiteral("banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    text_->setObjectName(QStringLiteral("bannerText"));
    text_->setWordWrap(true);
    text_->setFont(textFont(TextStyle::body));
    column->addWidget(text_);
    if (detail) {
        detail_ = plainLabel(*detail, this);
        detail_->setObjectName(QStringLiteral("bannerDetail"));
        detail_->setWordWrap(true);
        detail_->setFont(textFont(TextStyle::callout));
        column->addWidget(detail_);
    }
    column->addStretch(1);  // any extra height goes below the texts
    row->addLayout(column, 1);
    // With the Minimum vertical policy the banner may grow taller but is never squeezed below its
    // hint, so wrapped lines are not cut off.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Text and detail are joined with a newline, so a screen reader gets both from one name.
    setAccessibleName(detail ? text + QLatin1Char('\n') + *detail : text);
    render();
}

void Banner::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) render();
}

void Banner::render() {
    const auto look = severityLook(severity_, palette());
    // The symbol is as tall as a title3 line, and its pixmap is made at the device pixel ratio so
    // it stays sharp on high-density screens.
    const int side = QFontMetrics(textFont(TextStyle::title3)).height();
    symbol_->setPixmap(symbolPixmap(look.symbol, look.colour, side, devicePixelRatioF()));
    if (detail_) {
        QPalette p = detail_->palette();
        // The colour comes from the banner's palette, not the label's, so it follows the palette
        // that triggered the change.
        p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, palette()));
        detail_->setPalette(p);
    }
}

void Banner::paintEvent(QPaintEvent* event) {
    const auto look = severityLook(severity_, palette());
    // For a warning the background is orange at 0.14 opacity; it is painted before
    // QFrame::paintEvent so the frame's own drawing lands on top.
    fillRounded(*this, 10, withOpacity(look.colour, look.backgroundOpacity));
    QFrame::paintEvent(event);
}

}  // namespace aidra::ui
