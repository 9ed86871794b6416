/*
 * Places two widgets on one line or on two, choosing on each resize by comparing the width with
 * what one line needs. arrange() rebuilds the inner line layouts around the same two widgets,
 * which the row reparents to itself. minimumSizeHint reports the two-line width, so the row can
 * always shrink into that form.
 */
#include "ui/hosts/TwoPartRow.hpp"

#include <algorithm>

namespace aidra::ui {

TwoPartRow::TwoPartRow(QWidget* first, QWidget* second, bool secondTrails, int spacing, int lineSpacing,
                       QMargins margins, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), secondTrails_(secondTrails), spacing_(spacing),
      lineSpacing_(lineSpacing) {
    first_->setParent(this);
    second_->setParent(this);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(margins);
    column_->setSpacing(lineSpacing_);
    column_->setSizeConstraint(QLayout::SetNoConstraint);
    arrange(false);
}

int TwoPartRow::oneLineWidth() const {
    const QMargins m = column_->contentsMargins();
    // The first part counts at its minimum and the second at its preferred size, since on one line
    // only the first stretches.
    return m.left() + m.right() + spacing_ + first_->minimumSizeHint().width() + second_->sizeHint().width();
}

QSize TwoPartRow::minimumSizeHint() const {
    const QMargins m = column_->contentsMargins();
    const int width = std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width());
    // The two-line height is used only while two lines are shown; on one line the taller part sets
    // the height.
    const int height = first_->sizeHint().height() + lineSpacing_ + second_->sizeHint().height();
    return {width + m.left() + m.right(), (twoLines_ ? height : std::max(first_->sizeHint().height(),
                                                                          second_->sizeHint().height())) +
                                              m.top() + m.bottom()};
}

void TwoPartRow::arrange(bool twoLines) {
    twoLines_ = twoLines;
    while (auto* item = column_->takeAt(0)) delete item;  // the lines; the parts stay
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing_);
    line->addWidget(first_, 1);
    column_->addLayout(line);
    if (twoLines) {
        auto* next = new QHBoxLayout;
        if (secondTrails_) next->addStretch(1);
        next->addWidget(second_);
        if (!secondTrails_) next->addStretch(1);
        column_->addLayout(next);
    } else {
        line->addWidget(second_);
    }
    updateGeometry();
}

void TwoPartRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Example: margins 8 + 8, spacing 6, first minimum 200 and second 150 give 372; at width 371
    // the row splits, and at 372 it joins again.
    const bool twoLines = width() < oneLineWidth();
    // Rebuilding only when the arrangement changes keeps ordinary resizes from tearing down the
    // line layouts.
    if (twoLines != twoLines_) arrange(twoLines);
}

}  // namespace aidra::ui
