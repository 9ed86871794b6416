#pragma once
// The workspace sheet's section for the selected client: renaming and archiving it,
// enrolling a host straight into it, its named delegations (grant and revoke) and moving
// a host. Every change of rights or placement is only set as the controller's pending
// change; the sheet confirms it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <vector>

#include "console/workspaces/WorkspaceController.hpp"
#include "console/workspaces/WorkspaceModel.hpp"

namespace aidra::ui {

class WorkspaceSection : public QWidget {
    Q_OBJECT
public:
    WorkspaceSection(std::shared_ptr<WorkspaceController> controller, std::shared_ptr<WorkspaceModel> model,
                     QWidget* parent = nullptr);

    // From the controller's and the model's state; from the event loop only (it may
    // replace the delegation rows).
    void render();

signals:
    // "Rattacher un poste à {0}…".
    void enrolRequested();

private:
    void renderAccesses();

    std::shared_ptr<WorkspaceController> controller_;
    std::shared_ptr<WorkspaceModel> model_;
    QLineEdit* editName_;
    QPushButton* rename_;
    QPushButton* enrol_;
    QWidget* grantBox_;
    QComboBox* technicianPicker_;
    QComboBox* durationPicker_;
    QLabel* noTechnicianHint_;
    QWidget* accessList_;
    std::vector<WorkspaceAccess> shownAccesses_;
    bool accessesShown_ = false;
    QWidget* moveBox_;
    QComboBox* hostPicker_;
    QComboBox* destinationPicker_;
    QLabel* noHostHint_;
};

}  // namespace aidra::ui
