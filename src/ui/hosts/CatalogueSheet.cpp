/*
 * Builds a form with two line edits, group and tags, seeded from the host's present values, and
 * saves them through the service. save checks the lengths through CatalogueInput and that the
 * account is a manager, disables the whole form, and hands the update to callOffThread. A success
 * refreshes the host list and then accepts the sheet; a failure shows a message and re-enables the
 * form. A model observer rejects the sheet as soon as the console is no longer authenticated, and
 * the destructor removes that observer.
 */
#include "ui/hosts/CatalogueSheet.hpp"

#include <QHBoxLayout>
#include <QPointer>

#include "console/hosts/CatalogueInput.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/hosts/OffThreadCall.hpp"

namespace aidra::ui {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(textFont(TextStyle::headline));
    return label;
}

}  // namespace

// Everything is placed in one content widget inside the SheetDialog's stack, so a single
// setEnabled call reaches every field and button.
CatalogueSheet::CatalogueSheet(const HostSummary& host, ConsoleModel& model, HostsViewServices services,
                               std::weak_ptr<void> screen, QWidget* parent)
    : SheetDialog(520, 0, parent), host_(host), model_(model), services_(std::move(services)), screen_(std::move(screen)) {
    setObjectName(QStringLiteral("catalogueSheet"));
    setWindowTitle(qs(aidra::tr("Classer {0}", {host.name})));
    // This sheet has no Escape: its "Annuler" has no role.
    setEscapeCloses(false);

    // Everything, buttons included, is disabled while a save runs.
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    stack()->addWidget(content_);

    auto* title = plainLabel(qs(aidra::tr("Classer {0}", {host.name})), content_);
    title->setFont(textFont(TextStyle::title2));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* explanation = plainLabel(qs(aidra::tr("Le classement est partagé avec l’équipe. Les accès restent définis par "
                                         "l’espace client. Évitez les données confidentielles.")),
                                   content_);
    explanation->setWordWrap(true);
    setTextColour(explanation, statusColour(StatusColour::secondary, palette()));
    column->addWidget(explanation);

    // The fields start from the host's present group and tags, as CatalogueInput renders them.
    const auto typed = CatalogueInput::initial(host);
    column->addWidget(heading(qs(aidra::tr("Groupe")), content_));
    group_ = new QLineEdit(qs(typed.group), content_);
    group_->setObjectName(QStringLiteral("group"));
    group_->setPlaceholderText(qs(aidra::tr("64 caractères maximum")));
    group_->setAccessibleName(qs(aidra::tr("Groupe")));
    column->addWidget(group_);
    column->addWidget(heading(qs(aidra::tr("Étiquettes")), content_));
    tags_ = new QLineEdit(qs(typed.tags), content_);
    tags_->setObjectName(QStringLiteral("tags"));
    tags_->setPlaceholderText(qs(aidra::tr("Séparées par des virgules")));
    tags_->setAccessibleName(qs(aidra::tr("Étiquettes")));
    column->addWidget(tags_);
    auto* limits = plainLabel(qs(aidra::tr("12 étiquettes de 24 caractères maximum.")), content_);
    limits->setFont(textFont(TextStyle::caption));
    setTextColour(limits, statusColour(StatusColour::secondary, palette()));
    column->addWidget(limits);
    // The label starts hidden, and error() reports nothing while it stays hidden.
    error_ = plainLabel(QString(), content_);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    setTextColour(error_, statusColour(StatusColour::red, palette()));
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    cancel_ = button(qs(aidra::tr("Annuler")), content_);
    save_ = button(qs(aidra::tr("Enregistrer le classement")), content_);
    save_->setObjectName(QStringLiteral("save"));
    save_->setDefault(true);  // Return saves
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &CatalogueSheet::save);

    // The observer holds a QPointer instead of this, so a notification after the sheet is deleted
    // does nothing, and a sheet that is already closed is not rejected again.
    QPointer<CatalogueSheet> self(this);
    observer_ = model_.observe([self] {
        if (self && !self->isClosed() && !self->model_.auth().is(AuthState::Case::authenticated)) self->reject();
    });
    group_->setFocus();
}

CatalogueSheet::~CatalogueSheet() { model_.unobserve(observer_); }

std::optional<QString> CatalogueSheet::error() const {
    if (error_->isHidden()) return std::nullopt;
    return error_->text();
}

void CatalogueSheet::showError(const std::string& text) {
    setPlainText(error_, qs(text));
    // Screen readers hear the message with an "Erreur" prefix, while the visible text stays bare.
    error_->setAccessibleName(qs(aidra::tr("Erreur : {0}", {text})));
    error_->show();
}

void CatalogueSheet::setBusy(bool busy) {
    busy_ = busy;
    // Disabling content_ disables every child, both buttons included.
    content_->setEnabled(!busy);
}

void CatalogueSheet::save() {
    // Drops a second Return or click while a save runs, and any press after the sheet has closed.
    if (busy_ || isClosed()) return;
    const auto classification =
        CatalogueInput::classify(group_->text().toStdString(), tags_->text().toStdString());
    // Text over the limits shows the fixed length message and leaves the fields as typed.
    if (!classification) {
        showError(CatalogueInput::lengthMessage());
        return;
    }
    const auto& account = model_.account();
    // Without a manager account the sheet just closes, with no message.
    if (!account || !account->isManager) {
        reject();
        return;
    }
    setBusy(true);
    // The account id and the API client are taken now, so that sameAccount can later tell whether
    // either one changed while the call ran.
    const std::string accountID = account->id;
    QPointer<CatalogueSheet> self(this);
    ConsoleModel* model = &model_;
    // The save runs to its end even when the sheet is closed meanwhile; only the screen's
    // end stops it, and only a sheet still open is touched by its result.
    auto stillOpen = [self] { return self && !self->isClosed(); };
    const auto client = model_.api();
    auto sameAccount = [model, accountID, client] {
        return model->auth().is(AuthState::Case::authenticated) && model->account() &&
               model->account()->id == accountID && model->api() == client;
    };
    // The update uses the client taken at save time, and the second callable receives its
    // ServiceResult; both calls are handed services_ and the screen's weak lifetime.
    callOffThread(
        services_, screen_,
        [client, id = host_.id, c = *classification] { client->updateCatalogue(id, c.group, c.tags); },
        [self, model, stillOpen, sameAccount](ServiceResult<Done> result) {
            if (result.ok()) {
                // A success for an account that is no longer the signed-in one only re-enables the
                // form; the refresh and the close are skipped.
                if (!sameAccount()) {
                    if (stillOpen()) self->setBusy(false);
                    return;
                }
                // The sheet closes only once the host list refresh completes, so the list already
                // shows the new classification.
                model->refreshHosts([self, stillOpen] {
                    if (!stillOpen()) return;
                    self->setBusy(false);
                    self->accept();
                });
                return;
            }
            // A failure for a sheet that has closed is dropped.
            if (!stillOpen()) return;
            // A service API error shows its own message and any other failure a generic one; no
            // message appears if the account changed, but the form is re-enabled either way.
            if (sameAccount())
                self->showError(result.failure().apiError() ? result.failure().message()
                                                            : aidra::tr("Classement non enregistré."));
            self->setBusy(false);
        });
}

}  // namespace aidra::ui
