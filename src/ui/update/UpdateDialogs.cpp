/*
 * Shows the updater's messages as message boxes that do not block. make builds each box and first
 * closes the one on screen. offer adds two buttons and reports the choice once to the updater's
 * callback.
 */
#include "ui/update/UpdateDialogs.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"

namespace aidra::ui {

QMessageBox* UpdateDialogs::make(const std::string& text) {
    if (current_) current_->close();
    auto* box = new QMessageBox(parent_);
    // The box deletes itself when closed, and current_, being a QPointer, then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(qs(aidra::tr("Mises à jour")));
    // Plain text keeps version and message strings from being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(qs(text));
    current_ = box;
    return box;
}

void UpdateDialogs::offer(const std::string& version, std::function<void(bool install)> answer) {
    QMessageBox* box = make(aidra::tr("La version {0} de la console est disponible.", {version}));
    box->setIcon(QMessageBox::Information);
    box->setInformativeText(qs(aidra::tr("La console redémarrera après l’installation, une fois les séances en cours terminées.")));
    QPushButton* install = box->addButton(qs(aidra::tr("Installer et redémarrer")), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(qs(aidra::tr("Plus tard")), QMessageBox::RejectRole);
    // Without auto-default, Return answers with the install button and Escape with "Plus tard".
    install->setAutoDefault(false);
    later->setAutoDefault(false);
    box->setDefaultButton(install);
    box->setEscapeButton(later);
    // Any way out of the dialog answers once: the button, Escape or the window's close.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, install, answer, answered](int) {
        if (*answered) return;
        *answered = true;
        // Anything but the install button counts as a refusal, including Escape or closing the
        // window.
        answer(box->clickedButton() == install);
    });
    // open shows the box window-modally and returns at once.
    box->open();
}

void UpdateDialogs::upToDate(const std::string& current) {
    QMessageBox* box = make(aidra::tr("La console est à jour (version {0}).", {current}));
    box->setIcon(QMessageBox::Information);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

void UpdateDialogs::failed(const std::string& message) {
    QMessageBox* box = make(message);
    box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

}  // namespace aidra::ui
