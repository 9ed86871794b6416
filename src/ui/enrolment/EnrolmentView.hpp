#pragma once
// The content of the enrolment sheet: the header, the step's content in a scroll area
// and the step's buttons. It renders its controller's step and calls its operations; the
// dialog that hosts it (EnrolmentSheet, or the destination chooser once the manager
// continued) gives it the Escape key and its disappearance, and closes when it asks.
//
//   auto* view = new aidra::ui::EnrolmentView(controller, model, dialog);
//   connect(view, &aidra::ui::EnrolmentView::closeRequested, dialog, &QDialog::close);
//
// The enrolment is opened when the view is first shown. When its sheet goes away by any
// road in a step other than finished, the enrolment is cancelled (the session stopped,
// an open enrolment withdrawn on the service). A cancel still running when the view is
// gone never touches it.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/enrolment/EnrolmentController.hpp"
#include "console/workspaces/WorkspaceModel.hpp"

namespace aidra::ui {

class EnrolmentView : public QWidget {
    Q_OBJECT
public:
    // The view owns the controller from now on.
    EnrolmentView(std::shared_ptr<EnrolmentController> controller, std::shared_ptr<WorkspaceModel> model,
                  QWidget* parent = nullptr);
    ~EnrolmentView() override;

    const std::shared_ptr<EnrolmentController>& controller() const { return controller_; }
    // The step's cancel shortcut: "Annuler" while opening and waiting for the client,
    // "Fermer" after a failed opening; nothing in the other steps.
    void escapePressed();
    // The sheet went away: an unfinished enrolment is cancelled. Acts once.
    void disappeared();

    bool linkCopied() const { return linkCopied_; }
    // The step's content, rebuilt on each change; its buttons and texts carry object names.
    QWidget* content() const { return content_; }
    // The buttons of the footer, left to right.
    const std::vector<QPushButton*>& footerButtons() const { return footerButtons_; }

signals:
    // "Fermer", or "Annuler" once the cancel is over: the host closes the sheet.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a render draws, to rebuild only when it changed.
    struct Shown {
        EnrolmentStep step;
        std::vector<std::string> words;
        std::optional<std::string> joinError;
        bool keyAnnounced = false;
        bool linkCopied = false;
        std::optional<std::string> hostName;
        bool closing = false;
        bool operator==(const Shown&) const = default;
    };

    Shown current() const;
    void scheduleRender();
    void render();
    void fitWidth();
    QWidget* buildContent(const Shown& shown);
    void buildFooter(const Shown& shown);
    QPushButton* footerButton(const QString& text);

    // The footer's actions.
    void cancelAndClose();
    void restart();
    void copyLink(const std::string& link);

    std::shared_ptr<EnrolmentController> controller_;
    std::shared_ptr<WorkspaceModel> model_;
    WorkspaceModel::Observation observation_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QWidget* footer_;
    std::vector<QPushButton*> footerButtons_;
    std::optional<Shown> shown_;
    bool renderScheduled_ = false;
    bool opened_ = false;
    bool gone_ = false;
    bool closing_ = false;  // "Annuler" pressed: waiting for the cancel to end
    bool linkCopied_ = false;
};

}  // namespace aidra::ui
