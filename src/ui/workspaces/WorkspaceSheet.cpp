/*
 * Hosts the client list and the selected client's section in a fixed-size dialog, driven by a
 * WorkspaceController made from the workspace model and its executor. Controller and model
 * notifications are coalesced into one render per event-loop turn. Each render pushes the
 * controller's state into the widgets, the section and the confirmation dialog, in that order.
 * Showing the sheet activates and refreshes the controller, and hiding or destroying it
 * deactivates the controller. A sign-out, or a change of account, manager status or API client,
 * closes the sheet.
 */
#include "ui/workspaces/WorkspaceSheet.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "console/model/ConsoleModel.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/Banner.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/workspaces/Pickers.hpp"

namespace aidra::ui {

WorkspaceSheet::WorkspaceSheet(ConsoleModel& model, QWidget* parent) : WorkspaceSheet(model.workspaceModel(), parent) {}

WorkspaceSheet::WorkspaceSheet(std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      controller_(WorkspaceController::make(model_, model_->executor())),
      watched_(watched()),
      form_(new QWidget(this)) {
    setObjectName(QStringLiteral("workspaceSheet"));
    setWindowTitle(qs(aidra::tr("Clients et délégations")));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The scroll area below takes the leftover height (stretch 1), so the section scrolls instead
    // of resizing the sheet.
    setFixedSize(690, 670);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form_);
    auto* layout = new QVBoxLayout(form_);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    auto* title = plainLabel(qs(aidra::tr("Clients et délégations")), form_);
    title->setFont(textFont(TextStyle::title2));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* close = sheetButton(qs(aidra::tr("Fermer")), form_);
    close->setObjectName(QStringLiteral("closeButton"));
    // reject closes the sheet, and WA_DeleteOnClose then deletes it.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    layout->addLayout(titleRow);

    company_ = plainLabel(QString(), form_);
    company_->setObjectName(QStringLiteral("companyLine"));
    company_->setWordWrap(true);
    setTextColour(company_, StatusColour::secondary);
    layout->addWidget(company_);

    errorSlot_ = new QWidget(form_);
    (new QVBoxLayout(errorSlot_))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(errorSlot_);
    notice_ = plainLabel(QString(), form_);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    layout->addWidget(notice_);

    auto* creation = new QHBoxLayout;
    newName_ = new QLineEdit(form_);
    newName_->setObjectName(QStringLiteral("newName"));
    newName_->setPlaceholderText(qs(aidra::tr("Nom du nouveau client")));
    connect(newName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_->setNewName(text.toStdString()); });
    creation->addWidget(newName_, 1);
    create_ = sheetButton(qs(aidra::tr("Créer le client")), form_);
    create_->setObjectName(QStringLiteral("createButton"));
    connect(create_, &QPushButton::clicked, this, [this] { controller_->create(controller_->newName()); });
    creation->addWidget(create_);
    auto* refresh = sheetButton(qs(aidra::tr("Actualiser")), form_);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { controller_->refresh(); });
    creation->addWidget(refresh);
    layout->addLayout(creation);

    clientRow_ = new QWidget(form_);
    auto* clientLayout = new QHBoxLayout(clientRow_);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(plainLabel(qs(aidra::tr("Client")), clientRow_));
    clientPicker_ = new QComboBox(clientRow_);
    clientPicker_->setObjectName(QStringLiteral("clientPicker"));
    connect(clientPicker_, &QComboBox::activated, this,
            [this](int i) { controller_->setSelected(chosenValue(clientPicker_, i)); });
    clientLayout->addWidget(clientPicker_, 1);
    layout->addWidget(clientRow_);
    noClientHint_ = plainLabel(qs(aidra::tr("Créez un espace pour chaque client dont vous gérez le parc.")), form_);
    noClientHint_->setObjectName(QStringLiteral("noClientHint"));
    noClientHint_->setWordWrap(true);
    setTextColour(noClientHint_, StatusColour::secondary);
    layout->addWidget(noClientHint_);

    scroll_ = new QScrollArea(form_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Created without a parent; setWidget makes the scroll area its owner.
    section_ = new WorkspaceSection(controller_, model_);
    connect(section_, &WorkspaceSection::enrolRequested, this, &WorkspaceSheet::openEnrolment);
    scroll_->setWidget(section_);
    layout->addWidget(scroll_, 1);

    busyRow_ = new QWidget(form_);
    busyRow_->setObjectName(QStringLiteral("busyRow"));
    auto* busyLayout = new QHBoxLayout(busyRow_);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(busyIndicator(busyRow_));
    busyLayout->addWidget(plainLabel(qs(aidra::tr("Opération en cours…")), busyRow_), 1);
    layout->addWidget(busyRow_);
    layout->addStretch(0);

    // Observers go in after every widget exists, and the first render fills the widgets before any
    // notification arrives.
    controller_->setObserver([this] { controllerChanged(); });
    observation_ = model_->observe([this] { modelChanged(); });
    render();
}

WorkspaceSheet::~WorkspaceSheet() {
    // Both notification paths are cut first, so deactivating the controller cannot call back into
    // a sheet being destroyed.
    observation_.reset();
    controller_->setObserver({});
    controller_->deactivate();
}

WorkspaceSheet::Watched WorkspaceSheet::watched() const {
    // Without an account, the account ID and manager flag keep their defaults.
    Watched w;
    w.authenticated = model_->isAuthenticated();
    if (const auto account = model_->account()) {
        w.accountID = account->id;
        w.isManager = account->isManager;
    }
    w.api = model_->workspaceService();
    return w;
}

void WorkspaceSheet::modelChanged() {
    const Watched now = watched();
    // Signing out closes the sheet; signing in does not. For example, authenticated going
    // true→false closes it, while false→true with the same account only re-renders.
    const bool close = (now.authenticated != watched_.authenticated && !now.authenticated) ||
                       now.accountID != watched_.accountID || now.isManager != watched_.isManager ||
                       now.api != watched_.api;
    watched_ = now;
    if (close) {
        // The controller stops before the sheet closes, and no render is scheduled for a closing
        // sheet.
        controller_->deactivate();
        reject();
        return;
    }
    scheduleRender();
}

void WorkspaceSheet::controllerChanged() {
    // Every change of the selection, the controller's own included, loads its delegations.
    if (controller_->selected() != lastSelected_) {
        lastSelected_ = controller_->selected();
        // The load is posted rather than called, so it runs outside this observer callback. The
        // weak pointer makes it do nothing once the controller is gone.
        model_->executor()->post([weak = std::weak_ptr<WorkspaceController>(controller_)] {
            if (const auto controller = weak.lock()) controller->selectionChanged();
        });
    }
    scheduleRender();
}

void WorkspaceSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Each programmatic show reactivates the controller and reloads. Spontaneous shows, such as
    // restoring a minimised window, do not.
    controller_->setActive(true);
    controller_->refresh();
}

void WorkspaceSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Spontaneous hides, such as minimising, keep the controller active.
    if (!event->spontaneous()) controller_->deactivate();
}

void WorkspaceSheet::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        // "Fermer" is inactive while an operation runs, and so is its shortcut.
        if (!controller_->busy()) reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WorkspaceSheet::scheduleRender() {
    // A burst of notifications gives one render. The timer is tied to the sheet and does not fire
    // after its deletion.
    if (renderScheduled_) return;
    renderScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        renderScheduled_ = false;
        render();
    });
}

void WorkspaceSheet::render() {
    const auto& c = *controller_;
    // Disabling the form disables every control inside it, "Fermer" included, while an operation
    // runs.
    form_->setEnabled(!c.busy());

    const auto account = model_->account();
    const std::string company = account && account->tenantName ? *account->tenantName : aidra::tr("Votre entreprise");
    setPlainText(company_,
                 qs(aidra::tr("{0} · Les responsables voient tous les clients ; les techniciens ont les accès "
                              "attribués.",
                              {company})));

    // The banner is rebuilt only when the error text changes, not on each render.
    if (c.error() != shownError_) {
        shownError_ = c.error();
        auto* layout = errorSlot_->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!shownError_.empty()) {
            auto* banner = new Banner(ViewerEnding::Severity::warning, qs(shownError_), std::nullopt, errorSlot_);
            banner->setObjectName(QStringLiteral("errorBanner"));
            layout->addWidget(banner);
        }
    }
    errorSlot_->setVisible(!shownError_.empty());
    setPlainText(notice_, qs(c.notice()));
    notice_->setVisible(!c.notice().empty());

    showText(newName_, c.newName());
    // Creating needs a name that is not only whitespace.
    create_->setEnabled(!qs(c.newName()).trimmed().isEmpty());

    const bool clients = !c.items().empty();
    clientRow_->setVisible(clients);
    noClientHint_->setVisible(!clients);
    std::vector<PickerEntry> choices;
    for (const auto& w : c.items()) choices.push_back({w.id, w.name});
    showChoices(clientPicker_, choices, c.selected());
    // The section is shown only with at least one client and a selected workspace.
    scroll_->setVisible(clients && c.selectedWorkspace());
    section_->render();
    busyRow_->setVisible(c.busy());
    renderConfirmation();
}

// The dialog is shown exactly while a change is pending.
void WorkspaceSheet::renderConfirmation() {
    const auto& pending = controller_->pending();
    if (!pending) {
        // The pointer is cleared before reject, so the finished handler no longer sees this dialog
        // as current.
        if (auto* dialog = confirmation_.data()) {
            confirmation_ = nullptr;
            dialog->reject();
        }
        return;
    }
    if (confirmation_) {
        // An open dialog follows a changed pending value instead of being reopened.
        if (!(confirmation_->change() == *pending)) confirmation_->setChange(*pending);
        return;
    }
    auto* dialog = new PendingChangeDialog(*pending, this);
    confirmation_ = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) { confirmationFinished(dialog, result); });
    // open is window-modal and returns at once; the result arrives through finished.
    dialog->open();
}

void WorkspaceSheet::confirmationFinished(PendingChangeDialog* dialog, int result) {
    // The change is copied first: the dialog deletes itself on close, and the change that runs
    // must be the one it showed, not a later pending one.
    const WorkspacePending change = dialog->change();
    // A stale dialog finishing leaves the current dialog's pointer in place.
    if (confirmation_ == dialog) confirmation_ = nullptr;
    // However the dialog closes, nothing stays pending; "Confirmer" then runs the change it
    // showed.
    controller_->setPending(std::nullopt);
    // Rejecting, by button, by Escape or from renderConfirmation, runs nothing.
    if (result == QDialog::Accepted) controller_->confirm(change);
}

void WorkspaceSheet::openEnrolment() {
    // Only one enrolment sheet is open at a time.
    if (enrolment_) return;
    const auto workspace = controller_->selectedWorkspace();
    auto enrolment = model_->makeEnrolmentController(
        controller_->selected(), workspace ? std::optional<std::string>(workspace->name) : std::nullopt);
    if (!enrolment) return;
    enrolment_ = new EnrolmentSheet(std::move(enrolment), model_, this);
    enrolment_->open();
}

}  // namespace aidra::ui
