/*
 * Factories for the controls that sheets share: a button that Return does not press until it is
 * made the default, an indeterminate busy bar of fixed size, and a sunken horizontal line.
 */
#include "ui/common/SheetControls.hpp"

namespace aidra::ui {

QPushButton* sheetButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // Both flags are off, so a QDialog never makes this button its default on its own.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QProgressBar* busyIndicator(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("busyIndicator"));
    // A range of 0 to 0 makes an indeterminate, moving bar; with no percentage to show, the text
    // is hidden.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 12);
    return bar;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace aidra::ui
