/*
 * Builds the selected client's controls once and fills them from the controller and model on each
 * render. User edits and picks go straight to controller setters. The archive, grant, move and
 * revoke buttons ask the controller for a change and hand any non-empty one to setPending. Content
 * that depends on state (the enrol button's text, the pickers, the delegation rows) is filled only
 * in render. The delegation rows are rebuilt only when the access list differs from the one last
 * shown.
 */
#include "ui/workspaces/WorkspaceSection.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/workspaces/Pickers.hpp"

namespace aidra::ui {
namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(textFont(TextStyle::headline));
    return label;
}

// A secondary-coloured, wrapping label for hints shown in place of empty controls.
QLabel* hint(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    setTextColour(label, StatusColour::secondary);
    return label;
}

// A labelled picker on one row.
QComboBox* pickerRow(QBoxLayout* into, const QString& label, const char* name, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(label, parent));
    // The picker gets stretch 1 so it fills the row after its label. The caller connects it.
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QLatin1String(name));
    row->addWidget(picker, 1);
    into->addLayout(row);
    return picker;
}

// Returns a margin-free container and, through `layout`, its vertical layout for the caller to
// fill.
QWidget* box(QWidget* parent, QVBoxLayout*& layout) {
    auto* widget = new QWidget(parent);
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return widget;
}

// Whitespace-only text counts as blank, so "  " disables renaming.
bool blank(const std::string& text) { return qs(text).trimmed().isEmpty(); }

}  // namespace

WorkspaceSection::WorkspaceSection(std::shared_ptr<WorkspaceController> controller,
                                   std::shared_ptr<WorkspaceModel> model, QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), model_(std::move(model)) {
    setObjectName(QStringLiteral("workspaceSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(16);

    auto* renameRow = new QHBoxLayout;
    editName_ = new QLineEdit(this);
    editName_->setObjectName(QStringLiteral("editName"));
    editName_->setPlaceholderText(qs(aidra::tr("Nom du client")));
    // textEdited fires only for typing, not for showText's writes in render, so the controller is
    // never told its own value.
    connect(editName_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_->setEditName(text.toStdString()); });
    renameRow->addWidget(editName_, 1);
    rename_ = sheetButton(qs(aidra::tr("Renommer")), this);
    rename_->setObjectName(QStringLiteral("renameButton"));
    connect(rename_, &QPushButton::clicked, this, [this] {
        // Nothing happens without a selected workspace. The name sent is the controller's, which
        // typing has kept in step.
        if (const auto w = controller_->selectedWorkspace()) controller_->rename(w->id, controller_->editName());
    });
    renameRow->addWidget(rename_);
    auto* archive = sheetButton(qs(aidra::tr("Archiver…")), this);
    archive->setObjectName(QStringLiteral("archiveButton"));
    connect(archive, &QPushButton::clicked, this, [this] {
        // A change comes back only when there is one to make; confirming it is left to the sheet
        // that watches the pending change.
        if (auto change = controller_->archiveSelected()) controller_->setPending(std::move(change));
    });
    renameRow->addWidget(archive);
    layout->addLayout(renameRow);

    // Its text names the selected client and so is set in render.
    enrol_ = sheetButton(QString(), this);
    enrol_->setObjectName(QStringLiteral("enrolButton"));
    connect(enrol_, &QPushButton::clicked, this, &WorkspaceSection::enrolRequested);
    layout->addWidget(enrol_, 0, Qt::AlignLeft);
    layout->addWidget(divider(this));
    layout->addWidget(heading(qs(aidra::tr("Accès nominatifs")), this));

    QVBoxLayout* grantLayout = nullptr;
    grantBox_ = box(this, grantLayout);
    technicianPicker_ = pickerRow(grantLayout, qs(aidra::tr("Technicien")), "technicianPicker", grantBox_);
    connect(technicianPicker_, &QComboBox::activated, this,
            [this](int i) { controller_->setSelectedOperator(chosenValue(technicianPicker_, i)); });
    auto* durationRow = new QHBoxLayout;
    durationPicker_ = pickerRow(durationRow, qs(aidra::tr("Durée")), "durationPicker", grantBox_);
    connect(durationPicker_, &QComboBox::activated, this,
            [this](int i) { controller_->setHours(std::stoi(chosenValue(durationPicker_, i))); });
    auto* grant = sheetButton(qs(aidra::tr("Attribuer…")), grantBox_);
    grant->setObjectName(QStringLiteral("grantButton"));
    connect(grant, &QPushButton::clicked, this, [this] {
        // The end is fixed at the press, however long the confirmation waits.
        if (auto change = controller_->grantSelected(std::chrono::system_clock::now()))
            controller_->setPending(std::move(change));
    });
    durationRow->addWidget(grant);
    grantLayout->addLayout(durationRow);
    layout->addWidget(grantBox_);
    // Shown instead of the grant controls when there are no technicians.
    noTechnicianHint_ = hint(qs(aidra::tr("Invitez un technicien depuis la gestion de l’équipe sur le site.")), this);
    layout->addWidget(noTechnicianHint_);

    accessList_ = new QWidget(this);
    accessList_->setObjectName(QStringLiteral("accessList"));
    auto* accessLayout = new QVBoxLayout(accessList_);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(accessList_);

    layout->addWidget(divider(this));
    layout->addWidget(heading(qs(aidra::tr("Affecter un poste")), this));
    QVBoxLayout* moveLayout = nullptr;
    moveBox_ = box(this, moveLayout);
    hostPicker_ = pickerRow(moveLayout, qs(aidra::tr("Poste")), "hostPicker", moveBox_);
    connect(hostPicker_, &QComboBox::activated, this,
            [this](int i) { controller_->setHostID(chosenValue(hostPicker_, i)); });
    destinationPicker_ = pickerRow(moveLayout, qs(aidra::tr("Destination")), "destinationPicker", moveBox_);
    connect(destinationPicker_, &QComboBox::activated, this,
            [this](int i) { controller_->setDestination(chosenValue(destinationPicker_, i)); });
    auto* move = sheetButton(qs(aidra::tr("Déplacer le poste…")), moveBox_);
    move->setObjectName(QStringLiteral("moveButton"));
    connect(move, &QPushButton::clicked, this, [this] {
        if (auto change = controller_->moveSelected()) controller_->setPending(std::move(change));
    });
    moveLayout->addWidget(move, 0, Qt::AlignLeft);
    layout->addWidget(moveBox_);
    noHostHint_ = hint(qs(aidra::tr("Aucun poste à déplacer.")), this);
    layout->addWidget(noHostHint_);
    layout->addStretch(1);
}

void WorkspaceSection::render() {
    const auto& c = *controller_;
    const auto workspace = c.selectedWorkspace();
    showText(editName_, c.editName());
    // Renaming needs a non-blank name: "Acme" enables it, "   " does not.
    rename_->setEnabled(!blank(c.editName()));
    // The name comes from the service: shown as it is, never as an accelerator.
    enrol_->setText(
        mnemonicSafe(qs(aidra::tr("Rattacher un poste à {0}…", {workspace ? workspace->name : std::string()}))));

    // Either the grant controls or the hint is visible, never both.
    const bool technicians = !c.operators().empty();
    grantBox_->setVisible(technicians);
    noTechnicianHint_->setVisible(!technicians);
    std::vector<PickerEntry> operators;
    for (const auto& o : c.operators()) operators.push_back({o.id, o.displayName});
    showChoices(technicianPicker_, operators, c.selectedOperator());
    std::vector<PickerEntry> durations;
    for (const auto& d : WorkspaceController::durationChoices())
        durations.push_back({std::to_string(d.hours), d.label});
    // A current hours value that is not among durationChoices leaves the duration picker without a
    // choice.
    showChoices(durationPicker_, durations, std::to_string(c.hours()));

    renderAccesses();

    // Hosts come from the model, not the controller. With none, the move controls give way to a
    // hint.
    const auto hosts = model_->hosts();
    moveBox_->setVisible(!hosts.empty());
    noHostHint_->setVisible(hosts.empty());
    std::vector<PickerEntry> hostChoices;
    for (const auto& h : hosts)
        hostChoices.push_back({h.id, h.name + " · " + (h.workspaceName ? *h.workspaceName : aidra::tr("Parc commun"))});
    showChoices(hostPicker_, hostChoices, c.hostID());
    // The common fleet is the entry with an empty value, so an empty destination selects it.
    std::vector<PickerEntry> destinations{{std::string(), aidra::tr("Parc commun — tous les techniciens")}};
    for (const auto& w : c.items()) destinations.push_back({w.id, w.name});
    showChoices(destinationPicker_, destinations, c.destination());
}

void WorkspaceSection::renderAccesses() {
    // Rebuilding only on a changed list keeps rows, and their buttons, from being recreated on
    // every render. The flag makes the first render build the rows.
    if (accessesShown_ && shownAccesses_ == controller_->accesses()) return;
    accessesShown_ = true;
    shownAccesses_ = controller_->accesses();
    auto* layout = accessList_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting each row widget also deletes its labels and revoke button.
        delete item->widget();
        delete item;
    }
    for (const auto& access : shownAccesses_) {
        auto* row = new QWidget(accessList_);
        row->setObjectName(QStringLiteral("accessRow"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(qs(access.displayName), row));
        auto* status = plainLabel(qs(controller_->accessLabel(access)), row);
        status->setObjectName(QStringLiteral("accessStatus"));
        status->setFont(textFont(TextStyle::caption));
        setTextColour(status, StatusColour::secondary);
        texts->addWidget(status);
        rowLayout->addLayout(texts, 1);
        // Only delegations not yet revoked get a revoke button.
        if (!access.revokedAt) {
            auto* revoke = sheetButton(qs(aidra::tr("Révoquer…")), row);
            revoke->setObjectName(QStringLiteral("revokeButton"));
            // The access is captured by value, so the button keeps its delegation after
            // shownAccesses_ is replaced.
            connect(revoke, &QPushButton::clicked, this, [this, access] {
                if (auto change = controller_->revokeSelected(access)) controller_->setPending(std::move(change));
            });
            rowLayout->addWidget(revoke, 0, Qt::AlignVCenter);
        }
        layout->addWidget(row);
    }
}

}  // namespace aidra::ui
