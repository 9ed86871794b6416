#pragma once
// The look that the console's status components share: the named text styles, the status
// colours, and the symbol, colour and background of each severity.
//
//   label->setFont(aidra::ui::textFont(aidra::ui::TextStyle::callout));
//   auto look = aidra::ui::severityLook(ViewerEnding::Severity::alarm, palette());
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include "console/viewer/ViewerEnding.hpp"
#include "ui/common/Symbols.hpp"

namespace aidra::ui {

// Named text styles, each a size relative to the application's font (its body size).
enum class TextStyle { title2, title3, headline, body, callout, subheadline, caption };
QFont textFont(TextStyle style, QFont::Weight weight = QFont::Normal);

// Fixed colours, the same in every theme; secondary and accent follow the palette.
enum class StatusColour { primary, secondary, accent, orange, red, green };
QColor statusColour(StatusColour colour, const QPalette& palette);

struct SeverityLook {
    Symbol symbol;
    QColor colour;
    qreal backgroundOpacity;
};
// info "info.circle" secondary 0.08, warning "exclamationmark.triangle" orange,
// alarm "exclamationmark.octagon.fill" red, success "checkmark.seal.fill" green, each 0.14.
SeverityLook severityLook(ViewerEnding::Severity severity, const QPalette& palette);

// `colour` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor colour, qreal opacity);
// The widget's whole rectangle with rounded corners, and that shape filled (antialiased):
// the backgrounds of banners, chips, rows and pictures.
QPainterPath roundedShape(const QWidget& widget, qreal radius);
void fillRounded(QWidget& widget, qreal radius, const QColor& colour);

// Draws the widget's text (a label's, a check box's) in `colour`.
void setTextColour(QWidget* widget, const QColor& colour);
void setTextColour(QWidget* widget, StatusColour colour);

}  // namespace aidra::ui
