#pragma once
// The session-code sheet: the six digits a client reads from a host that is not enrolled.
// White space is ignored wherever it stands; "Rejoindre la séance" (and Return) act only
// on six ASCII digits, close the sheet, then hand the digits back.
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <string>

#include "ui/hosts/SheetDialog.hpp"

namespace aidra::ui {

class CodeSheet : public SheetDialog {
    Q_OBJECT
public:
    explicit CodeSheet(std::function<void(const std::string& code)> onConnect, QWidget* parent = nullptr);

    // Does nothing unless the code is six digits.
    void submit();

    QLineEdit* codeField() const { return code_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* joinButton() const { return join_; }

private:
    std::function<void(const std::string&)> onConnect_;
    QLineEdit* code_;
    QPushButton* cancel_;
    QPushButton* join_;
};

}  // namespace aidra::ui
