#pragma once
// The forced-session sheet: what forcing means for the client, and the reason that goes
// to the company's audit log. Only a usable reason enables the confirmation, which has
// no keyboard shortcut: Return never starts a forced session. Confirming closes the sheet,
// then hands the cleaned reason back.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "console/service/ServiceRecords.hpp"
#include "ui/hosts/SheetDialog.hpp"

namespace aidra::ui {

class ForceSheet : public SheetDialog {
    Q_OBJECT
public:
    ForceSheet(const HostSummary& host, std::function<void(const std::string& reason)> onConfirm,
               QWidget* parent = nullptr);

    // Does nothing unless the reason is usable.
    void confirm();

    QPlainTextEdit* reasonEditor() const { return reason_; }
    QLabel* requiredLabel() const { return required_; }
    QLabel* counterLabel() const { return counter_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    void render();

    std::function<void(const std::string&)> onConfirm_;
    QPlainTextEdit* reason_;
    QLabel* required_;
    QLabel* counter_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

}  // namespace aidra::ui
