/*
 * Maps each symbol to its design name and its freedesktop icon name through one table. A symbol is
 * drawn by painting the theme's icon, or else the bundled SVG, into a transparent square image and
 * then tinting its silhouette. A process-wide atomic flag forces the bundled path. symbolIcon
 * builds on symbolPixmap, adding normal pixmaps and faded disabled pixmaps at several sizes.
 */
#include "ui/common/Symbols.hpp"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <atomic>
#include <cmath>

namespace aidra::ui {

namespace {

// One table row: the enum value, the bundled SVG's base name under :/aidra/symbols, and the icon
// name asked of the theme.
struct Row {
    Symbol symbol;
    const char* name;
    const char* freedesktop;
};

// Rows follow the enum's order, one per value, 31 of each. Several symbols share a theme name:
// keyboard and keyboard.fill both ask for input-keyboard-symbolic, while their bundled files
// differ.
constexpr std::array<Row, 31> kRows{{
    {Symbol::infoCircle, "info.circle", "dialog-information-symbolic"},
    {Symbol::exclamationTriangle, "exclamationmark.triangle", "dialog-warning-symbolic"},
    {Symbol::exclamationTriangleFill, "exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {Symbol::exclamationOctagonFill, "exclamationmark.octagon.fill", "dialog-error-symbolic"},
    {Symbol::checkmarkSealFill, "checkmark.seal.fill", "emblem-ok-symbolic"},
    {Symbol::checkmarkShieldFill, "checkmark.shield.fill", "security-high-symbolic"},
    {Symbol::shieldSlash, "shield.slash", "security-low-symbolic"},
    {Symbol::lockShieldFill, "lock.shield.fill", "channel-secure-symbolic"},
    {Symbol::keyboard, "keyboard", "input-keyboard-symbolic"},
    {Symbol::keyboardFill, "keyboard.fill", "input-keyboard-symbolic"},
    {Symbol::display, "display", "video-display-symbolic"},
    {Symbol::docOnClipboard, "doc.on.clipboard", "edit-paste-symbolic"},
    {Symbol::arrowTriangleCirclepath, "arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {Symbol::listBulletRectangle, "list.bullet.rectangle", "view-list-symbolic"},
    {Symbol::stopCircleFill, "stop.circle.fill", "media-playback-stop-symbolic"},
    {Symbol::xmarkCircle, "xmark.circle", "window-close-symbolic"},
    {Symbol::magnifyingglass, "magnifyingglass", "system-search-symbolic"},
    {Symbol::desktopcomputer, "desktopcomputer", "computer-symbolic"},
    {Symbol::playRectangleFill, "play.rectangle.fill", "media-playback-start-symbolic"},
    {Symbol::ellipsisCircle, "ellipsis.circle", "view-more-symbolic"},
    {Symbol::personCropCircle, "person.crop.circle", "avatar-default-symbolic"},
    {Symbol::exclamationmarkLock, "exclamationmark.lock", "changes-prevent-symbolic"},
    {Symbol::numberSquare, "number.square", "input-dialpad-symbolic"},
    {Symbol::plusRectangleOnRectangle, "plus.rectangle.on.rectangle", "list-add-symbolic"},
    {Symbol::arrowClockwise, "arrow.clockwise", "view-refresh-symbolic"},
    {Symbol::xmarkOctagon, "xmark.octagon", "process-stop-symbolic"},
    {Symbol::checkmarkShield, "checkmark.shield", "security-high-symbolic"},
    {Symbol::keyFill, "key.fill", "dialog-password-symbolic"},
    {Symbol::display2, "display.2", "video-display-symbolic"},
    {Symbol::lockShield, "lock.shield", "channel-secure-symbolic"},
    {Symbol::key, "key", "dialog-password-symbolic"},
}};

// Built at compile time from the table so that allSymbols can return a span over static storage,
// in table order.
constexpr std::array<Symbol, kRows.size()> kSymbols = [] {
    std::array<Symbol, kRows.size()> out{};
    for (std::size_t i = 0; i < kRows.size(); ++i) out[i] = kRows[i].symbol;
    return out;
}();

const Row& row(Symbol symbol) {
    for (const auto& r : kRows)
        if (r.symbol == symbol) return r;
    // Found by a linear search; a value missing from the table gets the first row, info.circle.
    return kRows[0];
}

// Atomic, so setting and reading it from different threads is not a data race.
std::atomic<bool> bundledOnly{false};

// The silhouette of `image` in `colour`.
void tint(QImage& image, const QColor& colour) {
    QPainter painter(&image);
    // SourceIn keeps each pixel's alpha and replaces its colour. Whatever colours the theme or the
    // SVG used become one flat colour, with the original shape and antialiased edges.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
}

}  // namespace

std::span<const Symbol> allSymbols() { return kSymbols; }
QString symbolName(Symbol symbol) { return QString::fromLatin1(row(symbol).name); }
QString freedesktopName(Symbol symbol) { return QString::fromLatin1(row(symbol).freedesktop); }

void setBundledSymbolsOnly(bool only) { bundledOnly = only; }
bool bundledSymbolsOnly() { return bundledOnly; }

QPixmap symbolPixmap(Symbol symbol, const QColor& colour, int size, qreal devicePixelRatio) {
    // Counted in device pixels: a size of 20 at a ratio of 1.5 gives 30. The result is at least 1,
    // so a zero size still yields a valid image.
    const int side = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString themed = freedesktopName(symbol);
    if (!bundledOnly && QIcon::hasThemeIcon(themed)) {
        QPainter painter(&image);
        QIcon::fromTheme(themed).paint(&painter, image.rect());
    } else {
        QSvgRenderer renderer(QStringLiteral(":/aidra/symbols/%1.svg").arg(symbolName(symbol)));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(image.rect()));
    }
    tint(image, colour);
    QPixmap pixmap = QPixmap::fromImage(image);
    // Marking the ratio makes the 30-pixel image lay out as 20 logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(Symbol symbol, const QColor& colour) {
    QIcon icon;
    for (int size : {16, 20, 24, 32}) {
        icon.addPixmap(symbolPixmap(symbol, colour, size), QIcon::Normal);
        QColor faded = colour;
        // Disabled pixmaps keep 40% of the colour's alpha: opaque becomes 0.4, and an alpha of 0.5
        // becomes 0.2.
        faded.setAlphaF(colour.alphaF() * 0.4);
        icon.addPixmap(symbolPixmap(symbol, faded, size), QIcon::Disabled);
    }
    return icon;
}

}  // namespace aidra::ui
