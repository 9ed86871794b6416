#pragma once
// The updater's dialogs: the offer of a new version, "up to date" and failures. Each is
// a message box in front of the given window (or alone when that window is gone), shown
// without blocking; texts are plain.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "ui/update/UpdatePrompt.hpp"



namespace aidra::ui {

class UpdateDialogs final : public UpdatePrompt {
public:
    explicit UpdateDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void offer(const std::string& version, std::function<void(bool install)> answer) override;
    void upToDate(const std::string& current) override;
    void failed(const std::string& message) override;

    // The dialog on screen, for tests; nullptr when none.
    QMessageBox* current() const { return current_; }

private:
    QMessageBox* make(const std::string& text);

    QPointer<QWidget> parent_;
    QPointer<QMessageBox> current_;
};

}  // namespace aidra::ui
