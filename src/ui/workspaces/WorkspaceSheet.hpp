#pragma once
// "Clients et délégations": the managers' sheet for client workspaces and delegations. It
// renders its WorkspaceController, binds the form's fields and pickers to it, confirms
// every change of rights or placement in a dialog, and presents the enrolment sheet for
// the selected client. The whole form is disabled while an operation runs.
//
//   (new aidra::ui::WorkspaceSheet(model, hostsWindow))->open();
//
// Each time it is shown it refreshes; when it goes away, and when the technician signs
// out or the account, its manager right or the model's API client changes (it then
// closes itself), the controller is deactivated, so that nothing in flight changes it.
// Return does nothing anywhere in the sheet; Escape is "Fermer".
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>
#include <string>

#include "console/workspaces/WorkspaceController.hpp"
#include "console/workspaces/WorkspaceModel.hpp"
#include "ui/enrolment/EnrolmentSheet.hpp"
#include "ui/workspaces/PendingChangeDialog.hpp"
#include "ui/workspaces/WorkspaceSection.hpp"

namespace aidra {
class ConsoleModel;
}

namespace aidra::ui {

class WorkspaceSheet : public QDialog {
    Q_OBJECT
public:
    WorkspaceSheet(std::shared_ptr<WorkspaceModel> model, QWidget* parent = nullptr);
    WorkspaceSheet(ConsoleModel& model, QWidget* parent = nullptr);
    ~WorkspaceSheet() override;

    const std::shared_ptr<WorkspaceController>& controller() const { return controller_; }
    // The confirmation dialog while a change is pending.
    PendingChangeDialog* confirmation() const { return confirmation_; }
    // The enrolment sheet for the selected client, while it is shown.
    EnrolmentSheet* enrolmentSheet() const { return enrolment_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The model's values whose change closes the sheet.
    struct Watched {
        bool authenticated = false;
        std::optional<std::string> accountID;
        std::optional<bool> isManager;
        std::shared_ptr<WorkspaceService> api;
    };
    Watched watched() const;
    void modelChanged();
    void controllerChanged();
    void scheduleRender();
    void render();
    void renderConfirmation();
    void confirmationFinished(PendingChangeDialog* dialog, int result);
    void openEnrolment();

    std::shared_ptr<WorkspaceModel> model_;
    std::shared_ptr<WorkspaceController> controller_;
    WorkspaceModel::Observation observation_;
    Watched watched_;
    std::string lastSelected_;

    QWidget* form_;
    QLabel* company_;
    QWidget* errorSlot_;
    std::string shownError_;
    QLabel* notice_;
    QLineEdit* newName_;
    QPushButton* create_;
    QWidget* clientRow_;
    QComboBox* clientPicker_;
    QLabel* noClientHint_;
    QScrollArea* scroll_;
    WorkspaceSection* section_;
    QWidget* busyRow_;
    QPointer<PendingChangeDialog> confirmation_;
    QPointer<EnrolmentSheet> enrolment_;
    bool renderScheduled_ = false;
};

}  // namespace aidra::ui
