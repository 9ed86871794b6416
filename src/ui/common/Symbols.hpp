#pragma once
// The symbols of the console's screens, each named once: the desktop's icon theme is asked
// for its freedesktop name and, when the theme lacks it (or the bundled set is forced,
// as tests do so that screenshots are the same on every machine), the program's own SVG
// is drawn. Every symbol is drawn as a silhouette in the colour it is given.
//
//   label->setPixmap(aidra::ui::symbolPixmap(aidra::ui::Symbol::infoCircle, colour, 20, devicePixelRatioF()));
//   button->setIcon(aidra::ui::symbolIcon(aidra::ui::Symbol::docOnClipboard, palette().color(QPalette::ButtonText)));
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <span>

namespace aidra::ui {

enum class Symbol {
    infoCircle,
    exclamationTriangle,
    exclamationTriangleFill,
    exclamationOctagonFill,
    checkmarkSealFill,
    checkmarkShieldFill,
    shieldSlash,
    lockShieldFill,
    keyboard,
    keyboardFill,
    display,
    docOnClipboard,
    arrowTriangleCirclepath,
    listBulletRectangle,
    stopCircleFill,
    xmarkCircle,
    magnifyingglass,
    desktopcomputer,
    playRectangleFill,
    ellipsisCircle,
    personCropCircle,
    exclamationmarkLock,
    numberSquare,
    plusRectangleOnRectangle,
    arrowClockwise,
    xmarkOctagon,
    checkmarkShield,
    keyFill,
    display2,
    lockShield,
    key,
};

std::span<const Symbol> allSymbols();
// The symbol's design name ("info.circle"), which is also
// its bundled file's name.
QString symbolName(Symbol symbol);
// The freedesktop icon name asked of the theme ("dialog-information-symbolic").
QString freedesktopName(Symbol symbol);

// Process-wide: draw only the bundled SVGs, never the theme's.
void setBundledSymbolsOnly(bool only);
bool bundledSymbolsOnly();

// The symbol in `colour`, `size` device-independent pixels square.
QPixmap symbolPixmap(Symbol symbol, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(Symbol symbol, const QColor& colour);

}  // namespace aidra::ui
