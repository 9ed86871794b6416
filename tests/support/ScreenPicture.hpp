#pragma once
// Test support: the picture of one screen, saved for people to look at and checked for
// text that does not show whole. Every screenshot of the interface tests goes through
// `saveCheckedPicture`, so one check walks every screen a technician meets.
//
// The check fails a picture when, under the shown widget (in its own window: a sheet open
// over it gets a picture of its own):
// - a visible label or button is narrower or shorter than its text needs: its size hint,
//   or for a wrapping label the longest word across and its height for its width down;
// - such a widget is cut by one of its parents (a scroll area only where it has no scroll
//   bar to bring the rest into view), or overlaps a visible sibling;
// - one of the four words of a session is drawn smaller than the word at its size (26
//   points, 15 compact, against the 13-point body) with its margins, is not all in view
//   without scrolling, or the ink of the drawn word is shorter than the word's own glyphs.
//
//   EXPECT_TRUE(aidra::testing::clippedTexts(window).empty());  // or, with the picture:
//   aidra::testing::saveCheckedPicture(window, QStringLiteral("session-panel-code-words"));
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/l10n/AidraLanguage.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::testing {

namespace picture_detail {

// "QLabel 'bannerText' «Séance FORCÉE : elle a…» 410x18" — enough to find it.
inline std::string describe(const QWidget* w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > 48) text = text.left(47) + QChar(0x2026);
    QString out = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) out += QStringLiteral(" '%1'").arg(w->objectName());
    if (!text.isEmpty()) out += QStringLiteral(" «%1»").arg(text);
    out += QStringLiteral(" %1x%2").arg(w->width()).arg(w->height());
    return out.toStdString();
}

inline bool isTextWidget(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return !button->text().isEmpty();
    return false;
}

// Shown as part of `root`'s picture: visible, and in the same window (not in a sheet open over it).
inline bool shownWith(const QWidget* w, const QWidget& root) {
    return w->isVisible() && !w->isWindow() && w->window() == root.window();
}

// The size the widget needs to show its text whole at its current width.
inline QSize needed(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w); label && label->wordWrap())
        return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
    return w->sizeHint();
}

// The first ancestor in the window that does not show the whole of `w`; unless `scrolls` is
// false, a scroll area's view cuts it only where the area shows no scroll bar to bring the
// rest into view.
inline const QWidget* cutBy(const QWidget* w, bool scrolls = true) {
    QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());  // what can be brought into view so far
    for (const QWidget* a = w->parentWidget(); a; a = a->isWindow() ? nullptr : a->parentWidget()) {
        const QRect inside(a->mapToGlobal(QPoint(0, 0)), a->size());
        if (inside.contains(shown)) continue;
        const auto* area = a->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(a->parentWidget()) : nullptr;
        if (!area || area->viewport() != a || !scrolls) return a;
        const bool across = shown.left() < inside.left() || shown.right() > inside.right();
        const bool down = shown.top() < inside.top() || shown.bottom() > inside.bottom();
        if ((across && !area->horizontalScrollBar()->isVisible()) || (down && !area->verticalScrollBar()->isVisible()))
            return a;
        shown = shown.intersected(inside);
        if (shown.isEmpty()) return nullptr;  // scrolled out of view
    }
    return nullptr;
}

// The rows of the drawn word that hold ink: pixels far from the chip's own ground.
inline int inkHeight(QLabel* chip) {
    const QImage image = chip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    const QRect inside = chip->contentsRect();
    const QColor ground = image.pixelColor(static_cast<int>(std::lround(inside.left() * ratio)),
                                           static_cast<int>(std::lround((inside.top() + 1) * ratio)));
    const int groundGray = qGray(ground.rgb());
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - groundGray) > 96) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    return first < 0 ? 0 : static_cast<int>(std::lround((last - first + 1) / ratio));
}

inline void checkWords(const ui::FingerprintBlock& block, std::vector<std::string>& faults) {
    const bool compact = block.compact();
    const int across = compact ? 8 : 14, down = compact ? 3 : 8;
    const qreal points = ui::textFont(ui::TextStyle::body).pointSizeF() * (compact ? 15.0 : 26.0) / 13.0;
    for (QLabel* chip : block.wordLabels()) {
        const QFontMetrics metrics(chip->font());
        const std::string name = "the word " + describe(chip);
        if (std::abs(chip->font().pointSizeF() - points) > 0.01)
            faults.push_back(name + " is drawn at " + std::to_string(chip->font().pointSizeF()) + " points, not " +
                             std::to_string(points));
        const QSize word(metrics.horizontalAdvance(chip->text()) + 2 * across, metrics.height() + 2 * down);
        if (chip->width() < word.width() || chip->height() < word.height())
            faults.push_back(name + " has " + std::to_string(chip->width()) + "x" + std::to_string(chip->height()) +
                             " for a word of " + std::to_string(word.width()) + "x" + std::to_string(word.height()) +
                             " with its margins");
        if (const QWidget* cut = cutBy(chip, false)) faults.push_back(name + " is not all in view in " + describe(cut));
        const int glyphs = metrics.tightBoundingRect(chip->text()).height();
        const int ink = inkHeight(chip);
        if (ink < glyphs * 9 / 10)
            faults.push_back(name + " shows " + std::to_string(ink) + " of its " + std::to_string(glyphs) +
                             " pixels of glyph height");
    }
}

}  // namespace picture_detail

// What `root` shows clipped, one line per fault; empty when every text shows whole.
inline std::vector<std::string> clippedTexts(const QWidget& root) {
    using namespace picture_detail;
    std::vector<std::string> faults;
    std::set<std::pair<const QWidget*, const QWidget*>> overlaps;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!shownWith(w, root) || !isTextWidget(w)) continue;
        const QSize need = needed(w);
        if (w->width() < need.width() || w->height() < need.height())
            faults.push_back(describe(w) + " needs " + std::to_string(need.width()) + "x" +
                             std::to_string(need.height()));
        if (const QWidget* cut = cutBy(w)) faults.push_back(describe(w) + " is cut by " + describe(cut));
        const QWidget* parent = w->parentWidget();
        if (!parent) continue;
        for (const QObject* object : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(object);
            if (!sibling || sibling == w || !shownWith(sibling, root)) continue;
            if (!w->geometry().intersects(sibling->geometry())) continue;
            if (!overlaps.insert(std::minmax(w, sibling)).second) continue;
            faults.push_back(describe(w) + " overlaps " + describe(sibling));
        }
    }
    for (const ui::FingerprintBlock* block : root.findChildren<ui::FingerprintBlock*>())
        if (shownWith(block, root)) checkWords(*block, faults);
    return faults;
}

// Fails the running test for each clipped text of `root`, naming the picture.
inline bool textsWhole(const QWidget& root, const QString& picture) {
    const std::vector<std::string> faults = clippedTexts(root);
    for (const std::string& fault : faults) ADD_FAILURE() << picture.toStdString() << ": " << fault;
    return faults.empty();
}

// <test program's folder>/artefacts/<process language>/, made on first use.
inline QString artefactDirectory() {
    const QString dir = QApplication::applicationDirPath() + QStringLiteral("/artefacts/") +
                        QString::fromLatin1(AidraLanguage::current().rawValue().data(), 2);
    QDir().mkpath(dir);
    return dir;
}

// Saves what `widget` draws at its current size as <artefacts>/<name>.png and checks its texts.
inline QImage saveCheckedPicture(QWidget& widget, const QString& name) {
    // What the screen settles to: a layout whose wrapped texts changed asks for another pass.
    for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage image = widget.grab().toImage();
    const QString file = artefactDirectory() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(file, "PNG")) << file.toStdString();
    textsWhole(widget, name);
    return image;
}

// A window as the technician meets it: at `size` (its default) as <name>.png, then at the
// smallest size it allows as <name>-smallest.png, both checked; left at `size`.
inline void saveCheckedAtBothSizes(QWidget& window, QSize size, const QString& name) {
    const auto settle = [] {
        QCoreApplication::processEvents();
        for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    window.resize(size);
    settle();
    saveCheckedPicture(window, name);
    window.resize(0, 0);  // a window is never smaller than its minimum
    settle();
    saveCheckedPicture(window, name + QStringLiteral("-smallest"));
    window.resize(size);
    settle();
}

}  // namespace aidra::testing
