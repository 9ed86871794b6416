#include "ui/app/RestoringView.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

// Builds a centred column: equal stretches above and below keep a busy bar and a status label in
// the window's middle.
RestoringView::RestoringView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("restoringView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch(1);
    auto* activity = new QProgressBar(this);
    // A 0 to 0 range turns the bar into an indeterminate busy indicator with no progress value.
    activity->setRange(0, 0);
    activity->setTextVisible(false);
    activity->setFixedSize(120, 10);
    column->addWidget(activity, 0, Qt::AlignHCenter);
    QLabel* text = plainLabel(qs(aidra::tr("Reprise de la session…")), this);
    text->setObjectName(QStringLiteral("restoringText"));
    QPalette p = text->palette();
    // The label's text takes the secondary status colour, derived from its own palette.
    p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, p));
    text->setPalette(p);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

}  // namespace aidra::ui
