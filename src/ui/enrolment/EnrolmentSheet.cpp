/*
 * Builds the enrolment dialog around one EnrolmentView that fills it edge to edge, and routes the
 * dialog's events to that view. Escape goes to the view's own per-step shortcut instead of
 * QDialog's rejection, and a hide the program itself causes tells the view it disappeared. The
 * view's closeRequested rejects the dialog, which deletes itself once closed.
 */
#include "ui/enrolment/EnrolmentSheet.hpp"

#include <QHideEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

EnrolmentSheet::EnrolmentSheet(std::shared_ptr<EnrolmentController> controller, std::shared_ptr<WorkspaceModel> model,
                               QWidget* parent)
    : QDialog(parent), view_(new EnrolmentView(std::move(controller), std::move(model), this)) {
    setObjectName(QStringLiteral("enrolmentSheet"));
    setWindowTitle(qs(aidra::tr("Rattacher un poste")));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // These are only the starting limits; the view's fitWidth later widens both width limits when
    // its content needs more.
    applySize(*this);
    connect(view_, &EnrolmentView::closeRequested, this, &QDialog::reject);
}

void EnrolmentSheet::applySize(QDialog& dialog) {
    dialog.setMinimumSize(leastWidth, 320);
    dialog.setMaximumSize(largestWidth, 740);
    dialog.resize(600, 600);
}

void EnrolmentSheet::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape in every step.
    if (event->matches(QKeySequence::Cancel)) {
        view_->escapePressed();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EnrolmentSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides, such as the window system minimising the window, are skipped, so only a
    // hide the program causes reaches disappeared and can cancel the enrolment.
    if (!event->spontaneous()) view_->disappeared();
}

}  // namespace aidra::ui
