/*
 * Shows one pending workspace change as text and lets the technician accept or reject it.
 * setChange swaps the change and its text in place, so one open dialog can follow an updated
 * change.
 */
#include "ui/workspaces/PendingChangeDialog.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"

namespace aidra::ui {

PendingChangeDialog::PendingChangeDialog(WorkspacePending change, QWidget* parent)
    : QDialog(parent), change_(std::move(change)), message_(plainLabel(QString(), this)) {
    setObjectName(QStringLiteral("pendingChangeDialog"));
    setWindowTitle(qs(aidra::tr("Confirmer le changement")));
    setWindowModality(Qt::WindowModal);
    // Accepting or rejecting closes and then deletes the dialog, so whoever handles finished must
    // copy the change out first.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto* title = plainLabel(qs(aidra::tr("Confirmer le changement")), this);
    title->setFont(textFont(TextStyle::headline));
    layout->addWidget(title);
    message_->setObjectName(QStringLiteral("confirmationText"));
    message_->setWordWrap(true);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = sheetButton(qs(aidra::tr("Annuler")), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* confirm = sheetButton(qs(aidra::tr("Confirmer")), this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    setFixedWidth(420);
    // change_ is passed as a copy and moved back. This fills the message and sets the height for
    // the fixed 420-pixel width.
    setChange(change_);
}

void PendingChangeDialog::setChange(WorkspacePending change) {
    change_ = std::move(change);
    setPlainText(message_, qs(change_.confirmationText()));
    adjustSize();
}

}  // namespace aidra::ui
