#pragma once
// The session's chat with the person at the host: the lines the controller keeps (the
// author, and for the technician's own lines whether the host's device confirmed them), a
// field and "Envoyer", the controller's notice, and why the function is unavailable.
// The list shows the newest line as it arrives, unless the technician scrolled up to read.
// Return in the field sends even while the button is disabled (the controller then
// explains); while a send is under way, nothing more is sent. Chat texts are shown as
// written: never translated, never read as markup.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "console/session/SessionController.hpp"
#include "ui/render/RenderScheduler.hpp"

namespace aidra::ui {

class CollaborationSheet : public QDialog {
    Q_OBJECT
public:
    explicit CollaborationSheet(std::shared_ptr<SessionController> controller, QWidget* parent = nullptr);
    ~CollaborationSheet() override;

    // The button's action and the field's submission.
    void send();
    bool sending() const { return sending_; }

    QLineEdit* field() const { return field_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* unavailableLabel() const { return unavailable_; }
    QScrollArea* list() const { return scroll_; }
    // One row per chat line, oldest first.
    std::vector<QWidget*> rows() const;

private:
    void render();
    QWidget* makeRow(const ChatLine& line);

    std::shared_ptr<SessionController> controller_;
    SessionController::ObserverID observer_ = 0;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* listColumn_;
    QLineEdit* field_;
    QPushButton* send_;
    QLabel* notice_;
    QLabel* unavailable_;
    QPushButton* close_;
    std::vector<ChatLine> shownLines_;
    bool sending_ = false;
    // The list is scrolled to its end, and stays there as lines arrive.
    bool followsNewest_ = true;
    RenderScheduler* renderSoon_ = new RenderScheduler(this, [this] { render(); });
};

}  // namespace aidra::ui
