/*
 * Shared styling. textFont scales the application font by each style's ratio to a 13-point body.
 * statusColour maps named colours to palette roles or fixed RGB values. severityLook bundles a
 * symbol, colour and background opacity per severity. The rest are small helpers for opacity, text
 * colour and rounded fills, which the badges use in their paint events.
 */
#include "ui/common/StatusStyle.hpp"

#include <QApplication>
#include <QPainter>

namespace aidra::ui {

QFont textFont(TextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
    // pointSizeF is not positive when the application font is sized in pixels; 10 points then
    // stands in as the body.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // The ratios of the platform's text styles to its 13-point body.
    qreal points = 13;
    switch (style) {
        case TextStyle::title2: points = 17; break;
        case TextStyle::title3: points = 15; break;
        case TextStyle::headline:
            points = 13;
            // A headline is body-sized and DemiBold when the caller asks for Normal; any other
            // weight asked for is kept.
            if (weight == QFont::Normal) weight = QFont::DemiBold;
            break;
        case TextStyle::body: points = 13; break;
        case TextStyle::callout: points = 12; break;
        case TextStyle::subheadline: points = 11; break;
        case TextStyle::caption: points = 10; break;
    }
    // With a 10-point application font, caption gives 10 × 10 / 13 ≈ 7.7 points and title2 gives
    // 10 × 17 / 13 ≈ 13.1.
    font.setPointSizeF(body * points / 13);
    font.setWeight(weight);
    return font;
}

QColor statusColour(StatusColour colour, const QPalette& palette) {
    switch (colour) {
        case StatusColour::primary: return palette.color(QPalette::WindowText);
        // Primary, secondary and accent follow the palette, so they change with light or dark
        // themes; orange, red and green are the same RGB whatever the palette.
        case StatusColour::secondary: return withOpacity(palette.color(QPalette::WindowText), 0.55);
        case StatusColour::accent: return palette.color(QPalette::Highlight);
        case StatusColour::orange: return QColor(0xFF, 0x95, 0x00);
        case StatusColour::red: return QColor(0xFF, 0x3B, 0x30);
        case StatusColour::green: return QColor(0x28, 0xA7, 0x45);
    }
    // Reached only for a value outside the named cases.
    return palette.color(QPalette::WindowText);
}

SeverityLook severityLook(ViewerEnding::Severity severity, const QPalette& palette) {
    using Severity = ViewerEnding::Severity;
    switch (severity) {
        case Severity::info: return {Symbol::infoCircle, statusColour(StatusColour::secondary, palette), 0.08};
        case Severity::warning: return {Symbol::exclamationTriangle, statusColour(StatusColour::orange, palette), 0.14};
        case Severity::alarm: return {Symbol::exclamationOctagonFill, statusColour(StatusColour::red, palette), 0.14};
        case Severity::success: return {Symbol::checkmarkSealFill, statusColour(StatusColour::green, palette), 0.14};
    }
    // Reached only for a severity outside the named cases; it looks like info.
    return {Symbol::infoCircle, statusColour(StatusColour::secondary, palette), 0.08};
}

QColor withOpacity(QColor colour, qreal opacity) {
    // The opacity multiplies the existing alpha: an opaque colour at 0.14 gets alpha 0.14, while
    // one already at 0.55 at 0.5 gets 0.275.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    // Both roles are set, so labels, which draw with WindowText, and text fields, which draw with
    // Text, take the colour.
    p.setColor(QPalette::Text, colour);
    widget->setPalette(p);
}

void setTextColour(QWidget* widget, StatusColour colour) { setTextColour(widget, statusColour(colour, widget->palette())); }

QPainterPath roundedShape(const QWidget& widget, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(widget.rect()), radius, radius);
    return path;
}

void fillRounded(QWidget& widget, qreal radius, const QColor& colour) {
    // The painter lasts only for this call and ends on return, so a caller's base paintEvent that
    // runs afterwards can open its own painter.
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(widget, radius), colour);
}

}  // namespace aidra::ui
