#pragma once
// "Confirmer le changement": spells out a change of rights or placement before it is
// made. "Confirmer" accepts, "Annuler" and Escape reject; Return presses neither.
#include <QDialog>
#include <QLabel>

#include "console/workspaces/WorkspacePending.hpp"

namespace aidra::ui {

class PendingChangeDialog : public QDialog {
    Q_OBJECT
public:
    PendingChangeDialog(WorkspacePending change, QWidget* parent = nullptr);

    const WorkspacePending& change() const { return change_; }
    void setChange(WorkspacePending change);
    QLabel* message() const { return message_; }

private:
    WorkspacePending change_;
    QLabel* message_;
};

}  // namespace aidra::ui
