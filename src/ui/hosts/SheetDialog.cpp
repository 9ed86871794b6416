/*
 * Sets up the sheet frame. The constructor builds a margined vertical layout at a fixed width.
 * event() refits the height when the layout asks or the dialog shows. done() marks the sheet
 * closed before QDialog finishes it. keyPressEvent swallows a bare Escape while escape closing is
 * off.
 */
#include "ui/hosts/SheetDialog.hpp"

#include <QKeyEvent>

#include <algorithm>

#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

SheetDialog::SheetDialog(int width, int spacing, QWidget* parent) : QDialog(parent), width_(width) {
    setWindowModality(Qt::WindowModal);
    setModal(true);
    setFixedWidth(width);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(24, 24, 24, 24);
    stack_->setSpacing(spacing);
}

bool SheetDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Refitting after the base handler lets the layout settle first; a LayoutRequest arrives when
    // a child's size hint changes, such as a wrapped error text growing.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) fitHeight();
    return handled;
}

void SheetDialog::fitHeight() {
    // A layout with wrapping labels reports its height at the fixed width; otherwise the plain
    // size hint is used, floored at the minimum height.
    const int height = stack_->hasHeightForWidth() ? stack_->totalHeightForWidth(width_) : stack_->totalSizeHint().height();
    setFixedSize(width_, std::max(height, stack_->totalMinimumSize().height()));
}

void SheetDialog::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

QPushButton* SheetDialog::button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent ? parent : this);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void SheetDialog::markDestructive(QPushButton* button) {
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, statusColour(StatusColour::red, p));
    button->setPalette(p);
}

void SheetDialog::keyPressEvent(QKeyEvent* event) {
    // Only unmodified Escape is swallowed; with a modifier, or while escapeCloses_ is true,
    // QDialog handles it and rejects.
    if (!escapeCloses_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace aidra::ui
