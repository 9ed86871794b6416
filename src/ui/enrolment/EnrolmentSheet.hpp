#pragma once
// The modal sheet in which the technician enrols a new host: it hosts an EnrolmentView
// for the controller the presenter made, closes itself (and is deleted) when the view
// asks, and gives Escape only to the steps that have a cancel shortcut. Return presses
// the step's default button, when it has one.
//
//   auto* sheet = new aidra::ui::EnrolmentSheet(model->makeEnrolmentController(id, name), model, window);
//   sheet->open();
//
// Closing it by any road but the finished step's cancels the enrolment.
#include <QDialog>

#include <memory>

#include "console/enrolment/EnrolmentController.hpp"
#include "console/workspaces/WorkspaceModel.hpp"
#include "ui/enrolment/EnrolmentView.hpp"

namespace aidra::ui {

class EnrolmentSheet : public QDialog {
    Q_OBJECT
public:
    // The sheet owns the controller for as long as it exists.
    EnrolmentSheet(std::shared_ptr<EnrolmentController> controller, std::shared_ptr<WorkspaceModel> model,
                   QWidget* parent = nullptr);

    EnrolmentView* view() const { return view_; }

    // The sheet's size limits: width 560 to 680 (ideally 600), height 320 to 740 (ideally 600).
    static void applySize(QDialog& dialog);
    static constexpr int leastWidth = 560;
    static constexpr int largestWidth = 680;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EnrolmentView* view_;
};

}  // namespace aidra::ui
