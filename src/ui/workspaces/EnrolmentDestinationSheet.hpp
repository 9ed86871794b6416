#pragma once
// "Pour quel client ?": the sheet in which a manager chooses where a new host will
// belong, a client workspace or the common fleet, before enrolling it. On "Continuer" it
// shows the enrolment in its place, in the same sheet. It closes (and is deleted) as soon
// as the technician is signed out or the account or the model's API client changes,
// also while the enrolment is shown, which then ends as its disappearance does.
//
//   (new aidra::ui::EnrolmentDestinationSheet(model, hostsWindow))->open();
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

#include "console/workspaces/EnrolmentDestinationChooser.hpp"
#include "console/workspaces/WorkspaceModel.hpp"
#include "ui/enrolment/EnrolmentView.hpp"

namespace aidra {
class ConsoleModel;
}

namespace aidra::ui {

class EnrolmentDestinationSheet : public QDialog {
    Q_OBJECT
public:
    EnrolmentDestinationSheet(std::shared_ptr<WorkspaceModel> model, QWidget* parent = nullptr);
    EnrolmentDestinationSheet(ConsoleModel& model, QWidget* parent = nullptr);
    ~EnrolmentDestinationSheet() override;

    const std::shared_ptr<EnrolmentDestinationChooser>& chooser() const { return chooser_; }
    // The enrolment, once the manager continued; none before.
    EnrolmentView* enrolment() const { return enrolment_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Identity {
        std::optional<std::string> accountID;
        std::shared_ptr<WorkspaceService> api;
        bool operator==(const Identity&) const = default;
    };
    Identity identity() const;
    void modelChanged();
    void scheduleRender();
    void render();
    void showEnrolment();

    std::shared_ptr<WorkspaceModel> model_;
    std::shared_ptr<EnrolmentDestinationChooser> chooser_;
    WorkspaceModel::Observation observation_;
    bool authenticated_;
    Identity identity_;

    QWidget* chooserPage_;
    QLabel* error_;
    QComboBox* picker_;
    QPushButton* continue_;
    EnrolmentView* enrolment_ = nullptr;
    bool loadStarted_ = false;
    bool renderScheduled_ = false;
};

}  // namespace aidra::ui
