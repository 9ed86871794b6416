/*
 * Hosts an EnrolmentDestinationChooser in a dialog and, once the chooser yields a controller,
 * swaps its page for an EnrolmentView. Chooser notifications are coalesced into one render per
 * event-loop turn. Model notifications reach the chooser only as actual changes of sign-in or
 * identity. Showing starts the chooser's load once, hiding stops it, and Escape goes to whichever
 * page is shown.
 */
#include "ui/workspaces/EnrolmentDestinationSheet.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "console/model/ConsoleModel.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/enrolment/EnrolmentSheet.hpp"
#include "ui/workspaces/Pickers.hpp"

namespace aidra::ui {

EnrolmentDestinationSheet::EnrolmentDestinationSheet(ConsoleModel& model, QWidget* parent)
    : EnrolmentDestinationSheet(model.workspaceModel(), parent) {}

EnrolmentDestinationSheet::EnrolmentDestinationSheet(std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      authenticated_(model_->isAuthenticated()),
      identity_(identity()),
      chooserPage_(new QWidget(this)),
      error_(plainLabel(QString(), chooserPage_)),
      picker_(new QComboBox(chooserPage_)),
      continue_(sheetButton(qs(aidra::tr("Continuer")), chooserPage_)) {
    setObjectName(QStringLiteral("enrolmentDestinationSheet"));
    setWindowTitle(qs(aidra::tr("Rattacher un poste")));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The chooser asks to close through this callback. The guard drops the call once the sheet is
    // gone, and reject closes the sheet and, by WA_DeleteOnClose, deletes it.
    chooser_ = EnrolmentDestinationChooser::make(model_, model_->executor(), [sheet = QPointer(this)] {
        if (sheet) sheet->reject();
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(chooserPage_);
    auto* layout = new QVBoxLayout(chooserPage_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* title = plainLabel(qs(aidra::tr("Pour quel client ?")), chooserPage_);
    title->setFont(textFont(TextStyle::title2));
    layout->addWidget(title);
    auto* body = plainLabel(
        qs(aidra::tr("Les délégations de cet espace déterminent quels techniciens pourront demander une séance.")),
        chooserPage_);
    body->setWordWrap(true);
    layout->addWidget(body);
    error_->setObjectName(QStringLiteral("errorLabel"));
    error_->setWordWrap(true);
    setTextColour(error_, StatusColour::red);
    layout->addWidget(error_);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(plainLabel(qs(aidra::tr("Destination")), chooserPage_));
    picker_->setObjectName(QStringLiteral("destinationPicker"));
    pickerRow->addWidget(picker_, 1);
    layout->addLayout(pickerRow);
    // activated fires only for the user's picks, so the programmatic selection made in render is
    // not echoed back to the chooser.
    connect(picker_, &QComboBox::activated, this,
            [this](int index) { chooser_->setSelected(chosenValue(picker_, index)); });

    auto* buttons = new QHBoxLayout;
    auto* cancel = sheetButton(qs(aidra::tr("Annuler")), chooserPage_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { chooser_->cancel(); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    continue_->setObjectName(QStringLiteral("continueButton"));
    connect(continue_, &QPushButton::clicked, this, [this] { chooser_->proceed(); });
    buttons->addWidget(continue_);
    layout->addLayout(buttons);
    setFixedWidth(510);

    chooser_->setObserver([this] { scheduleRender(); });
    observation_ = model_->observe([this] { modelChanged(); });
    render();
}

EnrolmentDestinationSheet::~EnrolmentDestinationSheet() {
    // The chooser is shared and may outlive the sheet: stopping its load and clearing its observer
    // keep it from calling into a destroyed sheet.
    chooser_->stopLoading();
    chooser_->setObserver({});
}

EnrolmentDestinationSheet::Identity EnrolmentDestinationSheet::identity() const {
    const auto account = model_->account();
    // The service is compared as a pointer, so a new API client counts as a change even with the
    // same account.
    return {account ? std::optional<std::string>(account->id) : std::nullopt, model_->workspaceService()};
}

void EnrolmentDestinationSheet::modelChanged() {
    const bool authenticated = model_->isAuthenticated();
    const Identity now = identity();
    const bool authChanged = authenticated != authenticated_;
    const bool identityChanged = !(now == identity_);
    authenticated_ = authenticated;
    identity_ = now;
    if (authChanged) chooser_->authChanged(authenticated);
    if (identityChanged) chooser_->identityChanged();
}

void EnrolmentDestinationSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window. Only
    // the first programmatic show starts the load, and not once the enrolment has replaced the
    // chooser.
    if (event->spontaneous() || loadStarted_ || enrolment_) return;
    loadStarted_ = true;
    chooser_->load();
}

void EnrolmentDestinationSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous()) return;
    chooser_->stopLoading();
    if (enrolment_) enrolment_->disappeared();
}

void EnrolmentDestinationSheet::keyPressEvent(QKeyEvent* event) {
    // Escape goes to the page shown instead of QDialog's default reject, so the chooser or the
    // enrolment decides whether the sheet closes.
    if (event->matches(QKeySequence::Cancel)) {
        if (enrolment_) {
            enrolment_->escapePressed();
        } else {
            chooser_->cancel();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void EnrolmentDestinationSheet::scheduleRender() {
    // Several notifications in one turn produce a single render. The timer is tied to the sheet,
    // so it does not fire after deletion.
    if (renderScheduled_) return;
    renderScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        renderScheduled_ = false;
        render();
    });
}

void EnrolmentDestinationSheet::render() {
    if (enrolment_) return;  // the chooser never comes back
    if (chooser_->controller()) {
        showEnrolment();
        return;
    }
    setPlainText(error_, qs(chooser_->error()));
    error_->setVisible(!chooser_->error().empty());
    showChoices(picker_, chooser_->choices(), chooser_->selected());
    continue_->setEnabled(chooser_->canContinue());
    adjustSize();  // a fixed width and the height of its wrapped texts
}

// From the event loop only: the chooser's page, "Continuer" included, is deleted here.
void EnrolmentDestinationSheet::showEnrolment() {
    enrolment_ = new EnrolmentView(chooser_->controller(), model_, this);
    // The new view takes the chooser page's place in the outer layout. Deleting the page deletes
    // its label, picker and buttons, so their pointers are nulled.
    layout()->replaceWidget(chooserPage_, enrolment_);
    delete chooserPage_;
    chooserPage_ = nullptr;
    error_ = nullptr;
    picker_ = nullptr;
    continue_ = nullptr;
    connect(enrolment_, &EnrolmentView::closeRequested, this, &QDialog::reject);
    // The fixed width set for the chooser is lifted before the enrolment's own size is applied.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    EnrolmentSheet::applySize(*this);
    // Children added to a visible widget stay hidden until they are shown.
    if (isVisible()) enrolment_->show();
}

}  // namespace aidra::ui
