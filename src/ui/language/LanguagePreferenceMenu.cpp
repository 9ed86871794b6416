/*
 * Builds a tool button whose menu lists every language as a checkable action; picking one opens a
 * confirmation box instead of switching. selected_ is the stored preference, and the check marks
 * always follow it. pending_ and confirming_ hold the pick while the box is open. Only a finish on
 * the confirm button saves the pick, updates selected_ and emits preferenceStored, after all
 * dialog state is cleared.
 */
#include "ui/language/LanguagePreferenceMenu.hpp"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "core/l10n/AidraLocalization.hpp"
#include "core/settings/StandardSettings.hpp"

namespace aidra::ui {
namespace {
QString qs(const std::string& text) { return QString::fromStdString(text); }
// A string_view carries no terminator, so its length is passed explicitly.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

LanguagePreferenceMenu::LanguagePreferenceMenu(QWidget* parent)
    : LanguagePreferenceMenu(settings::standardSettings(), AidraLanguage::current(), parent) {}

LanguagePreferenceMenu::LanguagePreferenceMenu(settings::SettingsStore& defaults, AidraLanguage interfaceLanguage,
                                               QWidget* parent)
    : QToolButton(parent),
      defaults_(defaults),
      interface_(interfaceLanguage),
      selected_(AidraLanguage::loadPreference(defaults)) {
    setText(qs(AidraLocalization::text("Langue", {}, interface_)));
    setIcon(QIcon::fromTheme(QStringLiteral("globe"), QIcon::fromTheme(QStringLiteral("preferences-desktop-locale"))));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(text());

    menu_ = new QMenu(this);
    for (auto language : AidraLanguage::allCases()) {
        // Each language under its own name, whatever the interface language.
        QAction* action = menu_->addAction(qs(language.displayName()));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, language] { pick(language); });
        // Each action sits in the slot indexed by its language's numeric value, and actionFor
        // reads the same slot, so every value from allCases must stay below the array's size.
        actions_[static_cast<std::size_t>(static_cast<AidraLanguage::Value>(language))] = action;
    }
    setMenu(menu_);
    // The first check mark reflects the preference loaded from the defaults, not the interface
    // language.
    markSelected();
}

QAction* LanguagePreferenceMenu::actionFor(AidraLanguage language) const {
    return actions_[static_cast<std::size_t>(static_cast<AidraLanguage::Value>(language))];
}

void LanguagePreferenceMenu::markSelected() {
    for (auto language : AidraLanguage::allCases()) actionFor(language)->setChecked(language == selected_);
    setAccessibleDescription(qs(selected_.displayName()));
}

void LanguagePreferenceMenu::pick(AidraLanguage language) {
    markSelected();  // a triggered checkable action toggles itself; the mark follows the stored choice only
    pending_ = language;
    confirming_ = true;
    // The dialog's texts never name the language, so a second pick while it is open changes
    // nothing but pending_.
    if (dialog_) return;  // already asking: the new pick replaces the pending one

    dialog_ = new QMessageBox(this);
    dialog_->setIcon(QMessageBox::Question);
    dialog_->setTextFormat(Qt::PlainText);
    dialog_->setWindowTitle(qs(AidraLocalization::text("Langue", {}, interface_)));
    dialog_->setText(qs(AidraLocalization::text("Langue", {}, interface_)));
    dialog_->setInformativeText(qs(AidraLocalization::text(
        "La langue sera appliquée à la prochaine ouverture de l’application. Terminez vos interventions puis fermez et "
        "rouvrez l’application lorsque vous êtes prêt.",
        {}, interface_)));
    confirmButton_ = dialog_->addButton(qs(AidraLocalization::text("Utiliser à la prochaine ouverture", {}, interface_)),
                                        QMessageBox::AcceptRole);
    cancelButton_ = dialog_->addButton(qs(AidraLocalization::text("Annuler", {}, interface_)), QMessageBox::RejectRole);
    dialog_->setDefaultButton(confirmButton_);
    dialog_->setEscapeButton(cancelButton_);
    // Qt deletes the box after it closes, and the QPointer members then read null.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Decided when the dialog finishes: anything but the confirm button (Escape,
    // closing the window) is a cancel.
    connect(dialog_, &QDialog::finished, this, &LanguagePreferenceMenu::dialogFinished);
    // open() returns at once; the answer arrives through finished, handled in dialogFinished.
    dialog_->open();
}

void LanguagePreferenceMenu::dialogFinished() {
    // A box already gone through its QPointer counts as a cancel.
    const bool confirmed = dialog_ && dialog_->clickedButton() == confirmButton_;
    if (confirmed && pending_) {
        AidraLanguage::savePreference(*pending_, defaults_);  // synchronous, on the interface thread
        selected_ = *pending_;
    }
    // The pick is copied before reset, so the signal is emitted only after confirming_, pending_
    // and the marks show the finished state.
    const auto stored = confirmed ? pending_ : std::nullopt;
    pending_.reset();
    confirming_ = false;
    dialog_ = nullptr;  // deletes itself on close
    confirmButton_ = nullptr;
    cancelButton_ = nullptr;
    markSelected();
    if (stored) emit preferenceStored(*stored);
}

}  // namespace aidra::ui
