/*
 * Builds a row of an icon label and a plain text label in one status colour. It redraws both
 * whenever the palette or style changes, because the secondary and accent colours are read from
 * the palette.
 */
#include "ui/common/SymbolLabel.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>

#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

SymbolLabel::SymbolLabel(Symbol symbol, const QString& text, StatusColour colour, const QFont& font, QWidget* parent)
    : QWidget(parent), symbol_(symbol), colour_(colour), icon_(new QLabel(this)), text_(plainLabel(text, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    text_->setFont(font);
    // The icon carries no name of its own; the widget as a whole takes the text as its accessible
    // name.
    icon_->setAccessibleName(QString());
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    setAccessibleName(text);
    render();
}

void SymbolLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) render();
}

void SymbolLabel::render() {
    const QColor colour = statusColour(colour_, palette());
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, colour);
    text_->setPalette(p);
    // The icon's side is one line of the text font's height, and it is drawn at the widget's
    // device pixel ratio so it stays sharp on high-density screens.
    const int side = QFontMetrics(text_->font()).height();
    icon_->setPixmap(symbolPixmap(symbol_, colour, side, devicePixelRatioF()));
}

}  // namespace aidra::ui
