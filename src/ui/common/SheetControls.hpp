#pragma once
// The controls every sheet shares. Buttons never take Return on their own: a QDialog
// otherwise makes the first auto-default button in the focus chain its default, and
// Return in any field then presses it. A sheet names its Return button with setDefault.
//
//   auto* join = aidra::ui::sheetButton(qs(tr("Le client a saisi le code")), footer);
//   join->setDefault(true);
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

// A push button that Return never presses unless it is made the default.
QPushButton* sheetButton(const QString& text, QWidget* parent = nullptr);

// The small progress indicator of work whose length is unknown.
QProgressBar* busyIndicator(QWidget* parent = nullptr);

// A horizontal divider line.
QFrame* divider(QWidget* parent = nullptr);

}  // namespace aidra::ui
