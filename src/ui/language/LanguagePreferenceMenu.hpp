#pragma once
// The toolbar menu through which the user picks the interface language for the
// next launch. The running interface never switches: a pick asks for
// confirmation, and confirming stores the choice (AidraLanguage::savePreference)
// and moves the check mark.
//
//   toolbar->addWidget(new aidra::ui::LanguagePreferenceMenu(toolbar));
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <array>
#include <optional>

#include "core/l10n/AidraLanguage.hpp"

class QAction;
class QMenu;

namespace aidra {
namespace settings {
class SettingsStore;
}

namespace ui {

class LanguagePreferenceMenu : public QToolButton {
    Q_OBJECT
public:
    // Texts in interfaceLanguage; the marked language is what defaults and the
    // user's languages choose for the next launch.
    explicit LanguagePreferenceMenu(QWidget* parent = nullptr);
    LanguagePreferenceMenu(settings::SettingsStore& defaults, AidraLanguage interfaceLanguage, QWidget* parent = nullptr);

    AidraLanguage selected() const { return selected_; }
    std::optional<AidraLanguage> pending() const { return pending_; }
    bool confirming() const { return confirming_; }

    QMenu* languageMenu() const { return menu_; }
    QAction* actionFor(AidraLanguage language) const;
    // The confirmation dialog, or nullptr when none is shown.
    QMessageBox* confirmationDialog() const { return dialog_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // What choosing a language in the menu does.
    void pick(AidraLanguage language);

signals:
    void preferenceStored(aidra::AidraLanguage language);

private:
    void dialogFinished();
    void markSelected();

    settings::SettingsStore& defaults_;
    AidraLanguage interface_;
    AidraLanguage selected_;
    std::optional<AidraLanguage> pending_;
    bool confirming_ = false;

    QMenu* menu_ = nullptr;
    std::array<QAction*, 3> actions_{};
    QPointer<QMessageBox> dialog_;
    QPointer<QPushButton> confirmButton_;
    QPointer<QPushButton> cancelButton_;
};

}  // namespace ui
}  // namespace aidra
