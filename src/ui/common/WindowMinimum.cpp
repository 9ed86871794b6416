/*
 * Recomputes the window's minimum size on each layout request, resize and show. The result is the
 * largest of the floor, the layout's minimum and, for height-for-width layouts, the height the
 * layout needs at the current width.
 */
#include "ui/common/WindowMinimum.hpp"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace aidra::ui {

WindowMinimum::WindowMinimum(QWidget& window, QSize floor) : QObject(&window), window_(window), floor_(floor) {
    window_.installEventFilter(this);
    apply();
}

void WindowMinimum::setFloor(QSize floor) {
    floor_ = floor;
    apply();
}

bool WindowMinimum::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show))
        apply();
    return false;
}

void WindowMinimum::apply() {
    QSize needed = floor_;
    if (QLayout* layout = window_.layout()) {
        needed = needed.expandedTo(layout->totalMinimumSize());
        // The height is asked at the wider of the window's width and the needed width. With a
        // floor 860 wide and a window 900 wide, it is asked at 900; the minimum width itself stays
        // at 860.
        if (layout->hasHeightForWidth())
            needed.setHeight(std::max(needed.height(), layout->totalHeightForWidth(std::max(window_.width(), needed.width()))));
    }
    // setMinimumSize is called only when the value differs, so the resize and layout events it may
    // raise end on the next pass with no further change.
    if (window_.minimumSize() != needed) window_.setMinimumSize(needed);
}

}  // namespace aidra::ui
