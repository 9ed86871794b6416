/*
 * Builds the confirmation sheet for removing one host and sends the removal through the model. The
 * constructor lays out the question, an explanation, an error line that starts hidden, and the two
 * buttons. "Retirer" calls remove(), which marks the sheet busy and asks the model. On the answer,
 * the sheet either accepts or shows the refusal and lets the manager try again.
 */
#include "ui/hosts/RemoveSheet.hpp"

#include <QHBoxLayout>
#include <QPointer>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

RemoveSheet::RemoveSheet(const HostSummary& host, ConsoleModel& model, QWidget* parent)
    : SheetDialog(460, 16, parent), host_(host), model_(model) {
    setObjectName(QStringLiteral("removeSheet"));
    // The same sentence serves as the window title and the heading.
    const QString question = qs(aidra::tr("Retirer « {0} » de votre entreprise ?", {host.name}));
    setWindowTitle(question);
    auto* title = plainLabel(question, this);
    title->setFont(textFont(TextStyle::title3, QFont::DemiBold));
    title->setWordWrap(true);
    stack()->addWidget(title);
    auto* explanation = plainLabel(
        qs(aidra::tr("Le poste disparaîtra de la liste et ne pourra plus être démarré d’un clic. Pour y revenir, il faudra le "
              "rattacher à nouveau, avec un code et les quatre mots. Sa clé épinglée sur ce Mac sera oubliée.")),
        this);
    explanation->setWordWrap(true);
    stack()->addWidget(explanation);
    error_ = plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    setTextColour(error_, statusColour(StatusColour::red, palette()));
    // error() goes by the label's visibility, not its text, to tell whether a refusal is on show.
    error_->hide();
    stack()->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = button(qs(aidra::tr("Annuler")));
    remove_ = button(qs(aidra::tr("Retirer")));
    remove_->setObjectName(QStringLiteral("remove"));
    markDestructive(remove_);
    buttons->addWidget(cancel_);
    buttons->addWidget(remove_);
    stack()->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove_, &QPushButton::clicked, this, &RemoveSheet::remove);
}

std::optional<QString> RemoveSheet::error() const {
    if (error_->isHidden()) return std::nullopt;
    return error_->text();
}

void RemoveSheet::setBusy(bool busy) {
    busy_ = busy;
    // Only the removal button is disabled, so "Annuler" stays usable while the call runs.
    remove_->setEnabled(!busy);
}

void RemoveSheet::remove() {
    // A second click during a call, or one after the sheet closed, starts no other removal.
    if (busy_ || isClosed()) return;
    setBusy(true);
    // The guard becomes null if the dialog is destroyed before the model answers.
    QPointer<RemoveSheet> self(this);
    model_.removeHost(host_, [self](std::optional<APIError> error) {
        // A sheet closed meanwhile is left alone.
        if (!self || self->isClosed()) return;
        // Busy ends on either outcome. After a refusal the message stays shown, even through the
        // next try, until a new answer replaces it.
        self->setBusy(false);
        if (!error) {
            self->accept();
            return;
        }
        setPlainText(self->error_, qs(error->message()));
        self->error_->show();
    });
}

}  // namespace aidra::ui
