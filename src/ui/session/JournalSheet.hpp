#pragma once
// The session's journal, one stamped line per event, in a sheet that follows it while it
// is open; the text can be selected and copied. Return closes it.
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include "console/session/SessionController.hpp"

namespace aidra::ui {

class JournalSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 620;

    explicit JournalSheet(std::shared_ptr<SessionController> controller, QWidget* parent = nullptr);
    ~JournalSheet() override;

    QPlainTextEdit* text() const { return text_; }
    QPushButton* closeButton() const { return close_; }

private:
    void render();

    std::shared_ptr<SessionController> controller_;
    SessionController::ObserverID observer_ = 0;
    QPlainTextEdit* text_;
    QPushButton* close_;
    std::size_t shownLines_ = 0;
    std::string shownLast_;
};

}  // namespace aidra::ui
